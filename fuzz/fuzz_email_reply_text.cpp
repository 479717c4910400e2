// emailReplyText over any text (the input read as UTF-8): it only drops lines, never leaves a
// quoted one, trims with its own whitespace set, and reads CR LF as LF.
#include <cstddef>
#include <cstdint>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include "fuzz_checks.h"
#include "ui/workspace/email/email_reply_text.h"

using namespace Qt::StringLiterals;

namespace {

bool isBlank(QChar c) {
    return app::isReplyWhitespace(c);
}

// Every line of the result is a line of the input, in order: the first may have lost its leading
// whitespace and the last its trailing whitespace to the final trim.
bool keepsOnlyInputLines(const QString& input, const QString& result) {
    if (result.isEmpty())
        return true;
    QString normalized = input;
    normalized.replace(u"\r\n"_s, u"\n"_s);
    const QList<QStringView> lines = QStringView(normalized).split(u'\n');
    const QList<QStringView> kept = QStringView(result).split(u'\n');
    qsizetype at = 0;
    for (qsizetype j = 0; j < kept.size(); ++j) {
        bool found = false;
        for (; at < lines.size() && !found; ++at) {
            QStringView line = lines[at];
            if (j == 0) {
                while (!line.isEmpty() && isBlank(line.front()))
                    line = line.sliced(1);
            }
            if (j == kept.size() - 1) {
                while (!line.isEmpty() && isBlank(line.back()))
                    line.chop(1);
            }
            found = line == kept[j];
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(QByteArrayView(data, qsizetype(size)));
    const QString reply = app::emailReplyText(text);

    FUZZ_CHECK(reply.isEmpty() || (!isBlank(reply.front()) && !isBlank(reply.back())));
    FUZZ_CHECK(!fuzz::hasQuotedLine(reply));
    FUZZ_CHECK(keepsOnlyInputLines(text, reply));
    if (!text.contains(u'\r')) {
        QString crlf = text;
        crlf.replace(u"\n"_s, u"\r\n"_s);
        FUZZ_CHECK(app::emailReplyText(crlf) == reply);
    }
    return 0;
}
