#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QPropertyAnimation;
class QVBoxLayout;

namespace app {

// A sheet inside its window: a scrim over everything, a panel holding the content (a bottom
// sheet, a side panel at the right edge or a centred dialog), focus kept inside the panel while it
// is open, Escape and, when allowed, a click on the scrim or a drag down to close. It never blocks
// other windows. Deletes itself once closed.
class OverlaySheet : public QWidget {
    Q_OBJECT

public:
    enum class Placement { bottom, side, centre };

    struct Options {
        Placement placement = Placement::bottom;
        // A click on the scrim (and, for bottom sheets, a drag down on the handle) closes it.
        bool dismissible = true;
        bool closeOnEscape = true;
        // Bottom sheets: share of the window's height; 0 fits the content.
        qreal heightShare = 0;
        bool dragHandle = false;
        // Side panels: width, and distance from the window's edges.
        int sideWidth = 430;
        int sideMargin = 16;
        // Centred dialogs: the largest size and the least distance from the window's edges.
        QSize maximumSize = QSize(640, 640);
        int edgeMargin = 20;
        // What assistive tools read for the panel.
        QString accessibleName;
    };

    // Built over the context's window; the sheet takes ownership of the content.
    OverlaySheet(QWidget* context, QWidget* content, Options options);
    // A sheet deleted with its window still reports closed(), so nothing waits on it for ever.
    ~OverlaySheet() override;

    QWidget* panel() const { return m_panel; }
    QWidget* content() const { return m_content; }
    const Options& options() const { return m_options; }

    // Shows the sheet, slides the panel in and moves the focus into it.
    void open();
    // Hides the sheet at once, gives the focus back, emits closed() and deletes the sheet later.
    void close();
    bool isClosed() const { return m_closed; }

    // The sheets open in the window, the topmost last.
    static QList<OverlaySheet*> openSheets(const QWidget* window);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect panelGeometry() const;
    void place();
    void focusFirst();

    Options m_options;
    QWidget* m_panel;
    QWidget* m_content;
    QWidget* m_handle = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QPointer<QWidget> m_previousFocus;
    bool m_closed = false;
    int m_dragStartY = -1;
};

// Opens the sheet and completes once it has closed.
QCoro::Task<> showOverlaySheet(OverlaySheet* sheet);

} // namespace app
