#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QDate>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"

class QWidget;

namespace app {

class PracticeController;

// What an editor is opened with besides its kind; every member is optional. Name the value before
// awaiting (a braced temporary inside a co_await trips g++ 12):
//     RecordEditorArguments arguments{.date = day};
//     const std::optional<bool> saved = co_await showRecordEditor(this, controller, RecordKind::task,
//     arguments);
struct RecordEditorArguments {
    // A client to preselect.
    std::optional<PracticeRecord> client;
    // A day to schedule a new work or task on; none for today.
    std::optional<QDate> date;
    // The record to edit; none creates one.
    std::optional<PracticeRecord> record;
    // For an invoice: a completed task to bill.
    std::optional<PracticeRecord> task;
    // For a task: the work to preselect; for an invoice: a completed work whose tasks are billed.
    std::optional<PracticeRecord> work;
};

// Opens the create or edit dialog of a record over the context's window (window-modal; a click
// outside does not close it) and completes when it closes: true after a save, false when the save
// failed with a 401 (the controller has signed out), no value when the user closed it. Callers
// treat only true as success and show their own confirmation.
QCoro::Task<std::optional<bool>> showRecordEditor(QWidget* context, PracticeController* controller,
                                                  RecordKind kind, RecordEditorArguments arguments = {});

} // namespace app
