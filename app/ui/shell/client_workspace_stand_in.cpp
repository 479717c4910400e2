/*
 * Shows a client's name and keeps it up to date whenever the controller reports a change. The
 * active and section flags are stored for their getters and change nothing on screen.
 */
#include "ui/shell/client_workspace_stand_in.h"

#include <QLabel>
#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

ClientWorkspaceStandIn::ClientWorkspaceStandIn(PracticeController* controller, PracticeRecord client,
                                               std::function<void(const PracticeRecord&)> onOpenClientTab,
                                               bool active, bool showSections, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_client(std::move(client))
    , m_onOpenClientTab(std::move(onOpenClientTab))
    , m_active(active)
    , m_showSections(showSections)
    , m_title(new QLabel(this)) {
    setObjectName(u"client-workspace-"_s + m_client.id());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    // Plain text keeps a name that contains markup characters from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont font = practiceFont(30, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.2);
    m_title->setFont(font);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addStretch(1);
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &ClientWorkspaceStandIn::render);
    render();
}

void ClientWorkspaceStandIn::setActive(bool active) {
    m_active = active;
}

void ClientWorkspaceStandIn::setShowSections(bool show) {
    m_showSections = show;
}

// Looks the client up by id so that a rename shows. If the controller is gone or doesn't find the
// record, the one given at construction is used; client() returns that one in either case.
void ClientWorkspaceStandIn::render() {
    std::optional<PracticeRecord> current;
    if (m_controller)
        current = m_controller->find(RecordKind::client, m_client.id());
    m_title->setText((current ? *current : m_client).title());
}

} // namespace app
