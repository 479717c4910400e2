#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "engine/engine_export.h"
#include "engine/messenger.h"

namespace engine {

// One window's instance of the application: the window's id and launch-argument text, its named
// channels, the plug-ins the host registered for it, and the root view the host places in its
// window. Objects the app parents to the engine live as long as the window; on destruction the
// root view goes first, then those objects, then the plug-ins the engine owns.
class ENGINE_EXPORT Engine : public QObject {
    Q_OBJECT

public:
    Engine(QString windowId, QString launchArguments, QObject* parent = nullptr);
    ~Engine() override;

    const QString& windowId() const noexcept { return m_windowId; }
    // Exactly the text the window was created with; empty for the main window.
    const QString& launchArguments() const noexcept { return m_launchArguments; }
    // The program's command-line arguments, which the host gives to the main window's engine
    // only; empty elsewhere.
    const QStringList& entrypointArguments() const noexcept { return m_entrypointArguments; }
    void setEntrypointArguments(QStringList arguments) { m_entrypointArguments = std::move(arguments); }

    Messenger& messenger() noexcept { return *m_messenger; }

    // The widget the host places in its window.
    QWidget* rootView() const noexcept { return m_rootView; }
    // The engine whose root view holds the widget (or is it); null for a widget outside any.
    static Engine* of(const QWidget* widget);
    // Shows the app's content in the root view, deleting any earlier content.
    void setContent(QWidget* content);
    QWidget* content() const noexcept { return m_content; }

    // Registers a plug-in the engine does not own (such as the process's window manager).
    template <class T> void registerPlugin(T* plugin) { putPlugin(std::type_index(typeid(T)), plugin, {}); }
    // Registers a plug-in the engine owns.
    template <class T> T* adoptPlugin(std::unique_ptr<T> plugin) {
        T* raw = plugin.get();
        putPlugin(std::type_index(typeid(T)), raw, std::shared_ptr<T>(std::move(plugin)));
        return raw;
    }
    // Registers a plug-in the engine shares with the app: the engine keeps its share until it ends.
    template <class T> T* sharePlugin(std::shared_ptr<T> plugin) {
        T* raw = plugin.get();
        putPlugin(std::type_index(typeid(T)), raw, std::move(plugin));
        return raw;
    }
    // The plug-in registered under the type, or null.
    template <class T> T* plugin() const { return static_cast<T*>(findPlugin(std::type_index(typeid(T)))); }

    // Runs the callback once the root view's next frame is drawn: on its next paint when it is
    // on screen, else, on the next turn of the event loop, once everything it shows is polished
    // and laid out off screen (so a window can be shown only when its first frame is ready).
    void afterNextFrame(std::function<void()> callback);

Q_SIGNALS:
    void frameDrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PluginEntry {
        void* plugin = nullptr;
        std::shared_ptr<void> owner;
    };

    void putPlugin(std::type_index type, void* plugin, std::shared_ptr<void> owner);
    void* findPlugin(std::type_index type) const;
    void drawFrame();

    QString m_windowId;
    QString m_launchArguments;
    QStringList m_entrypointArguments;
    std::unique_ptr<Messenger> m_messenger;
    QPointer<QWidget> m_rootView;
    QPointer<QWidget> m_content;
    std::unordered_map<std::type_index, PluginEntry> m_plugins;
    bool m_frameRequested = false;
};

} // namespace engine
