#pragma once

#include <QUrl>

namespace app {

// Scheme, host and port compared as origins are: case-insensitively, a missing port read as the
// scheme's default (443 for https, 80 for http).
bool sameOrigin(const QUrl& a, const QUrl& b);

} // namespace app
