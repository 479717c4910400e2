#pragma once

namespace app {

// Scroll areas reach assistive tools through an interface that refuses a child index out of range.
// Qt 6.4's own reads past the end of its child list when asked for one, and a screen reader asks
// for one whenever a scroll bar hides between its count and its question: the program crashed.
// Installed once per process; Qt's factory table is its own and the entry never changes.
void installScrollAreaAccessible();

} // namespace app
