#pragma once

#include <QUrl>

#include "plugins/plugins_export.h"

namespace plugins {

// Opens a web or mail address in the system's handler (browser, mail program).
class PLUGINS_EXPORT UrlOpener {
public:
    virtual ~UrlOpener();

    // False when the system could not open it.
    virtual bool open(const QUrl& url) = 0;
};

class PLUGINS_EXPORT DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace plugins
