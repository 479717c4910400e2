#pragma once

#include <functional>

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "ui/shell/workspace_page.h"

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace app {

class Brand;
class CircleAction;
class ProgressSpinner;
class WorkspaceMenuButton;

// The wide top bar's search box: a search icon, "Quick search" and the key that opens it.
class QuickSearchBox : public QAbstractButton {
    Q_OBJECT

public:
    explicit QuickSearchBox(QWidget* parent = nullptr);

    static QString hint() { return QStringLiteral("Quick search"); }
    static QString keyHint() { return QStringLiteral("Ctrl K"); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The bar above the content. Wide: page pills, search, refresh and the workspace menu; narrow:
// the brand, the round search button and the workspace menu.
class ShellTopBar : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(WorkspacePage)> navigate;
        std::function<void()> search;
        std::function<void()> refresh;
    };
    struct State {
        bool wide = true;
        // From a window width of 1440: the search box instead of the round button.
        bool searchBox = false;
        WorkspacePage current = WorkspacePage::overview;
        bool refreshing = false;
    };

    ShellTopBar(Actions actions, WorkspaceMenuButton* menu, QWidget* parent = nullptr);

    void render(const State& state);

    QList<QPushButton*> pills() const { return m_pills; }
    QuickSearchBox* searchBox() const { return m_searchBox; }
    CircleAction* searchButton() const;
    CircleAction* refreshButton() const { return m_refresh; }
    ProgressSpinner* spinner() const { return m_spinner; }
    WorkspaceMenuButton* menuButton() const { return m_menu; }

private:
    Actions m_actions;
    QHBoxLayout* m_layout;
    QScrollArea* m_pillRow;
    QList<QPushButton*> m_pills;
    QuickSearchBox* m_searchBox;
    CircleAction* m_wideSearch;
    CircleAction* m_narrowSearch;
    CircleAction* m_refresh;
    ProgressSpinner* m_spinner;
    Brand* m_brand;
    QWidget* m_stretch;
    WorkspaceMenuButton* m_menu;
    bool m_wide = true;
};

} // namespace app
