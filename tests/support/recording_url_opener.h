#pragma once

#include <QList>
#include <QUrl>

#include "plugins/url_opener.h"

namespace testing {

// Opens nothing: records every address it is asked to open, and answers as told.
class RecordingUrlOpener final : public plugins::UrlOpener {
public:
    bool open(const QUrl& url) override;

    QList<QUrl> opened;
    // What open answers (false: the system could not open it).
    bool succeeds = true;
};

} // namespace testing
