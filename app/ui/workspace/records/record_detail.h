#pragma once

#include <functional>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"

class QLabel;
class QPushButton;

namespace app {

class PracticeController;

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

// The detail panel of one record. It shows the controller's current record of the same kind and
// id, else the record it was given, and reads and changes data only through the controller.
class RecordDetail : public QWidget {
    Q_OBJECT

public:
    RecordDetail(PracticeController* controller, PracticeRecord record, RecordDetailOptions options = {},
                 QWidget* parent = nullptr);

    // The record drawn: the controller's current copy when it holds one.
    PracticeRecord current() const;
    const RecordDetailOptions& options() const { return m_options; }

private:
    void render();
    void closeDetails();

    QPointer<PracticeController> m_controller;
    PracticeRecord m_record;
    RecordDetailOptions m_options;
    QLabel* m_kind;
    QLabel* m_title;
    QPushButton* m_openInTab = nullptr;
    QPushButton* m_close = nullptr;
};

// Shows the record's detail over the context's window and completes when it is closed: from a
// window width of 700 a panel 430 wide at the right edge, narrower a bottom sheet 94 % high. Works
// and tasks are not dismissed by a click outside; clients and invoices are.
QCoro::Task<> showRecordDetail(QWidget* context, PracticeController* controller, PracticeRecord record,
                               std::function<void(const PracticeRecord&)> onOpenClientTab = {});

} // namespace app
