#pragma once

#include <cstdio>
#include <cstdlib>

#include <QString>
#include <QStringView>

#include "ui/workspace/email/email_reply_text.h"

// A broken property ends the run as a crash, whatever the build type, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace fuzz {

// No line of a filtered text starts with ">" once the filter's whitespace is taken off its start.
inline bool hasQuotedLine(const QString& text) {
    for (const QStringView line : QStringView(text).split(u'\n')) {
        qsizetype i = 0;
        while (i < line.size() && app::isReplyWhitespace(line[i]))
            ++i;
        if (i < line.size() && line[i] == u'>')
            return true;
    }
    return false;
}

} // namespace fuzz
