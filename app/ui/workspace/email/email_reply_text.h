#pragma once

#include <QString>

namespace app {

// The text without the quoted history of earlier messages: quoted lines, and everything from an
// "-----Original Message-----" separator, an "On … wrote:" attribution or a forwarded header
// block on. Line ends may be CR LF or LF; the result is trimmed and never starts or ends with
// whitespace.
QString emailReplyText(const QString& text);

// The whitespace of the reply filter (also of every trim of a message body).
bool isReplyWhitespace(QChar c);
QString trimReplyWhitespace(const QString& text);

} // namespace app
