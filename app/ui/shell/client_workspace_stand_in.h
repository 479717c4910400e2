#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"

class QLabel;

namespace app {

class PracticeController;

// What a client tab shows until the client's workspace is built: the client's name. It takes the
// workspace's inputs so the shell hands it exactly what the workspace will get.
class ClientWorkspaceStandIn : public QWidget {
    Q_OBJECT

public:
    ClientWorkspaceStandIn(PracticeController* controller, PracticeRecord client,
                           std::function<void(const PracticeRecord&)> onOpenClientTab, bool active,
                           bool showSections, QWidget* parent = nullptr);

    const PracticeRecord& client() const { return m_client; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setShowSections(bool show);
    bool showsSections() const { return m_showSections; }

private:
    void render();

    QPointer<PracticeController> m_controller;
    PracticeRecord m_client;
    std::function<void(const PracticeRecord&)> m_onOpenClientTab;
    bool m_active;
    bool m_showSections;
    QLabel* m_title;
};

} // namespace app
