#pragma once

#include <array>
#include <optional>

#include <QString>

#include "models/practice/record_kind.h"
#include "ui/components/practice_icons.h"

namespace app {

// The shell's nine pages, in this order.
enum class WorkspacePage { overview, clients, work, tasks, invoices, payments, calendar, mail, settings };

inline constexpr std::array<WorkspacePage, 9> allWorkspacePages{
    WorkspacePage::overview, WorkspacePage::clients,  WorkspacePage::work,
    WorkspacePage::tasks,    WorkspacePage::invoices, WorkspacePage::payments,
    WorkspacePage::calendar, WorkspacePage::mail,     WorkspacePage::settings};

QString label(WorkspacePage page);
PracticeIcon icon(WorkspacePage page);
// The kind Ctrl+N creates on the page.
RecordKind newRecordKind(WorkspacePage page);
// The collection a page lists, if it is a collection page.
std::optional<RecordKind> collectionKind(WorkspacePage page);
WorkspacePage collectionPage(RecordKind kind);
// The narrow bottom bar's destination: 0 to 3 for the first four pages, 4 ("More") for the rest.
int bottomBarIndex(WorkspacePage page);

} // namespace app
