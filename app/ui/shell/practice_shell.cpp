#include "ui/shell/practice_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/auth_controller.h"
#include "ui/components/brand.h"
#include "ui/components/practice_backdrop.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

PracticeShell::PracticeShell(AuthController* auth, QString key, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_key(std::move(key)) {
    setObjectName(u"practice-shell"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(30, 22, 30, 22);
    column->setSpacing(16);
    auto* top = new QHBoxLayout;
    top->addWidget(new Brand(false, page));
    top->addStretch(1);
    auto* signOut = new QPushButton(u"Sign out"_s, page);
    signOut->setObjectName(u"shell-sign-out"_s);
    signOut->setProperty("variant", u"outlined"_s);
    connect(signOut, &QPushButton::clicked, this, [this] {
        if (m_auth)
            m_auth->signOut();
    });
    top->addWidget(signOut);
    column->addLayout(top);
    column->addStretch(1);
    m_greeting = new QLabel(page);
    m_greeting->setObjectName(u"shell-greeting"_s);
    m_greeting->setFont(practiceFont(28, QFont::Medium));
    m_greeting->setAlignment(Qt::AlignCenter);
    column->addWidget(m_greeting);
    column->addStretch(2);
    outer->addWidget(new PracticeBackdrop(page, this));
    if (m_auth)
        connect(m_auth, &AuthController::changed, this, &PracticeShell::render);
    render();
}

PracticeShell::~PracticeShell() = default;

QString PracticeShell::demoKey() {
    return u"demo"_s;
}

void PracticeShell::render() {
    if (!m_auth)
        return;
    if (m_auth->isDemo())
        m_greeting->setText(u"Demo practice"_s);
    else if (const auto& session = m_auth->session())
        m_greeting->setText(u"Hello, "_s + session->greetingName() + u" · "_s + session->company());
}

} // namespace app
