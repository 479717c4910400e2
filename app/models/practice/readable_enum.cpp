/*
 * Splits a joined name into words in one pass, turning "ReadyToStart" into "Ready to start".
 */
#include "models/practice/readable_enum.h"

namespace app {

namespace {
bool isLowerAscii(QChar c) {
    return c >= u'a' && c <= u'z';
}
bool isUpperAscii(QChar c) {
    return c >= u'A' && c <= u'Z';
}
} // namespace

QString readableEnum(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out.append(c);
        if (isLowerAscii(c) && i + 1 < text.size() && isUpperAscii(text.at(i + 1))) {
            out.append(u' ');
            out.append(QChar(text.at(i + 1).unicode() + (u'a' - u'A')));
            // The upper-case letter has already been written in lower case, so it is skipped here;
            // otherwise it would appear twice.
            ++i;
        }
    }
    return out;
}

} // namespace app
