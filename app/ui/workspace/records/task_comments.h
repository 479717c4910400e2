#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/practice/practice_record.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace app {

class CircleAction;
class InlineNotice;
class PracticeController;
class ProgressSpinner;

struct TaskCommentsState {
    QString input;
    bool loading = true;
    bool posting = false;
    std::optional<QString> loadError;
    std::optional<QString> postError;
};

// The comment thread of one task and a box to post to it. The comments shown are always the
// controller's copy of the task; the panel holds only its input and its flags. Loads on creation.
class TaskComments : public QWidget {
    Q_OBJECT

public:
    TaskComments(PracticeController* controller, PracticeRecord task, QWidget* parent = nullptr);

    const TaskCommentsState& state() const { return m_state; }
    // Posting here, or a post of this task held by the controller (from any window).
    bool busy() const;
    // The controller's current copy of the task, else the one given.
    PracticeRecord current() const;

    QCoro::Task<> load();
    QCoro::Task<> post();

    static QString timeText(const QDateTime& commentedOn);

private:
    void render();
    void renderComments(const PracticeRecord& task);

    QPointer<PracticeController> m_controller;
    PracticeRecord m_task;
    TaskCommentsState m_state;
    QList<QCborMap> m_shownComments;
    bool m_commentsBuilt = false;

    CircleAction* m_refresh;
    QProgressBar* m_loadingBar;
    InlineNotice* m_loadNotice;
    QPushButton* m_retry;
    QLabel* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QPlainTextEdit* m_input;
    InlineNotice* m_postNotice;
    QPushButton* m_post;
    ProgressSpinner* m_spinner;
};

} // namespace app
