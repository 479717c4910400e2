#pragma once

#include <QString>

namespace app {

// "InProgress" -> "In progress": a space before every upper-case letter that follows a lower-case
// one, and that letter lower-cased.
QString readableEnum(const QString& text);

} // namespace app
