#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "plugins/plugins_export.h"

class QLibrary;

namespace plugins {

// What happened to the main frame's page. Parts of a page (images, scripts, frames) never report.
struct WebLoad {
    enum class Status { started, succeeded, stopped, failed };

    Status status = Status::started;
    QUrl url = {};
    // A failure: the server answered with an error status (then errorCode is that status) rather
    // than the page not loading at all (then errorCode is the engine's negative network error).
    bool httpStatus = false;
    int errorCode = 0;
};

// The engine's network error of a navigation that was cancelled, also by the navigation rule.
inline constexpr int abortedLoadError = -3;

// A private browser profile whose cookies, storage and cache live only in its folder.
class PLUGINS_EXPORT WebProfile {
public:
    virtual ~WebProfile();
};

// A web view on one profile. It opens no other window, accepts no download and grants no
// permission; a navigation goes ahead only when the view's rule allows its target.
class PLUGINS_EXPORT WebView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void load(const QUrl& url) = 0;
    // The address of the page shown.
    virtual QUrl url() const = 0;

Q_SIGNALS:
    void loadChanged(const plugins::WebLoad& load);
};

// Decides whether a navigation to the target goes ahead.
using NavigationRule = std::function<bool(const QUrl& target)>;

// The embedded browser engine.
class PLUGINS_EXPORT WebViewPlugin {
public:
    virtual ~WebViewPlugin();

    // A profile keeping all its data in the folder, which exists. Throws std::exception when the
    // engine cannot start.
    virtual std::unique_ptr<WebProfile> createProfile(const QString& folder) = 0;
    // A view on the profile, which must outlive it.
    virtual WebView* createView(WebProfile& profile, NavigationRule rule, QWidget* parent) = 0;
};

// The web engine in a library of its own, loaded on first use: linking it would cost every
// start-up, and nothing of it runs until a web view is first needed. Every certificate error is
// refused, except for the certificates given here (test material for the test engine only).
class PLUGINS_EXPORT LoadedWebViewPlugin final : public WebViewPlugin {
public:
    explicit LoadedWebViewPlugin(QString libraryPath = defaultLibraryPath(),
                                 QList<QByteArray> trustedCertificates = {});
    ~LoadedWebViewPlugin() override;

    std::unique_ptr<WebProfile> createProfile(const QString& folder) override;
    WebView* createView(WebProfile& profile, NavigationRule rule, QWidget* parent) override;

    bool isLoaded() const { return m_engine != nullptr; }

    // "web_view_engine" in the data folder beside the program.
    static QString defaultLibraryPath();
    // The factory the library exports.
    static constexpr const char* factoryName = "qp_create_web_view_plugin";
    using Factory = WebViewPlugin* (*)(const QList<QByteArray>* trustedCertificates);

private:
    WebViewPlugin& engine();

    QString m_libraryPath;
    QList<QByteArray> m_trusted;
    std::unique_ptr<QLibrary> m_library;
    std::unique_ptr<WebViewPlugin> m_engine;
};

} // namespace plugins
