#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

#include "state/auth_controller.h"

namespace app {

// The signed-in frame of the main window. One shell lives for exactly one identity: the root
// builds a new one whenever the key ("demo", or the session key) changes.
class PracticeShell : public QWidget {
    Q_OBJECT

public:
    PracticeShell(AuthController* auth, QString key, QWidget* parent = nullptr);
    ~PracticeShell() override;

    AuthController* auth() const { return m_auth; }
    // "demo" in demo mode, else the session key it was built for.
    const QString& key() const { return m_key; }

    static QString demoKey();

private:
    void render();

    QPointer<AuthController> m_auth;
    QString m_key;
    QLabel* m_greeting;
};

} // namespace app
