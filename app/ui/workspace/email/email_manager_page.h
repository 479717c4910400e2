#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/practice/practice_record.h"

namespace app {

class PracticeController;

// The mailbox page: the practice's mailbox, or one client's mail. Active while it is on screen,
// which gates its automatic refresh; a message id opens that message at start.
class EmailManagerPage : public QWidget {
    Q_OBJECT

public:
    EmailManagerPage(PracticeController* controller, std::optional<PracticeRecord> client = std::nullopt,
                     bool active = true, std::optional<QString> messageId = std::nullopt,
                     QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }

private:
    QPointer<PracticeController> m_controller;
    std::optional<PracticeRecord> m_client;
    bool m_active;
};

} // namespace app
