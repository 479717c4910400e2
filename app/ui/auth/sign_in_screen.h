#pragma once

#include <QPointer>

#include "ui/components/practice_backdrop.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace app {

class AuthController;
class SignInForm;
class WelcomeArtwork;

// The full sign-in page: the sign-in column and, on wide pages, the welcome artwork.
class SignInScreen : public PracticeBackdrop {
    Q_OBJECT

public:
    explicit SignInScreen(AuthController* auth, QWidget* parent = nullptr);

    // Wide from 1100 by 760 logical pixels.
    bool isWide() const { return m_wide; }
    SignInForm* form() const { return m_form; }
    WelcomeArtwork* artwork() const { return m_artwork; }
    QScrollArea* column() const { return m_scroll; }
    int outerMargin() const;

    static bool wideFor(const QSize& size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool wide);

    QHBoxLayout* m_row;
    QScrollArea* m_scroll;
    QVBoxLayout* m_columnLayout;
    QWidget* m_formBox;
    QHBoxLayout* m_formRow;
    SignInForm* m_form;
    QWidget* m_brand;
    QWidget* m_footer;
    WelcomeArtwork* m_artwork;
    bool m_wide = false;
    bool m_arranged = false;
};

} // namespace app
