#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "state/auth_controller.h"

namespace app {

class PracticeShell;

// The application root of the main window: the splash while saved sessions are restored, then
// the sign-in screen or the shell of the active identity.
class Tessaline : public QWidget {
    Q_OBJECT

public:
    explicit Tessaline(AuthController* auth, QWidget* parent = nullptr);

    static QString title();

    // What the home shows now: the splash, the sign-in screen or a shell.
    QWidget* home() const { return m_home; }
    PracticeShell* shell() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void setHome(QWidget* home);
    void themeWindow();
    void applyStyleSheet();
    void readSessionsOnceShown();
    void keepBrandWord();

    QPointer<AuthController> m_auth;
    QPointer<QWidget> m_home;
    bool m_initializeStarted = false;
    // The window's style sheet waits for the splash's first paint.
    bool m_styleSheetLater = false;
    // The brand's word as the last start kept it, shown by the first splash.
    QImage m_keptWord;
};

} // namespace app
