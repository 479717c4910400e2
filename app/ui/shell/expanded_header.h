#pragma once

#include <functional>

#include <QWidget>

class QPushButton;

namespace app {

class CircleAction;
class ElidedLabel;

// The header of a client expanded over the whole window: its title, the section bar toggle and
// "Return to tabs".
class ExpandedHeader : public QWidget {
    Q_OBJECT

public:
    ExpandedHeader(std::function<void()> onToggleTabBar, std::function<void()> onReturn,
                   QWidget* parent = nullptr);

    void render(const QString& title, bool tabBarVisible);
    QString title() const;
    CircleAction* toggle() const { return m_toggle; }
    QPushButton* returnButton() const { return m_return; }

private:
    ElidedLabel* m_title;
    CircleAction* m_toggle;
    QPushButton* m_return;
};

} // namespace app
