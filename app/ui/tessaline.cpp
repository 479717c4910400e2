#include "ui/tessaline.h"

#include <utility>

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "state/auth_controller.h"
#include "ui/auth/sign_in_screen.h"
#include "ui/components/brand.h"
#include "ui/components/kept_brand_word.h"
#include "ui/components/practice_backdrop.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/shell/practice_shell.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

bool isSplash(const QWidget* home) {
    return home && home->objectName() == u"splash"_s;
}

QWidget* buildSplash(const QImage& keptWord) {
    auto* centre = new QWidget;
    auto* column = new QVBoxLayout(centre);
    column->addStretch(1);
    auto* brand = new Brand(false, centre);
    if (!keptWord.isNull())
        brand->setWordImage(keptWord);
    column->addWidget(brand, 0, Qt::AlignHCenter);
    column->addSpacing(28);
    column->addWidget(new ProgressSpinner(20, 2, QColor::fromRgba(PracticeColors::seed), centre), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    auto* splash = new PracticeBackdrop(centre);
    splash->setObjectName(u"splash"_s);
    return splash;
}

} // namespace

Tessaline::Tessaline(AuthController* auth, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth) {
    setObjectName(u"practice-root"_s);
    setWindowTitle(title());
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Made inside its window, the theme goes there at once: the splash is styled once, not
    // styled here and again when the root moves into the window.
    m_styleSheetLater = window() != this;
    if (window() != this)
        themeWindow();
    else
        applyPracticeTheme(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(auth, &AuthController::changed, this, &Tessaline::render);
    render();
}

bool Tessaline::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        themeWindow();
    return QWidget::event(event);
}

void Tessaline::themeWindow() {
    // The theme goes on the top-level window, so the dialogs opened over it (windows of their own,
    // children of that window) get it as well.
    QWidget* top = window();
    if (top == this)
        return;
    // The splash paints itself, so the style sheet (parsing it, polishing by it) waits until the
    // splash is on screen or another home comes.
    const bool later = m_styleSheetLater && (!m_home || isSplash(m_home));
    applyPracticeTheme(top, later ? StyleSheetTiming::later : StyleSheetTiming::now);
    if (!later)
        m_styleSheetLater = false;
    setStyleSheet(QString());
}

void Tessaline::applyStyleSheet() {
    if (!m_styleSheetLater)
        return;
    m_styleSheetLater = false;
    if (QWidget* top = window(); top != this)
        applyPracticeStyleSheet(top);
}

QString Tessaline::title() {
    return u"Practice · Quennifold"_s;
}

void Tessaline::showEvent(QShowEvent* event) {
    if (window() != this)
        window()->setWindowTitle(title());
    QWidget::showEvent(event);
}

bool Tessaline::eventFilter(QObject* watched, QEvent* event) {
    // The splash paints every pixel it covers, so the root itself may not paint at all.
    if (watched == m_home && event->type() == QEvent::Paint)
        readSessionsOnceShown();
    return QWidget::eventFilter(watched, event);
}

void Tessaline::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    readSessionsOnceShown();
}

void Tessaline::readSessionsOnceShown() {
    // Saved sessions are read once the splash is on screen: the secure store's first use (its
    // library, the session bus) would otherwise come before the first frame.
    if (m_initializeStarted || !isVisible())
        return;
    m_initializeStarted = true;
    QTimer::singleShot(0, this, [this] {
        applyStyleSheet();
        // The root may be gone once the read of saved sessions has started.
        const QPointer<Tessaline> self(this);
        if (m_auth && m_auth->initializing())
            m_auth->initialize();
        if (self)
            keepBrandWord();
    });
}

void Tessaline::keepBrandWord() {
    // With the first frame on screen the fonts may load: the word as its font draws it now is kept
    // for the next start when the kept one differs (a font installed or removed, another ratio), and
    // a splash still showing the kept one draws it with the font.
    const qreal ratio = devicePixelRatioF();
    const QImage kept = std::exchange(m_keptWord, QImage());
    if (!KeptBrandWord::keeps(ratio))
        return;
    const QImage drawn = Brand::wordImage(ratio);
    if (drawn == kept)
        return;
    // Unwritable, the next start draws the word with its font, as without a kept one.
    (void)KeptBrandWord().store(drawn);
    auto* brand = isSplash(m_home) ? m_home->findChild<Brand*>() : nullptr;
    if (brand && !brand->wordImageShown().isNull())
        brand->setWordImage(QImage());
}

PracticeShell* Tessaline::shell() const {
    return qobject_cast<PracticeShell*>(m_home.data());
}

void Tessaline::setHome(QWidget* home) {
    if (m_home) {
        // The previous home goes entirely: a new shell starts from fresh state.
        if (PracticeShell* previous = shell())
            previous->dispose();
        m_home->hide();
        m_home->deleteLater();
        m_home->setParent(nullptr);
    }
    m_home = home;
    if (!isSplash(home))
        applyStyleSheet();
    layout()->addWidget(home);
    home->show();
}

void Tessaline::render() {
    if (!m_auth)
        return;
    if (m_auth->initializing()) {
        if (!isSplash(m_home)) {
            // Before the first frame only: later the fonts are loaded anyway.
            if (!m_initializeStarted)
                m_keptWord = KeptBrandWord().load(devicePixelRatioF());
            QWidget* splash = buildSplash(m_keptWord);
            splash->installEventFilter(this);
            setHome(splash);
        }
        return;
    }
    QString key;
    if (m_auth->isDemo())
        key = PracticeShell::demoKey();
    else if (m_auth->session())
        key = m_auth->session()->key();
    if (!key.isNull()) {
        if (PracticeShell* current = shell(); current && current->key() == key)
            return;
        setHome(new PracticeShell(m_auth, key));
        return;
    }
    if (!qobject_cast<SignInScreen*>(m_home.data()))
        setHome(new SignInScreen(m_auth));
}

} // namespace app
