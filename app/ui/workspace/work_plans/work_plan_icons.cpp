/*
 * Turns an icon value of the planning screens into a coloured QIcon: shapes picks the SVG elements
 * for the value, and lineIcon from the shared practice icons turns them into an icon of the given
 * colour and size.
 */
#include "ui/workspace/work_plans/work_plan_icons.h"

#include <QString>

#include "ui/components/practice_icons.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QString shapes(WorkPlanIcon icon) {
    switch (icon) {
    case WorkPlanIcon::ArrowUp:
        return u"<path d='M12 19V5M6.2 10.8L12 5l5.8 5.8'/>"_s;
    case WorkPlanIcon::ArrowDown:
        return u"<path d='M12 5v14M6.2 13.2L12 19l5.8-5.8'/>"_s;
    case WorkPlanIcon::Refresh:
        return u"<path d='M19.4 12a7.4 7.4 0 1 1-2.2-5.3M19.6 4.6v4.4h-4.4'/>"_s;
    case WorkPlanIcon::Library:
        return u"<path d='M4.6 4.6h3.6v14.8H4.6zM10.2 4.6h3.6v14.8h-3.6zM15.6 5.6l3.4-.9 3 14.2-3.4.9z'/>"_s;
    case WorkPlanIcon::Edit:
        return u"<path d='M4.8 19.2l1-4.2L15.6 5.2a2.1 2.1 0 0 1 3 3L8.8 18.2zM13.8 7l3.2 3.2'/>"_s;
    case WorkPlanIcon::Template:
        return u"<rect x='5' y='3.8' width='14' height='16.4' rx='2.4'/><path d='M8.6 8.4h6.8M8.6 12h6.8M8.6 15.6h4'/>"_s;
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a case. A
    // value without a case gives a null string.
    return {};
}

} // namespace

QIcon workPlanIcon(WorkPlanIcon icon, const QColor& colour, int size) {
    return lineIcon(shapes(icon), colour, size);
}

} // namespace app
