#pragma once

#include <functional>

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "ui/components/practice_icons.h"

namespace app {

// One destination of the bottom bar: its icon over its label, a pale pill behind the icon while
// it is the selected one.
class BottomBarItem : public QAbstractButton {
    Q_OBJECT

public:
    BottomBarItem(PracticeIcon icon, const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {64, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PracticeIcon m_icon;
};

// The narrow windows' bottom bar: "Overview", "Clients", "Work", "Tasks" and "More".
class ShellBottomBar : public QWidget {
    Q_OBJECT

public:
    // Called with the chosen position, 0 to 4.
    explicit ShellBottomBar(std::function<void(int)> onChosen, QWidget* parent = nullptr);

    void setSelected(int index);
    int selected() const { return m_selected; }
    QList<BottomBarItem*> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<BottomBarItem*> m_items;
    int m_selected = 0;
};

} // namespace app
