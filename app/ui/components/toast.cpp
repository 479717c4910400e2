/*
 * Shows messages one at a time in a bubble at the bottom of a window. showToast() finds or creates
 * the window's host, which queues the text; one single-shot timer both ends a message and fetches
 * the next. Host and bubble are children of the window and go with it.
 */
#include "ui/components/toast.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

class ToastBubble : public QWidget {
public:
    explicit ToastBubble(QWidget* parent)
        : QWidget(parent)
        , m_label(new QLabel(this)) {
        setObjectName(u"practice-toast"_s);
        // Clicks pass through to the content beneath the bubble.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 14, 18, 14);
        // Messages often quote the service: never read as markup.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setFont(practiceFont(13, QFont::Medium));
        m_label->setStyleSheet(u"color: white; background: transparent;"_s);
        layout->addWidget(m_label);
    }

    void setMessage(const QString& message) {
        m_label->setText(message);
        setAccessibleName(message);
    }
    QString message() const { return m_label->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(path, QColor::fromRgba(PracticeColors::ink));
    }

private:
    QLabel* m_label;
};

// One per window: shows the queued messages one after the other, floating above the content.
class ToastHost : public QObject {
public:
    explicit ToastHost(QWidget* window)
        : QObject(window)
        , m_window(window) {
        setObjectName(u"practice-toast-host"_s);
        window->installEventFilter(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { next(); });
    }

    static ToastHost* of(QWidget* window) {
        // The name is what finds the host again, so it must match the one set in the constructor;
        // otherwise a further host would be made and its toasts would overlap.
        if (auto* host = window->findChild<ToastHost*>(u"practice-toast-host"_s, Qt::FindDirectChildrenOnly))
            return host;
        return new ToastHost(window);
    }

    // A running timer means a message is up. With messages at 0 and 1000 ms, the first shows until
    // 3500 and the second until 7000; that last timeout finds the queue empty and hides the
    // bubble.
    void enqueue(const QString& message) {
        m_queue.enqueue(message);
        if (!m_timer.isActive())
            next();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void next() {
        if (m_queue.isEmpty()) {
            if (m_bubble)
                m_bubble->hide();
            return;
        }
        if (!m_bubble)
            m_bubble = new ToastBubble(m_window);
        // The text comes before place(), because the bubble's height follows from it.
        m_bubble->setMessage(m_queue.dequeue());
        place();
        m_bubble->show();
        m_bubble->raise();
        m_timer.start(toastDurationMs);
    }

    void place() {
        if (!m_bubble)
            return;
        // A window 800 wide gives 560, one of 400 gives 368 with 16 free on both sides, and below
        // 152 the floor of 120 holds. The width is fixed before adjustSize(), so the height is
        // that of the text wrapped to it.
        const int width = std::min(560, m_window->width() - 32);
        m_bubble->setFixedWidth(std::max(120, width));
        m_bubble->adjustSize();
        m_bubble->move((m_window->width() - m_bubble->width()) / 2,
                       m_window->height() - m_bubble->height() - 24);
    }

    QWidget* m_window;
    QPointer<ToastBubble> m_bubble;
    QQueue<QString> m_queue;
    QTimer m_timer;
};

} // namespace

void showToast(QWidget* context, const QString& message) {
    if (!context)
        return;
    QWidget* window = context->window();
    ToastHost::of(window)->enqueue(message);
}

} // namespace app
