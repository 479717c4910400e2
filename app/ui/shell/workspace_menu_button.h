#pragma once

#include <QAbstractButton>

namespace app {

class ElidedLabel;
class InitialsAvatar;

// The anchor of the workspace menu: in wide windows the practice's name and "DEMO PRACTICE" or
// "YOUR WORKSPACE", then the user's avatar with a status dot (tan in demo mode, else green).
class WorkspaceMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit WorkspaceMenuButton(QWidget* parent = nullptr);

    void render(bool wide, bool demo, const QString& companyName, const QString& displayName);
    QString companyName() const;
    QString caption() const;
    QColor dotColour() const { return m_dot; }
    QSize sizeHint() const override;

    static constexpr QRgb demoDot = 0xFFC79870;
    static constexpr QRgb signedInDot = 0xFF92AA6B;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QWidget* m_texts;
    ElidedLabel* m_name;
    ElidedLabel* m_caption;
    InitialsAvatar* m_avatar;
    QWidget* m_dotWidget;
    QColor m_dot;
    bool m_wide = true;
    int m_avatarSize = 36;
};

} // namespace app
