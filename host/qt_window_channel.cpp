/*
 * Answers the client window channel for Qt windows. The installed handler starts answer() for a
 * call, which finds the top-level widget, turns the Qt call into the portable ClientWindowCall and
 * lets handleClientWindowCall act through QtNativeWindowOps. Failures leave answer() as
 * exceptions, success as a null value. Closing is put off through DeferredClose, because the reply
 * is sent only after answer() has finished.
 */
#include "host/qt_window_channel.h"

#include <limits>

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/platform_error.h"
#include "host/core/text_conversion.h"

using namespace Qt::StringLiterals;

namespace host {
namespace {

// Closes the window after the reply: a reply travels through queued calls at normal priority,
// so the close waits one turn and then goes behind them at low priority.
class DeferredClose final : public QObject {
public:
    static void post(QWidget* window) {
        // The window is the parent, so if it is destroyed first the closer goes too, and its
        // pending timer call and event are dropped with it.
        auto* closer = new DeferredClose(window);
        QTimer::singleShot(0, closer, [closer] {
            QCoreApplication::postEvent(closer, new QEvent(QEvent::User), Qt::LowEventPriority);
        });
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        QWidget* window = qobject_cast<QWidget*>(parent());
        // Scheduled before close(), so nothing of this object is needed once the window has
        // closed.
        deleteLater();
        if (window)
            window->close();
        return true;
    }

private:
    explicit DeferredClose(QWidget* window)
        : QObject(window) {}
};

// Zero when the point is inside the rectangle. Squares keep the order of distances without a root:
// a point 10 pixels right of the last column and level with the rectangle gives 100.
qint64 squaredDistance(const QRect& rect, const QPoint& point) {
    const qint64 dx = point.x() < rect.left() ? rect.left() - point.x() : qMax(0, point.x() - rect.right());
    const qint64 dy = point.y() < rect.top() ? rect.top() - point.y() : qMax(0, point.y() - rect.bottom());
    return dx * dx + dy * dy;
}

QScreen* nearestScreen(const QWidget& window) {
    const QPoint centre = window.frameGeometry().center();
    QScreen* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        const qint64 distance = squaredDistance(screen->geometry(), centre);
        // The strict comparison keeps the first screen of several equally near. nearest stays null
        // only when the list is empty, and the window's own screen is used then.
        if (distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    return nearest ? nearest : window.screen();
}

// Both parameters are taken by value so that the coroutine holds its own copies. The QPointer
// turns null when the view is destroyed, which becomes the window_not_found error.
QCoro::Task<QCborValue> answer(QPointer<QWidget> view, engine::MethodCall call) {
    QWidget* window = view ? view->window() : nullptr;
    if (!window)
        throw engine::PlatformError(u"window_not_found"_s, u"The engine's window is gone."_s);
    ClientWindowCall portable{call.method.toStdString(), std::nullopt};
    // An argument of another type counts as no text, so setTitle then changes nothing and still
    // succeeds.
    if (call.arguments.isString())
        portable.textArgument = call.arguments.toString().toStdString();
    QtNativeWindowOps ops(window);
    ChannelReply reply = ChannelReply::notImplemented;
    // Capturing a local by reference works because the handler replies before it returns. The
    // reply is just noted here, even for "close", so postClose must not close the window at once.
    handleClientWindowCall(ops, portable, [&reply](ChannelReply r) { reply = r; });
    if (reply == ChannelReply::notImplemented)
        throw engine::NotImplemented(call.method);
    co_return QCborValue(QCborValue::Null);
}

} // namespace

QtNativeWindowOps::QtNativeWindowOps(QWidget* window)
    : m_window(window) {}

void QtNativeWindowOps::setTitle(std::string_view utf8Title) {
    // Invalid UTF-8 does not fail the call: it shows as U+FFFD in the title.
    if (m_window)
        m_window->setWindowTitle(QString::fromStdU16String(utf8ToWide(utf8Title)));
}

Rect QtNativeWindowOps::workArea() {
    QScreen* screen = m_window ? nearestScreen(*m_window) : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // The available geometry leaves out space taken by panels and docks, so a configured window is
    // centred clear of them.
    const QRect area = screen->availableGeometry();
    return Rect{area.x(), area.y(), area.width(), area.height()};
}

unsigned QtNativeWindowOps::dpi() {
    // configureRect therefore multiplies by 96 / 96 and keeps 1100 by 800 unless the work area is
    // smaller.
    return baseDpi;
}

void QtNativeWindowOps::setBounds(Rect bounds) {
    if (!m_window)
        return;
    m_window->resize(bounds.width, bounds.height);
    m_window->move(bounds.x, bounds.y);
}

bool QtNativeWindowOps::isMaximized() {
    return m_window && m_window->isMaximized();
}

bool QtNativeWindowOps::isMinimized() {
    return m_window && m_window->isMinimized();
}

void QtNativeWindowOps::restore() {
    if (m_window)
        m_window->showNormal();
}

void QtNativeWindowOps::maximize() {
    if (m_window)
        m_window->showMaximized();
}

void QtNativeWindowOps::show() {
    if (m_window)
        m_window->show();
}

void QtNativeWindowOps::bringToForeground() {
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void QtNativeWindowOps::postClose() {
    if (m_window)
        DeferredClose::post(m_window);
}

void installClientWindowChannel(engine::Engine& engine) {
    // Held weakly, so the handler may outlive the view.
    QPointer<QWidget> view = engine.rootView();
    engine::MethodChannel(engine, QString::fromUtf8(clientWindowChannelName.data(),
                                                    static_cast<qsizetype>(clientWindowChannelName.size())))
        .setMethodCallHandler([view](engine::MethodCall call) { return answer(view, std::move(call)); });
}

} // namespace host
