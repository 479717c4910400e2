#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>
#include <QSize>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace app {

class CircleAction;

// The frame of every modal form: a frameless, rounded card over a dimmed window, window-modal.
// The dialog covers its context's whole window and follows it, so the area around the card is its
// own: a window-modal dialog blocks its parent's input, and a click outside must reach someone.
//
// Layout, top to bottom: a header (title, subtitle, round close button), a scrolling body and a
// footer row. Fill body() and footer() after construction; the card is as tall as its content
// needs, up to the maximum height and the window's height less the margins (28 on each side in a
// window at least 600 wide, else 12), and the body scrolls beyond that.
//
// While busy (setBusy) the dialog refuses Escape, the close button and closing the window; code may
// still finish it with done(). Open it with openDialog() and await it; never exec().
class DialogFrame : public QDialog {
    Q_OBJECT

public:
    struct Options {
        // The card's largest size; the window less its margins limits it further.
        QSize maximumSize{650, 860};
        // The card's largest height as a share of the window's height; 0 for none.
        qreal maximumHeightShare = 0;
        // A click on the dimmed area around the card rejects the dialog (not while busy).
        bool closeOnOutsideClick = false;
        // Tooltip and accessible name of the close button.
        QString closeTooltip = QStringLiteral("Close");
        // No header at all (title, subtitle and close button hidden).
        bool header = true;
        // A header without the round close button (the footer's "Cancel" closes).
        bool closeButton = true;
        // The space between card and window on each side; none: marginFor's.
        std::optional<int> margin = std::nullopt;
        // The card takes its largest height whatever its content needs; the body fills it.
        bool fillHeight = false;
    };

    // The context's window becomes the parent; without a context the dialog is only its card.
    explicit DialogFrame(QWidget* context, Options options);
    explicit DialogFrame(QWidget* context);
    ~DialogFrame() override;

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    CircleAction* closeButton() const { return m_close; }

    // The scrolling column between header and footer (spacing 16) and the footer row (spacing 12;
    // add a stretch first to align buttons to the right).
    QVBoxLayout* body() const { return m_body; }
    QHBoxLayout* footer() const { return m_footer; }
    // "Cancel" on the right of the footer (a stretch before it): outlined, rejects the dialog.
    QPushButton* addFooterCancel();
    // A button added to the footer after the others; Enter does not press it.
    QPushButton* addFooterButton(const QString& text, const QString& objectName,
                                 std::function<void()> onClick);
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* card() const { return m_card; }

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    // The margin between card and window for a window of this width.
    static int marginFor(int windowWidth) { return windowWidth >= 600 ? 28 : 12; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followWindow();
    void placeCard();

    Options m_options;
    QPointer<QWidget> m_window;
    QWidget* m_card;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    CircleAction* m_close;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_body;
    QWidget* m_footerBar;
    QHBoxLayout* m_footer;
    bool m_busy = false;
};

// Opens the dialog (window-modal) and completes once it has finished, with its result code, or
// with none when it was destroyed unfinished (its window went away). The caller deletes it:
//     QPointer<MyDialog> dialog = new MyDialog(context);
//     co_await openDialog(dialog);
//     if (dialog) { read what it holds; dialog->deleteLater(); }
QCoro::Task<std::optional<int>> openDialog(QDialog* dialog);

} // namespace app
