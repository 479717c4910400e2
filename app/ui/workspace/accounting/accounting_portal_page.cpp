/*
 * Fetches a client's portal link and shows one of three faces in a stack: progress, error or
 * browser. load() moves m_state from loading to loaded or failed, and render() alone turns that
 * state into widgets. Two counters keep things apart: m_loadNumber drops answers that come too
 * late, and the attempt number ties a browser to the retry it was made for. The constructor starts
 * the first load, and retry() the later ones.
 */
#include "ui/workspace/accounting/accounting_portal_page.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/workspace/accounting/isolated_accounting_browser.h"
#include "ui/workspace/accounting/portal_error.h"

using namespace Qt::StringLiterals;

namespace app {

AccountingPortalPage::AccountingPortalPage(PracticeController* controller, QString clientId,
                                           std::function<void()> onLinkLoaded, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clientId(std::move(clientId))
    , m_onLinkLoaded(std::move(onLinkLoaded))
    , m_stack(new QStackedLayout(this))
    , m_progress(new QWidget(this))
    , m_error(new PortalError({}, {}, this)) {
    setObjectName(u"accounting-portal-page"_s);
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* spinner = new ProgressSpinner(32, 3, QColor::fromRgba(PracticeColors::seed), m_progress);
    spinner->setAccessibleName(u"Opening accounting"_s);
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);
    m_stack->addWidget(m_error);
    load();
}

AccountingPortalPage::~AccountingPortalPage() {
    // A load still waiting then holds an outdated number.
    ++m_loadNumber;
}

QString AccountingPortalPage::fallbackMessage() {
    return u"Unable to open accounting. Please try again."_s;
}

void AccountingPortalPage::retry() {
    // Raised before loading, so the link that arrives gets a browser made for the new attempt.
    ++m_state.attempt;
    load();
}

QCoro::Task<> AccountingPortalPage::load() {
    // Taking a new number makes the answer of any earlier load stale.
    const int number = ++m_loadNumber;
    m_state.link = AccountingPortalPageState::Link::loading;
    m_state.url.clear();
    m_state.error.clear();
    render();

    // Everything needed across the wait is held in locals, since the page or the controller may be
    // gone when the coroutine resumes.
    QPointer<AccountingPortalPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    QUrl url;
    QString failure;
    bool failed = false;
    try {
        // A closed controller is reported as an ApiException and so takes the same path as a
        // service failure.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        url = co_await controller->accountingPortal(clientId);
    } catch (const ApiException& error) {
        failed = true;
        failure = error.message();
    } catch (...) {
        failed = true;
        failure = fallbackMessage();
    }
    // The page is gone or a newer load has taken over: the state belongs to someone else now. self
    // is tested first because m_loadNumber is a member.
    if (!self || number != m_loadNumber)
        co_return;
    if (failed) {
        m_state.link = AccountingPortalPageState::Link::failed;
        m_state.error = failure;
        render();
        co_return;
    }
    m_state.link = AccountingPortalPageState::Link::loaded;
    m_state.url = url;
    render();
    // A copy: the workspace may rebuild its sections from the callback.
    if (const std::function<void()> loaded = m_onLinkLoaded)
        loaded();
}

void AccountingPortalPage::render() {
    // The browser is keyed by the attempt: a new attempt never reuses the old browser or profile.
    const bool keepBrowser =
        m_state.link == AccountingPortalPageState::Link::loaded && m_browserAttempt == m_state.attempt;
    // Any state but loaded drops the browser, so a retry removes the old one as soon as loading
    // starts.
    if (m_browser && !keepBrowser) {
        delete m_browser;
        m_browser = nullptr;
        // Attempts count up from 0, so -1 matches none of them.
        m_browserAttempt = -1;
    }
    switch (m_state.link) {
    case AccountingPortalPageState::Link::loading:
        m_stack->setCurrentWidget(m_progress);
        break;
    case AccountingPortalPageState::Link::failed: {
        m_error->setMessage(m_state.error);
        // In demo mode there is nothing to try again.
        const bool demo = m_controller && m_controller->isDemo();
        QPointer<AccountingPortalPage> self(this);
        // An empty function hides the error's retry button or stands for no retry; otherwise the
        // guarded pointer makes a late press harmless once the page is gone.
        m_error->setOnRetry(demo ? std::function<void()>() : [self] {
            if (self)
                self->retry();
        });
        m_stack->setCurrentWidget(m_error);
        break;
    }
    case AccountingPortalPageState::Link::loaded:
        // Rendering the same attempt again keeps its browser. At first m_browserAttempt is -1 and
        // the attempt 0, so one is made; after a retry the attempt is 1 and another is made.
        if (!m_browser) {
            QPointer<AccountingPortalPage> self(this);
            m_browser = new IsolatedAccountingBrowser(
                m_state.url,
                [self] {
                    if (self)
                        self->retry();
                },
                this);
            m_browserAttempt = m_state.attempt;
            m_stack->addWidget(m_browser);
        }
        m_stack->setCurrentWidget(m_browser);
        break;
    }
}

} // namespace app
