#pragma once

#include <functional>

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "ui/shell/workspace_page.h"

class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace app {

class Brand;
class CircleAction;
class InitialsAvatar;

// One page of the rail: a 44 square with the icon, or with labels the full width with the label.
class RailItem : public QAbstractButton {
    Q_OBJECT

public:
    RailItem(WorkspacePage page, QWidget* parent = nullptr);

    WorkspacePage page() const { return m_page; }
    void setCurrent(bool current);
    bool isCurrent() const { return isChecked(); }
    void setShowsLabel(bool label);
    bool showsLabel() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspacePage m_page;
    bool m_label = false;
};

// The side rail of wide windows: brand, the labels toggle, one item per page but settings, and at
// the bottom the account button and the user's avatar. 80 wide, or 195 with labels.
class SideRail : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int railWidth READ railWidth WRITE setRailWidth)

public:
    struct Actions {
        std::function<void(WorkspacePage)> navigate;
        std::function<void()> toggleLabels;
    };

    explicit SideRail(Actions actions, QWidget* parent = nullptr);

    // Brings the rail up to date; the width change is animated.
    void render(WorkspacePage current, bool labels, const QString& displayName);
    int targetWidth() const { return m_target; }
    bool labels() const { return m_labels; }
    QList<RailItem*> items() const { return m_items; }
    RailItem* item(WorkspacePage page) const;
    CircleAction* accountButton() const { return m_account; }
    // The gap above the first page item: 46 on a rail at least 720 high, else 20.
    int gap() const { return m_gapSize; }

    static constexpr int narrowWidth = 80;
    static constexpr int labelledWidth = 195;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int railWidth() const { return width(); }
    void setRailWidth(int width);
    void arrangeItems();

    Actions m_actions;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_layout;
    Brand* m_brand;
    CircleAction* m_toggle;
    QWidget* m_gap;
    QList<RailItem*> m_items;
    CircleAction* m_account;
    QAbstractButton* m_avatarButton;
    InitialsAvatar* m_avatar;
    QPropertyAnimation* m_animation;
    int m_target = narrowWidth;
    int m_gapSize = 20;
    bool m_labels = false;
};

} // namespace app
