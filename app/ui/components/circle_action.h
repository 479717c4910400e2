#pragma once

#include <functional>

#include <QAbstractButton>

#include "ui/components/practice_icons.h"

namespace app {

// A round icon button with a tooltip. Without a press action it is disabled.
class CircleAction : public QAbstractButton {
    Q_OBJECT

public:
    CircleAction(PracticeIcon icon, const QString& tooltip, std::function<void()> onPressed = {},
                 bool filled = false, bool onDark = false, int size = 42, QWidget* parent = nullptr);

    void setAction(std::function<void()> onPressed);
    void setIconKind(PracticeIcon icon);
    // Filled reads as chosen (a toggle that is on).
    void setFilled(bool filled);
    bool isFilled() const { return m_filled; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PracticeIcon m_icon;
    std::function<void()> m_action;
    bool m_filled;
    bool m_onDark;
    int m_size;
};

} // namespace app
