#pragma once

#include <memory>
#include <optional>

#include <QCborMap>
#include <QDate>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app {

class ChoiceListModel;
class WorkPlan;
class WorkTaskCard;

// What the owner gives the list; it passes them again whenever its own state changes.
struct WorkTaskListInputs {
    // Edited in place; the list keeps no copy.
    std::shared_ptr<WorkPlan> plan;
    // References offered by "Task type": maps with "Oid" and "Name".
    QList<QCborMap> taskTypes;
    // Members offered by "Assigned to" (work mode only).
    QList<QCborMap> members;
    // Template mode: no assignee field, the template hint.
    bool templateMode = false;
    bool enabled = true;
    bool membersLoaded = false;
    bool membersLoading = false;
    // The day the recurrence end picker opens on when no end is set.
    QDate today;
};

struct WorkTaskListState {
    // Drafts this list instance has added; part of each new key.
    int draftCounter = 0;
};

// The editor of a plan's ordered task drafts: a heading with "Add task", a hint and one card per
// draft. Every edit is written into the plan at once and the list renders again; it reports
// nothing back. Cards are kept by draft key and moved on reorder, so typed text, focus and open
// details travel with them. A card builds its details the first time they open.
class WorkTaskList : public QWidget {
    Q_OBJECT

public:
    explicit WorkTaskList(QWidget* parent = nullptr);
    ~WorkTaskList() override;

    void setInputs(WorkTaskListInputs inputs);
    const WorkTaskListInputs& inputs() const { return m_inputs; }
    const WorkTaskListState& state() const { return m_state; }

    // Runs every card's field checks on the drafts' values (unopened cards too); a card that fails
    // opens to show its messages. True when all pass.
    bool validate();

    // Appends a new draft (what "Add task" does).
    void addTask();
    void moveTask(const QString& key, int offset);
    void removeTask(const QString& key);

    void render();

    // Cards are made as their drafts arrive, but at most a batch per turn: the rest follow one
    // batch per event loop turn once the list has been painted.
    static constexpr int cardBatch = 10;
    bool allCardsBuilt() const { return m_deferred.isEmpty(); }
    void buildAllCards();

    QPushButton* addButton() const { return m_add; }
    QLabel* headingLabel() const { return m_heading; }
    QLabel* hintLabel() const { return m_hint; }
    // The card of a draft, or null.
    WorkTaskCard* card(const QString& key) const;
    // Cards in plan order (the ones built so far).
    QList<WorkTaskCard*> cards() const;
    // The one list of drafts every "Depends on" shows.
    ChoiceListModel* dependencyModel() const { return m_dependencies; }

    // A keyed draft's text and number fields in their stored form, shared by card and checks.
    static std::optional<QString> titleMessage(const QCborMap& values);
    static std::optional<QString> decimalMessage(const QCborValue& value);
    static std::optional<QString> wholeMessage(const QCborValue& value);

    struct Icons {
        QIcon up;
        QIcon down;
        QIcon remove;
        QIcon add;
        QIcon calendar;
        QIcon clear;
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class WorkTaskCard;

    void buildMore();

    WorkTaskListInputs m_inputs;
    WorkTaskListState m_state;
    Icons m_icons;
    QLabel* m_heading;
    QPushButton* m_add;
    QLabel* m_hint;
    QVBoxLayout* m_cardColumn;
    ChoiceListModel* m_dependencies;
    QHash<QString, WorkTaskCard*> m_cards;
    // Drafts whose cards wait for a later turn.
    QSet<QString> m_deferred;
    QTimer m_buildMore;
    bool m_painted = false;
    bool m_buildingAll = false;
    // The plan the cards were built for; another plan starts them afresh.
    const WorkPlan* m_cardsPlan = nullptr;
};

} // namespace app
