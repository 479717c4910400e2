#include "engine/engine.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace engine {

namespace {
// The root view's link back to its engine.
constexpr char engineProperty[] = "engine::Engine";
} // namespace

Engine::Engine(QString windowId, QString launchArguments, QObject* parent)
    : QObject(parent)
    , m_windowId(std::move(windowId))
    , m_launchArguments(std::move(launchArguments))
    , m_messenger(std::make_unique<Messenger>()) {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    root->installEventFilter(this);
    // The engine deletes its root view first, so the link never outlives it.
    root->setProperty(engineProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    m_rootView = root;
}

Engine* Engine::of(const QWidget* widget) {
    const auto linked = [](const QWidget* w) -> Engine* {
        const QVariant link = w->property(engineProperty);
        return link.isValid() ? qobject_cast<Engine*>(link.value<QObject*>()) : nullptr;
    };
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (Engine* engine = linked(w))
            return engine;
        // A dialog's parent is the window that holds the root view, not the root view itself.
        if (w->isWindow()) {
            for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (Engine* engine = linked(child))
                    return engine;
            }
        }
    }
    return nullptr;
}

Engine::~Engine() {
    // Widgets first: they may refer to the app's controllers, which may use plug-ins.
    delete m_rootView.data();
    while (!children().isEmpty())
        delete children().constFirst();
    m_messenger.reset();
    m_plugins.clear();
}

void Engine::setContent(QWidget* content) {
    if (!m_rootView || content == m_content)
        return;
    delete m_content.data();
    m_content = content;
    if (content)
        m_rootView->layout()->addWidget(content);
}

void Engine::putPlugin(std::type_index type, void* plugin, std::shared_ptr<void> owner) {
    m_plugins[type] = PluginEntry{plugin, std::move(owner)};
}

void* Engine::findPlugin(std::type_index type) const {
    const auto it = m_plugins.find(type);
    return it == m_plugins.end() ? nullptr : it->second.plugin;
}

void Engine::afterNextFrame(std::function<void()> callback) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &Engine::frameDrawn, this, [connection, callback = std::move(callback)] {
        disconnect(*connection);
        callback();
    });
    if (m_frameRequested)
        return;
    m_frameRequested = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rootView && m_rootView->isVisible())
            m_rootView->update();
        else
            drawFrame();
    });
}

void Engine::drawFrame() {
    // Off screen: polish and lay out everything the window will show first, so that showing it
    // paints at once. Painting into an image here would only be thrown away: the window's own
    // first paint is what a person sees.
    if (m_rootView) {
        QWidget* window = m_rootView->window();
        window->ensurePolished();
        // What showing would do first.
        if (!window->testAttribute(Qt::WA_Resized))
            window->adjustSize();
        if (window->layout())
            window->layout()->activate();
        m_rootView->layout()->activate();
    }
    m_frameRequested = false;
    Q_EMIT frameDrawn();
}

bool Engine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_rootView && event->type() == QEvent::Paint && m_frameRequested &&
        m_rootView->isVisible()) {
        // Announce after this paint has finished.
        QTimer::singleShot(0, this, [this] {
            if (!m_frameRequested)
                return;
            m_frameRequested = false;
            Q_EMIT frameDrawn();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace engine
