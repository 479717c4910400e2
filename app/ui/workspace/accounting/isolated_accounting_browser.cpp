/*
 * Runs the accounting portal in a web view that has a browser profile to itself. The first show
 * event starts a coroutine that makes the profile, then the view, then loads the address; from
 * there load events drive the state. render() picks one of three stacked pages from that state: a
 * spinner until the view exists, the view with its loading bar, or the error. An error ends the
 * browser's work for good, so trying again is left to the callback given by the owner.
 */
#include "ui/workspace/accounting/isolated_accounting_browser.h"

#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "plugins/web_view.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/workspace/accounting/accounting_browser_profile.h"
#include "ui/workspace/accounting/portal_error.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The box is what the stack stretches to its full size; the layout inside keeps the spinner at its
// own size in the middle.
QWidget* centredSpinner(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    auto* spinner = new ProgressSpinner(32, 3, QColor::fromRgba(PracticeColors::seed), box);
    spinner->setAccessibleName(u"Opening Quorvane"_s);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

} // namespace

// The error page gets its retry from the member, not the parameter, which has already been moved
// from. This relies on m_onRetry being declared before m_error, as members are initialised in
// declaration order.
IsolatedAccountingBrowser::IsolatedAccountingBrowser(QUrl url, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_onRetry(std::move(onRetry))
    , m_stack(new QStackedLayout(this))
    , m_progress(centredSpinner(this))
    , m_viewBox(new QWidget(this))
    , m_loadingBar(new QProgressBar(m_viewBox))
    , m_error(new PortalError({}, m_onRetry, this)) {
    setObjectName(u"isolated-accounting-browser"_s);
    auto* viewLayout = new QVBoxLayout(m_viewBox);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    // A thin indeterminate bar along the top edge while a page loads; it keeps its place so the
    // page does not jump.
    m_loadingBar->setObjectName(u"accounting-portal-loading"_s);
    m_loadingBar->setAccessibleName(u"Loading Quorvane"_s);
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(3);
    m_loadingBar->setStyleSheet(
        u"QProgressBar { border: none; background: transparent; } QProgressBar::chunk { background: #526534; }"_s);
    QSizePolicy keep = m_loadingBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_loadingBar->setSizePolicy(keep);
    viewLayout->addWidget(m_loadingBar);
    m_stack->addWidget(m_progress);
    m_stack->addWidget(m_viewBox);
    m_stack->addWidget(m_error);
    render();
}

IsolatedAccountingBrowser::~IsolatedAccountingBrowser() {
    // The page goes before its profile: the web engine misbehaves the other way round.
    delete m_view;
    m_view = nullptr;
    if (m_state.profile)
        AccountingBrowserProfile::dispose(std::move(m_state.profile));
}

// Plain http, about:blank and an https address with a user name before the host are all refused.
// It is static and uses no browser state, so the view can hold it as a plain function.
bool IsolatedAccountingBrowser::allowsNavigation(const QUrl& target) {
    return target.isValid() && !target.isEmpty() && target.scheme() == u"https"_s &&
           target.userInfo().isEmpty();
}

QString IsolatedAccountingBrowser::startFailedMessage() {
    return u"Unable to start a private accounting session. Please check that your browser runtime is installed and try again."_s;
}

QString IsolatedAccountingBrowser::loadFailedMessage() {
    return u"Unable to load Quorvane. Please try again."_s;
}

QString IsolatedAccountingBrowser::sessionFailedMessage() {
    return u"Quorvane could not open this session. Please try again."_s;
}

void IsolatedAccountingBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing of the web engine exists before the portal is first shown.
    if (m_started)
        return;
    // Qt sends a show event each time the widget reappears. The flag is set before the work starts
    // and is not reset, so hiding and showing again starts no second profile, even after a
    // failure.
    m_started = true;
    initialize();
}

// Anything may happen to the widget during the wait for the profile, so the result stays in a
// local until the browser is known to exist. After that point there is no further wait, and
// members can be used freely.
QCoro::Task<> IsolatedAccountingBrowser::initialize() {
    QPointer<IsolatedAccountingBrowser> self(this);
    const QPointer<QWidget> host(this);
    std::unique_ptr<AccountingBrowserProfile> profile;
    bool failed = false;
    try {
        profile = co_await AccountingBrowserProfile::create(host);
    } catch (...) {
        // Only noted here, because showing the error needs the browser, which is checked next.
        failed = true;
    }
    if (!self) {
        // The browser went while its profile was being made.
        co_await AccountingBrowserProfile::dispose(std::move(profile));
        co_return;
    }
    if (failed || !profile || !profile->environment()) {
        m_state.error = startFailedMessage();
        render();
        co_return;
    }
    // Stored before the view is made, so the destructor disposes of the profile even when no view
    // could be created.
    m_state.profile = std::move(profile);
    try {
        m_view = m_state.profile->plugin()->createView(*m_state.profile->environment(), &allowsNavigation,
                                                       m_viewBox);
    } catch (...) {
        m_view = nullptr;
    }
    if (!m_view) {
        m_state.error = startFailedMessage();
        render();
        co_return;
    }
    m_viewBox->layout()->addWidget(m_view);
    // Connected before the load begins, so its first event is not missed.
    connect(m_view, &plugins::WebView::loadChanged, this, &IsolatedAccountingBrowser::handleLoad);
    // `loading` starts out true, so this switches from the spinner to the view with its bar
    // already running.
    render();
    m_view->load(m_url);
}

void IsolatedAccountingBrowser::handleLoad(const plugins::WebLoad& load) {
    // The first error is final: later events from the same view change nothing.
    if (m_state.error)
        return;
    switch (load.status) {
    case plugins::WebLoad::Status::started:
        m_state.loading = true;
        break;
    case plugins::WebLoad::Status::succeeded:
    case plugins::WebLoad::Status::stopped:
        m_state.loading = false;
        break;
    case plugins::WebLoad::Status::failed:
        m_state.loading = false;
        // A failure with an HTTP status means a server answered, and gets the session message. One
        // without, such as a lost connection, gets the load message.
        if (load.httpStatus)
            m_state.error = sessionFailedMessage();
        // A navigation our own rule refused comes back as an aborted load: the page stays.
        else if (load.errorCode != plugins::abortedLoadError)
            m_state.error = loadFailedMessage();
        break;
    }
    render();
}

// The error is tested first, so it covers both a view that was never made and one that failed
// later.
void IsolatedAccountingBrowser::render() {
    if (m_state.error) {
        m_error->setMessage(*m_state.error);
        m_stack->setCurrentWidget(m_error);
    } else if (!m_view) {
        m_stack->setCurrentWidget(m_progress);
    } else {
        m_stack->setCurrentWidget(m_viewBox);
        m_loadingBar->setVisible(m_state.loading);
    }
}

} // namespace app
