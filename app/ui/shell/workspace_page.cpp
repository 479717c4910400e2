/*
 * Holds the fixed mappings between workspace pages, their labels and icons, and the record kinds
 * they deal with. The functions keep no state and depend on their argument alone. Creating and
 * listing are separate questions here: a page can have a kind to create without being a collection
 * page.
 */
#include "ui/shell/workspace_page.h"

using namespace Qt::StringLiterals;

namespace app {

QString label(WorkspacePage page) {
    switch (page) {
    case WorkspacePage::overview:
        return u"Overview"_s;
    case WorkspacePage::clients:
        return u"Clients"_s;
    case WorkspacePage::work:
        return u"Work"_s;
    case WorkspacePage::tasks:
        return u"Tasks"_s;
    case WorkspacePage::invoices:
        return u"Invoices"_s;
    case WorkspacePage::payments:
        return u"Payments"_s;
    case WorkspacePage::calendar:
        return u"Calendar"_s;
    case WorkspacePage::mail:
        return u"Mail"_s;
    case WorkspacePage::settings:
        return u"Settings"_s;
    }
    // Reached only by a value outside the enum, which gets a null string; a page added to the enum
    // needs its own case above.
    return {};
}

PracticeIcon icon(WorkspacePage page) {
    switch (page) {
    case WorkspacePage::overview:
        return PracticeIcon::Dashboard;
    case WorkspacePage::clients:
        return PracticeIcon::People;
    case WorkspacePage::work:
        return PracticeIcon::Briefcase;
    case WorkspacePage::tasks:
        return PracticeIcon::Checklist;
    case WorkspacePage::invoices:
        return PracticeIcon::Receipt;
    case WorkspacePage::payments:
        return PracticeIcon::Wallet;
    case WorkspacePage::calendar:
        return PracticeIcon::Calendar;
    case WorkspacePage::mail:
        return PracticeIcon::Envelope;
    case WorkspacePage::settings:
        return PracticeIcon::Sliders;
    }
    return PracticeIcon::Dashboard;
}

// Every page yields a kind, even one that lists no records: payments and settings fall to work,
// and the calendar creates a task.
RecordKind newRecordKind(WorkspacePage page) {
    switch (page) {
    case WorkspacePage::clients:
        return RecordKind::client;
    case WorkspacePage::tasks:
    case WorkspacePage::calendar:
        return RecordKind::task;
    case WorkspacePage::invoices:
        return RecordKind::invoice;
    default:
        return RecordKind::work;
    }
}

std::optional<RecordKind> collectionKind(WorkspacePage page) {
    switch (page) {
    case WorkspacePage::clients:
        return RecordKind::client;
    case WorkspacePage::work:
        return RecordKind::work;
    case WorkspacePage::tasks:
        return RecordKind::task;
    case WorkspacePage::invoices:
        return RecordKind::invoice;
    // The calendar ends here too, although newRecordKind() gives it a task.
    default:
        return std::nullopt;
    }
}

// The inverse of collectionKind() for the four kinds, so a kind passed through both comes back
// unchanged. A task made from the calendar therefore maps to the tasks page, not back to the
// calendar.
WorkspacePage collectionPage(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return WorkspacePage::clients;
    case RecordKind::work:
        return WorkspacePage::work;
    case RecordKind::task:
        return WorkspacePage::tasks;
    case RecordKind::invoice:
        return WorkspacePage::invoices;
    }
    return WorkspacePage::clients;
}

int bottomBarIndex(WorkspacePage page) {
    // Relies on the enum's order: tasks is 3 and stays 3, while invoices (4) and settings (8) both
    // give 4. Reordering the pages changes which ones have a place of their own.
    const int position = int(page);
    return position < 4 ? position : 4;
}

} // namespace app
