/*
 * Strips quoted history by walking the lines of a message once. Each line is kept, skipped, or
 * taken as the start of history that ends the walk; the tests for this are small matchers over
 * string views into one normalized copy of the text, so no line is copied while it is examined.
 * Output stays uncopied until the first drop, and the result is trimmed last. Both whitespace
 * tests come from the one set in isReplyWhitespace.
 */
#include "ui/workspace/email/email_reply_text.h"

#include <QList>
#include <QStringView>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The whitespace of the patterns' "\s": the filter's set without U+0085.
bool isPatternWhitespace(QChar c) {
    return c.unicode() != 0x85 && isReplyWhitespace(c);
}

QStringView withoutLeadingWhitespace(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && isReplyWhitespace(line[i]))
        ++i;
    return line.mid(i);
}

QStringView withoutTrailingWhitespace(QStringView line) {
    qsizetype end = line.size();
    while (end > 0 && isReplyWhitespace(line[end - 1]))
        --end;
    return line.first(end);
}

// Letters compared without regard to case, ASCII only (as the patterns compare them).
bool startsWithAscii(QStringView text, qsizetype at, QLatin1StringView word) {
    // A negative start counts as no match, so a caller may pass size minus 6 for a line shorter
    // than "wrote:".
    if (at < 0 || text.size() - at < word.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        char16_t c = text[at + k].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(word[k].unicode()))
            return false;
    }
    return true;
}

// "-----Original Message-----": two or more hyphens or underscores on each side, blanks allowed
// around the words, nothing else on the line.
bool isOriginalMessageSeparator(QStringView t) {
    // Gives the index just past the run, or -1 when the run is shorter than two.
    const auto dashes = [&t](qsizetype at) {
        qsizetype end = at;
        while (end < t.size() && (t[end] == u'-' || t[end] == u'_'))
            ++end;
        return end - at >= 2 ? end : qsizetype(-1);
    };
    const auto blanks = [&t](qsizetype at) {
        while (at < t.size() && isPatternWhitespace(t[at]))
            ++at;
        return at;
    };
    qsizetype at = dashes(0);
    if (at < 0)
        return false;
    at = blanks(at);
    if (!startsWithAscii(t, at, "original message"_L1))
        return false;
    // 16 is the length of "original message". For "--Original Message--" the first run ends at 2,
    // the words at 18 and the second run at 20, the full size, so it matches.
    at = dashes(blanks(at + 16));
    return at >= 0 && blanks(at) == t.size();
}

bool isAttributionStart(QStringView t) {
    // The size test guards t[2]. "On Monday" passes; "Once" fails because its third character is a
    // letter.
    return t.size() > 2 && startsWithAscii(t, 0, "on"_L1) && isPatternWhitespace(t[2]);
}

// Wider than the split in emailReplyText, which cuts at LF alone: a lone CR, U+2028 or U+2029 also
// begins a line for the header search.
bool isLineTerminator(QChar c) {
    return c == u'\n' || c == u'\r' || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// Whether some line of the block, after blanks, starts with the word (without regard to case).
bool someLineStartsWith(QStringView block, QLatin1StringView word) {
    for (qsizetype start = 0; start <= block.size(); ++start) {
        if (start > 0 && !isLineTerminator(block[start - 1]))
            continue;
        qsizetype at = start;
        while (at < block.size() && isPatternWhitespace(block[at]))
            ++at;
        if (startsWithAscii(block, at, word))
            return true;
    }
    return false;
}

bool isHeaderBlock(QStringView block) {
    // The fields may come in any order, and "sent:" or "date:" will do for the time.
    return (someLineStartsWith(block, "sent:"_L1) || someLineStartsWith(block, "date:"_L1)) &&
           someLineStartsWith(block, "to:"_L1) && someLineStartsWith(block, "subject:"_L1);
}

} // namespace

bool isReplyWhitespace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

QString trimReplyWhitespace(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isReplyWhitespace(text[start]))
        ++start;
    while (end > start && isReplyWhitespace(text[end - 1]))
        --end;
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

QString emailReplyText(const QString& text) {
    QString normalized = text;
    // The search for a pair costs more than the one for a character, and few texts hold a CR.
    if (normalized.contains(u'\r'))
        normalized.replace(u"\r\n"_s, u"\n"_s);
    // The views point into normalized, so it must not change from here on.
    const QList<QStringView> lines = QStringView(normalized).split(u'\n');
    const qsizetype count = lines.size();

    // quotedFrom[j]: some line from j on starts with ">" after whitespace (one pass, not one per
    // attribution).
    QList<bool> quoted(count);
    for (qsizetype j = 0; j < count; ++j)
        quoted[j] = withoutLeadingWhitespace(lines[j]).startsWith(u'>');
    // The extra last entry stays false, so the lookup at wrote + 1 is valid even when the
    // attribution is the final line.
    QList<bool> quotedFrom(count + 1, false);
    for (qsizetype j = count - 1; j >= 0; --j)
        quotedFrom[j] = quoted[j] || quotedFrom[j + 1];

    // Most mails keep every line: the text is copied only from the first line dropped on.
    QString kept;
    bool dropped = false;
    qsizetype keptLines = 0;
    const auto dropFrom = [&](qsizetype line) {
        if (dropped)
            return;
        dropped = true;
        if (line > 0) {
            const QStringView before = lines[line - 1];
            // The pointer difference is the length up to the end of the previous line, without its
            // line feed; the append below puts that back before the next kept line.
            kept = QStringView(normalized)
                       .first(before.data() + before.size() - normalized.constData())
                       .toString();
        }
        keptLines = line;
    };
    qsizetype i = 0;
    while (i < count) {
        const QStringView t = withoutLeadingWhitespace(lines[i]);
        if (quoted[i]) {
            dropFrom(i);
            ++i;
            continue;
        }
        if (isOriginalMessageSeparator(t)) {
            dropFrom(i);
            break;
        }
        if (isAttributionStart(t)) {
            qsizetype wrote = -1;
            // An attribution may wrap, so "wrote:" may end this line or one of the next four.
            for (qsizetype k = i; k < count && k <= i + 4; ++k) {
                const QStringView line = withoutTrailingWhitespace(lines[k]);
                if (startsWithAscii(line, line.size() - 6, "wrote:"_L1)) {
                    wrote = k;
                    break;
                }
            }
            if (wrote >= 0) {
                dropFrom(i);
                // With no quoted line after it, everything below is history. Otherwise the walk
                // goes on, to keep answers between quotes: "Hi", "On Mon X wrote:", "> a", "Yes"
                // gives "Hi" and "Yes".
                if (!quotedFrom[wrote + 1])
                    break;
                i = wrote + 1;
                continue;
            }
        }
        if (startsWithAscii(t, 0, "from:"_L1)) {
            const qsizetype last = std::min(count - 1, i + 12);
            if (last > i) {
                // One view can span up to twelve following lines because they lie side by side in
                // normalized. "From:" alone drops nothing.
                const QStringView block(lines[i + 1].data(), lines[last].data() + lines[last].size());
                if (isHeaderBlock(block)) {
                    dropFrom(i);
                    break;
                }
            }
        }
        if (dropped) {
            // No line feed goes before the first kept line, as when the text opens with a quote.
            if (keptLines > 0)
                kept.append(u'\n');
            kept.append(lines[i]);
        }
        ++keptLines;
        ++i;
    }
    return trimReplyWhitespace(dropped ? kept : normalized);
}

} // namespace app
