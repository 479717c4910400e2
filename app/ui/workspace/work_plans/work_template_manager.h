#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

#include "models/practice/work_template.h"
#include "ui/components/dialog_frame.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace app {

class InlineNotice;
class PracticeController;
class WorkTemplateEditor;

// One template in the manager's list: its label (" · Default" for the default), the task count and
// description, and an edit mark. Pressing it opens the editor.
class WorkTemplateRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit WorkTemplateRow(QWidget* parent = nullptr);

    void setTemplate(const WorkTemplate& workTemplate);
    const WorkTemplate& workTemplate() const { return m_template; }
    QString title() const { return text(); }
    QString subtitle() const { return m_subtitle; }

    // "Monthly · Default"; "3 tasks · Reconcile the month".
    static QString titleOf(const WorkTemplate& workTemplate);
    static QString subtitleOf(const WorkTemplate& workTemplate);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textArea(int width) const;

    WorkTemplate m_template{QCborMap()};
    QString m_subtitle;
    QIcon m_badge;
    QIcon m_edit;
};

struct WorkTemplateManagerState {
    // Set from the start, so the empty-list text waits for the first load.
    bool loading = true;
    std::optional<QString> error;
};

// "Work templates": the controller's templates, fetched afresh at every opening and on "Refresh
// templates", with "New template" and a row per template that opens the editor. A click outside
// closes it. There is no delete.
class WorkTemplateManager : public DialogFrame {
    Q_OBJECT

public:
    WorkTemplateManager(QWidget* context, PracticeController* controller);
    ~WorkTemplateManager() override;

    const WorkTemplateManagerState& state() const { return m_state; }

    QCoro::Task<> load();
    // Opens the editor for the template, or for a new one; completes when it closes.
    QCoro::Task<> edit(std::optional<WorkTemplate> workTemplate);

    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* newButton() const { return m_new; }
    InlineNotice* errorNotice() const { return m_error; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* emptyLabel() const { return m_empty; }
    QList<WorkTemplateRow*> rows() const { return m_rows; }
    // The editor while one is open.
    WorkTemplateEditor* editor() const;

private:
    void render();

    QPointer<PracticeController> m_controller;
    WorkTemplateManagerState m_state;
    QPointer<WorkTemplateEditor> m_editor;

    QToolButton* m_refresh;
    QPushButton* m_new;
    InlineNotice* m_error;
    QPushButton* m_retry;
    QProgressBar* m_progress;
    QLabel* m_empty;
    QVBoxLayout* m_list;
    QList<WorkTemplateRow*> m_rows;
};

} // namespace app
