#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"

namespace app {

// What the shell hands its pages instead of itself: each reaches the shell only through these.
struct PageActions {
    // Shows the record's detail (a sheet over the window).
    std::function<void(const PracticeRecord&)> open;
    // Leaves any client tab and shows the kind's collection page with the filter key.
    std::function<void(RecordKind, std::optional<QString>)> collection;
    // Leaves any client tab and shows the calendar page at the date.
    std::function<void(const QDateTime&)> calendar;
    // Opens the editor for a new record of the kind, on the date when given; toasts after a save.
    std::function<void(RecordKind, std::optional<QDateTime>)> create;
    // Opens the client in a tab (or focuses its own window).
    std::function<void(const PracticeRecord&)> openClientTab;
};

} // namespace app
