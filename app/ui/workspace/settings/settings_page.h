/*
 * Declares a page widget that holds four cards in a grid and can report what it shows. The text
 * accessors return plain strings and the widget accessors return pointers, so a caller can read
 * the page's state without searching the widget tree. The column state is kept apart from the
 * content: arrange() and resizeEvent() belong to the first, render() and renderWorkspaces() to the
 * second.
 */
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace app {

// Only pointers to these types appear below, so the header needs no includes for them; code that
// calls into them does.
class AuthController;
class InitialsAvatar;
class InlineNotice;
class PracticeController;
class StatusBadge;
class SurfaceCard;

// The Settings page: the account, the connected practice, the saved workspaces and shortcuts.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(PracticeController* controller, AuthController* auth, QWidget* parent = nullptr);

    static constexpr int twoColumnsFrom = 900;
    // A grey label on the left and its value on the right.
    static QWidget* settingRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    void render();

    bool twoColumns() const { return m_twoColumns; }
    // The account card's rows as "label: value".
    QStringList accountRows() const;
    QString accountName() const;
    QString accountLine() const;
    QString badge() const;
    QString practiceLine() const;
    QString practiceSentence() const;
    QStringList counters() const;
    QString syncLine() const;
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* signOutButton() const { return m_signOut; }
    InlineNotice* notice() const { return m_notice; }
    QLabel* noWorkspaces() const { return m_noWorkspaces; }
    // The saved sessions' rows, in order.
    QList<QWidget*> workspaceRows() const { return m_workspaceRows; }
    SurfaceCard* accountCard() const { return m_account; }
    SurfaceCard* practiceCard() const { return m_practice; }
    SurfaceCard* workspacesCard() const { return m_workspaces; }
    SurfaceCard* shortcutsCard() const { return m_shortcuts; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void renderWorkspaces();

    // A QPointer turns null when its object is destroyed, so test both controllers before use.
    QPointer<PracticeController> m_controller;
    QPointer<AuthController> m_auth;
    // The raw pointers have no initial value, so the constructor must set them before anything
    // reads them.
    QScrollArea* m_scroll;
    QGridLayout* m_grid;
    bool m_twoColumns = false;
    // Needed beside m_twoColumns, whose false cannot tell one column from not yet arranged.
    bool m_arranged = false;
    SurfaceCard* m_account;
    SurfaceCard* m_practice;
    SurfaceCard* m_workspaces;
    SurfaceCard* m_shortcuts;
    InitialsAvatar* m_avatar;
    QLabel* m_name;
    QLabel* m_username;
    QVBoxLayout* m_accountRows;
    InlineNotice* m_notice;
    QPushButton* m_signOut;
    StatusBadge* m_badge;
    QLabel* m_host;
    QLabel* m_sentence;
    QList<QLabel*> m_counts;
    QLabel* m_sync;
    QPushButton* m_refresh;
    QLabel* m_noWorkspaces;
    QVBoxLayout* m_workspaceList;
    QList<QWidget*> m_workspaceRows;
    QString m_workspacesShape;
};

} // namespace app
