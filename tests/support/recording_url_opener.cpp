/*
 * Notes the address first, so a refused open is recorded too.
 */
#include "support/recording_url_opener.h"

namespace testing {

bool RecordingUrlOpener::open(const QUrl& url) {
    opened.append(url);
    return succeeds;
}

} // namespace testing
