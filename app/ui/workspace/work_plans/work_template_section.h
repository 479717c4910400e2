#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/practice/work_template.h"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class ChoiceBox;
class ChoiceListModel;
class InlineNotice;

// The template section at the top of a new work's form: the "Work template" choice, a thin bar
// while templates load, a failed load's notice with "Retry", and "Manage templates". It holds no
// state: the record editor passes its own on every render and handles what the user asks for.
class WorkTemplateSection : public QWidget {
    Q_OBJECT

public:
    struct View {
        QList<WorkTemplate> templates;
        // The applied template's Oid text; empty for "Start from scratch".
        QString templateId;
        bool saving = false;
        bool loading = false;
        // The plan has an id: an earlier attempt created the work, so the choice stays.
        bool locked = false;
        std::optional<QString> error;
    };

    explicit WorkTemplateSection(QWidget* parent = nullptr);

    void setView(const View& view);

    // "Monthly bookkeeping · Default": the label, marked when it is the default.
    static QString choiceLabel(const WorkTemplate& workTemplate);

    ChoiceBox* choice() const { return m_choice; }
    QProgressBar* progressBar() const { return m_progress; }
    InlineNotice* errorNotice() const { return m_notice; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* manageButton() const { return m_manage; }

    // Below this width "Manage templates" goes under the choice.
    static constexpr int narrowWidth = 480;

protected:
    void resizeEvent(QResizeEvent* event) override;

Q_SIGNALS:
    // The user chose a template by its Oid text, or "Start from scratch" (empty).
    void templateChosen(const QString& templateId);
    void retryRequested();
    void manageRequested();

private:
    ChoiceListModel* m_choices;
    QBoxLayout* m_row;
    ChoiceBox* m_choice;
    QProgressBar* m_progress;
    InlineNotice* m_notice;
    QPushButton* m_retry;
    QPushButton* m_manage;
};

} // namespace app
