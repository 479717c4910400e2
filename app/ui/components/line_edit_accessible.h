#pragma once

namespace app {

// Line edits and spin boxes reach assistive tools through Qt's own interface, save one question:
// the word or sentence at the end of their text. Qt 6.4 looped forever there, and a
// screen reader asks for the word at the caret, which stands at the end once a user has typed: the
// program froze. Installed once per process; Qt's factory table is its own and the entry never changes.
void installLineEditAccessible();

} // namespace app
