#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "ui/components/scroll_positions.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace app {

class CardGrid;
class CircleAction;
class EmptyState;
class FilterPills;
class FlowRow;
class InlineNotice;
class PracticeController;
class RecordTable;
class SearchInput;
class SurfaceCard;

// What a collection page does with its records; the shell decides what opening means.
struct CollectionPageActions {
    std::function<void(const PracticeRecord&)> onOpen;
    std::function<void()> onCreate;
    // The clients page only: a double-click opens the client in a tab.
    std::function<void(const PracticeRecord&)> onOpenClientTab;
};

// The screen state of a collection page.
struct CollectionPageState {
    QString query;
    int filter = 0;
    bool cardView = false;
    bool sortByName = false;
    std::optional<QString> sortCurrency;
};

// The list of one kind of record: heading, load notices, filter pills, search, sort, cards or a
// table, and a count line. It reads the controller at each render and changes data only by
// completing or reopening a task.
class CollectionPage : public QWidget {
    Q_OBJECT

public:
    CollectionPage(RecordKind kind, PracticeController* controller, CollectionPageActions actions,
                   std::optional<QString> filterKey = std::nullopt, ScrollPositions positions = {},
                   QWidget* parent = nullptr);

    // Texts of each kind.
    static QString title(RecordKind kind);
    static QString subtitle(RecordKind kind);
    static QStringList filters(RecordKind kind);
    static QString searchHint(RecordKind kind);
    // The pill a filter key selects; keys are compared exactly.
    static int filterFor(RecordKind kind, const std::optional<QString>& key);
    // "1 task in your practice", "12 work matching your filters".
    static QString countLine(RecordKind kind, qsizetype count, bool filtered);
    // 200 from a toolbar 700 wide, else the width less 110 kept within 130 to 320.
    static int searchWidth(int toolbarWidth);
    // From this toolbar width the pills and the other controls share one row.
    static constexpr int oneRowFrom = 1020;

    RecordKind kind() const { return m_kind; }
    const CollectionPageState& state() const { return m_state; }
    bool filtered() const { return !m_state.query.isEmpty() || m_state.filter != 0; }
    QList<PracticeRecord> rows() const;

    // What the user does, also reached through the page's controls.
    void setQuery(const QString& query);
    void setFilter(int filter);
    void setCardView(bool cardView);
    void setSortByName(bool byName);
    void setSortCurrency(std::optional<QString> currency);
    // Completes an open task or reopens a complete one; a failure is shown as a toast.
    QCoro::Task<> toggleTask(PracticeRecord task);

    void render();

    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* toolbar() const { return m_toolbar; }
    FilterPills* pills() const { return m_pills; }
    SearchInput* searchBox() const { return m_search; }
    QPushButton* clientSort() const { return m_clientSort; }
    CircleAction* sortButton() const { return m_sortButton; }
    CircleAction* viewToggle() const { return m_viewToggle; }
    RecordTable* table() const { return m_table; }
    CardGrid* grid() const { return m_grid; }
    SurfaceCard* loadingCard() const { return m_loading; }
    EmptyState* emptyState() const { return m_empty; }
    QPushButton* emptyAction() const { return m_emptyAction; }
    QLabel* countLabel() const { return m_count; }
    InlineNotice* kindNotice() const { return m_kindNotice; }
    InlineNotice* balancesNotice() const { return m_balancesNotice; }
    bool toolbarOneRow() const { return m_oneRow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void arrangeToolbar(int width);
    void openClientSortMenu();
    void retry();

    RecordKind m_kind;
    QPointer<PracticeController> m_controller;
    CollectionPageActions m_actions;
    CollectionPageState m_state;
    ScrollPositions m_positions;
    QScrollArea* m_scroll;
    QWidget* m_column;
    InlineNotice* m_kindNotice;
    InlineNotice* m_balancesNotice = nullptr;
    QWidget* m_toolbar = nullptr;
    FilterPills* m_pills = nullptr;
    FlowRow* m_controls = nullptr;
    SearchInput* m_search = nullptr;
    QPushButton* m_clientSort = nullptr;
    CircleAction* m_sortButton = nullptr;
    CircleAction* m_viewToggle = nullptr;
    SurfaceCard* m_loading;
    SurfaceCard* m_tableCard;
    RecordTable* m_table;
    CardGrid* m_grid = nullptr;
    SurfaceCard* m_emptyCard;
    EmptyState* m_empty;
    QPushButton* m_emptyAction;
    QLabel* m_count;
    bool m_oneRow = false;
    int m_toolbarWidth = -1;
};

} // namespace app
