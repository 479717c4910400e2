#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;

namespace app {

class CircleAction;
class DetailBody;
class PracticeController;
class ProgressSpinner;

// How a detail panel is shown: embedded in a page (a preview, a client's details section) or as a
// sheet of its own.
struct RecordDetailOptions {
    // Offered as "Open in tab" on a client's detail.
    std::function<void(const PracticeRecord&)> onOpenClientTab;
    bool embedded = false;
    // Related records open inside this panel rather than in a detail of their own.
    bool openRelatedInPlace = false;
    // Called by "Close details"; without it a sheet closes itself.
    std::function<void()> onClose;
};

struct RecordDetailState {
    PracticeRecord selected;
    // The records shown before the selected one, the most recent last.
    QList<PracticeRecord> history;
    // A status change is running.
    bool updating = false;
};

// The detail panel of one record: a header, a body per kind with its related records, and a
// footer with "Edit details" and the status menu. It shows the controller's current record of the
// same kind and id, else the record it holds, and reads and changes data only through the
// controller; render() brings it up to date on every notification.
class RecordDetail : public QWidget {
    Q_OBJECT

public:
    RecordDetail(PracticeController* controller, PracticeRecord record, RecordDetailOptions options = {},
                 QWidget* parent = nullptr);
    ~RecordDetail() override;

    // The record drawn: the controller's current copy of the selected record when it holds one.
    PracticeRecord current() const;
    const RecordDetailOptions& options() const { return m_options; }
    const RecordDetailState& state() const { return m_state; }
    PracticeController* controller() const;
    // The status change running, or a save of the shown record held by the controller.
    bool locked() const;

    // Opens a related record: in place (back stack) unless embedded without openRelatedInPlace,
    // which opens it in a sheet of its own.
    void open(const PracticeRecord& record);
    void back();
    QCoro::Task<> status(PracticeRecord record, QString status);
    // Closes the sheet the panel sits in, if any.
    void closeDetails();

    QScrollArea* scrollArea() const { return m_scroll; }
    DetailBody* body() const { return m_body; }

private:
    void render();
    void renderStatusMenu(const PracticeRecord& record);
    void replaceBody();
    QCoro::Task<> edit();

    QPointer<PracticeController> m_controller;
    RecordDetailOptions m_options;
    RecordDetailState m_state;

    CircleAction* m_back;
    QLabel* m_badge;
    QLabel* m_kind;
    CircleAction* m_close = nullptr;
    QLabel* m_title;
    QPushButton* m_workLink;
    QLabel* m_client;
    QPushButton* m_openInTab = nullptr;
    QLabel* m_statusPill;
    QScrollArea* m_scroll;
    DetailBody* m_body = nullptr;
    QPushButton* m_edit;
    QPushButton* m_statusButton;
    ProgressSpinner* m_statusSpinner;
    QMenu* m_statusMenu;
    QString m_menuShape;
    // What the badge and the status button were last drawn for: every change renders again, and
    // drawing their icons costs more than the rest of the header.
    std::optional<std::pair<RecordKind, qreal>> m_badgeDrawn;
    bool m_statusIconShown = false;
};

// Shows the record's detail over the context's window and completes when it is closed: from a
// window width of 700 a panel 430 wide at the right edge, narrower a bottom sheet 94 % high. Works
// and tasks are not dismissed by a click outside; clients and invoices are.
QCoro::Task<> showRecordDetail(QWidget* context, PracticeController* controller, PracticeRecord record,
                               std::function<void(const PracticeRecord&)> onOpenClientTab = {});

} // namespace app
