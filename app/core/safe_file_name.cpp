/*
 * Turns any text into a file name in a fixed order: forbidden code points become "-", the ends are
 * trimmed, an overlong result is cut, and the outcome is tested for a device name last, because
 * cutting and trimming can change the stem. cleanFileName reports a device name as a flag and
 * leaves the choice to the caller; safeFileName settles it with a prefix.
 */
#include "core/safe_file_name.h"

#include <QList>
#include <QStringView>

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr qsizetype maxUtf8Bytes = 255;

bool replaced(char32_t c) {
    switch (c) {
    case U'<':
    case U'>':
    case U':':
    case U'"':
    case U'/':
    case U'\\':
    case U'|':
    case U'?':
    case U'*':
        return true;
    default:
        break;
    }
    return c < 0x20 || c == 0x7f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool stripped(QChar c) {
    return c.isSpace() || c == u'.';
}

// What follows the first dot does not count, nor do blanks around the stem or its case:
// "nul.tar.gz" and "com1 .txt" match, "COM0" and "COM10" do not.
bool isDevice(QStringView name) {
    const qsizetype dot = name.indexOf(u'.');
    const QString stem = (dot < 0 ? name : name.left(dot)).toString().trimmed().toUpper();
    if (stem == u"CON"_s || stem == u"PRN"_s || stem == u"AUX"_s || stem == u"NUL"_s)
        return true;
    return stem.size() == 4 && (stem.startsWith(u"COM"_s) || stem.startsWith(u"LPT"_s)) &&
           stem.at(3) >= u'1' && stem.at(3) <= u'9';
}

// The longest start of the text that fits in the bytes, never splitting a surrogate pair.
QString fitUtf8(const QString& text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair =
            text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype size = QStringView(text).mid(end, units).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += units;
    }
    return text.left(end);
}

QString trimmedOfDotsAndBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && stripped(text.at(start)))
        ++start;
    while (end > start && stripped(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

CleanFileName cleanFileName(const QString& name) {
    QString text;
    text.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        if (replaced(c))
            text.append(u'-');
        else
            text.append(QString::fromUcs4(&c, 1));
    }
    text = trimmedOfDotsAndBlanks(text);
    if (text.toUtf8().size() > maxUtf8Bytes) {
        const qsizetype dot = text.lastIndexOf(u'.');
        // The extension is served first from the limit: 300 letters and ".pdf" become 251 letters
        // and ".pdf".
        const QString extension = dot > 0 ? text.mid(dot) : QString();
        const qsizetype extensionBytes = extension.toUtf8().size();
        if (!extension.isEmpty() && extensionBytes < maxUtf8Bytes)
            text = trimmedOfDotsAndBlanks(fitUtf8(text.left(dot), maxUtf8Bytes - extensionBytes)) + extension;
        else
            text = trimmedOfDotsAndBlanks(fitUtf8(text, maxUtf8Bytes));
        // Beside an extension of 254 bytes a first character of two bytes no longer fits, so the
        // stem is empty; an extension alone is no name.
        if (text.startsWith(u'.'))
            text.clear();
    }
    return CleanFileName{text, !text.isEmpty() && isDevice(text)};
}

QString safeFileName(const QString& name) {
    const CleanFileName clean = cleanFileName(name);
    return clean.device ? u'_' + clean.name : clean.name;
}

} // namespace app
