// The web view plug-in on Qt WebEngine: one named profile per folder, and a page that follows only
// the navigations its rule allows, opens no window, accepts no download and grants no permission.

#include <memory>

#include <QDir>
#include <QOpenGLContext>
#include <QPointer>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineView>

#include "plugins/web_view.h"

using namespace Qt::StringLiterals;

// Qt's own setter of the context the web engine shares its textures through, which QGuiApplication
// makes only with Qt::AA_ShareOpenGLContexts set before it exists.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// Qt 6.4's web engine reads the shared context unchecked when it starts: without one the first
// profile crashes. The application does not set the attribute (its context would cost every
// start-up), so the context is made here, when the web engine is first needed, and kept for the
// process; on a platform without OpenGL it stays invalid and the engine renders in software.
void ensureSharedContext() {
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
}

class EngineProfile final : public plugins::WebProfile {
public:
    explicit EngineProfile(const QString& folder) {
        const QDir root(folder);
        // A name of its own, so no two profiles share the engine's per-name state.
        const QString name = u"practice-"_s + root.dirName();
        m_profile = std::make_unique<QWebEngineProfile>(name);
        // The engine keeps its preferences where the profile was first made, in the user's data
        // folder under the profile's name, whatever path is set afterwards: removed with the profile.
        const QString initial = m_profile->persistentStoragePath();
        if (QDir(initial).dirName() == name)
            m_initialFolder = initial;
        m_profile->setPersistentStoragePath(root.filePath(u"storage"_s));
        m_profile->setCachePath(root.filePath(u"cache"_s));
        m_profile->setDownloadPath(root.filePath(u"downloads"_s));
        m_profile->setSpellCheckEnabled(false);
        QObject::connect(m_profile.get(), &QWebEngineProfile::downloadRequested, m_profile.get(),
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
    }

    ~EngineProfile() override {
        m_profile.reset();
        if (!m_initialFolder.isEmpty())
            QDir(m_initialFolder).removeRecursively();
    }

    QWebEngineProfile* profile() const { return m_profile.get(); }

private:
    std::unique_ptr<QWebEngineProfile> m_profile;
    QString m_initialFolder;
};

class PortalPage final : public QWebEnginePage {
public:
    PortalPage(QWebEngineProfile* profile, plugins::NavigationRule rule,
               const QList<QSslCertificate>& trusted, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_rule(std::move(rule))
        , m_trusted(trusted) {
        connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
            const QList<QSslCertificate> chain = error.certificateChain();
            if (!chain.isEmpty() && m_trusted.contains(chain.constFirst()))
                error.acceptCertificate();
            else
                error.rejectCertificate();
        });
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return m_rule && m_rule(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    plugins::NavigationRule m_rule;
    QList<QSslCertificate> m_trusted;
};

class EngineView final : public plugins::WebView {
public:
    EngineView(EngineProfile& profile, plugins::NavigationRule rule, const QList<QSslCertificate>& trusted,
               QWidget* parent)
        : plugins::WebView(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(this);
        m_view->setAccessibleName(u"Quorvane"_s);
        m_page = new PortalPage(profile.profile(), std::move(rule), trusted, this);
        m_view->setPage(m_page);
        layout->addWidget(m_view);
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            plugins::WebLoad load;
            load.url = info.url();
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                load.status = plugins::WebLoad::Status::started;
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                load.status = plugins::WebLoad::Status::succeeded;
                break;
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                load.status = plugins::WebLoad::Status::stopped;
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                load.status = plugins::WebLoad::Status::failed;
                load.httpStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
                load.errorCode = info.errorCode();
                break;
            }
            Q_EMIT loadChanged(load);
        });
    }

    ~EngineView() override {
        // The page goes before its profile, which its owner deletes afterwards.
        delete m_view;
        delete m_page;
    }

    void load(const QUrl& url) override { m_page->load(url); }
    QUrl url() const override { return m_page ? m_page->url() : QUrl(); }

private:
    QPointer<QWebEngineView> m_view;
    QPointer<PortalPage> m_page;
};

class EnginePlugin final : public plugins::WebViewPlugin {
public:
    explicit EnginePlugin(const QList<QByteArray>& trusted) {
        for (const QByteArray& pem : trusted)
            m_trusted.append(QSslCertificate::fromData(pem, QSsl::Pem));
    }

    std::unique_ptr<plugins::WebProfile> createProfile(const QString& folder) override {
        ensureSharedContext();
        return std::make_unique<EngineProfile>(folder);
    }

    plugins::WebView* createView(plugins::WebProfile& profile, plugins::NavigationRule rule,
                                 QWidget* parent) override {
        return new EngineView(static_cast<EngineProfile&>(profile), std::move(rule), m_trusted, parent);
    }

private:
    QList<QSslCertificate> m_trusted;
};

} // namespace

extern "C" Q_DECL_EXPORT plugins::WebViewPlugin* qp_create_web_view_plugin(const QList<QByteArray>* trusted) {
    static_assert(
        std::is_same_v<decltype(&qp_create_web_view_plugin), plugins::LoadedWebViewPlugin::Factory>);
    return new EnginePlugin(trusted ? *trusted : QList<QByteArray>());
}
