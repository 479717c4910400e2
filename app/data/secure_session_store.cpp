/*
 * Turns the saved sessions into one JSON text and back, and moves that text in and out of secure
 * storage. encode and decode must agree on the shape: a root map with a sessions list and an
 * activeKey that is text or null. A change to one that the other does not follow makes read
 * discard what write stored.
 */
#include "data/secure_session_store.h"

#include <QCborArray>
#include <QCborMap>

#include "core/api_exception.h"
#include "core/json_text.h"
#include "plugins/secure_storage.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// All or nothing: a single session that does not read rejects the whole text. A missing activeKey
// is refused too, since it is undefined and not null.
std::optional<StoredSessions> decode(const QString& text) {
    QCborValue value;
    try {
        value = json_text::parse(text);
    } catch (...) {
        return std::nullopt;
    }
    if (!value.isMap())
        return std::nullopt;
    const QCborMap root = value.toMap();
    const QCborValue list = root.value(u"sessions"_s);
    const QCborValue active = root.value(u"activeKey"_s);
    if (!list.isArray() || !(active.isString() || active.isNull()))
        return std::nullopt;
    StoredSessions stored;
    for (const QCborValue& item : list.toArray()) {
        if (!item.isMap())
            return std::nullopt;
        try {
            stored.sessions.append(PracticeSession::fromJson(item.toMap()));
        } catch (const FormatError&) {
            return std::nullopt;
        }
    }
    if (active.isString())
        stored.activeKey = active.toString();
    return stored;
}

} // namespace

SecureSessionStore::SecureSessionStore(plugins::SecureStorage& storage)
    : m_storage(storage) {}

QString SecureSessionStore::entryKey() {
    return u"quennifold.practice.sessions.v1"_s;
}

QString SecureSessionStore::encode(const StoredSessions& sessions) {
    QCborArray list;
    for (const PracticeSession& session : sessions.sessions)
        list.append(session.toJson());
    QCborMap root;
    root.insert(u"sessions"_s, list);
    // Null is written out instead of leaving the member away, because decode refuses a root
    // without it.
    root.insert(u"activeKey"_s,
                sessions.activeKey ? QCborValue(*sessions.activeKey) : QCborValue(QCborValue::Null));
    return json_text::writeText(root);
}

QCoro::Task<StoredSessions> SecureSessionStore::read() {
    // The store may go with its controller while the read waits; the storage outlives it.
    plugins::SecureStorage* const storage = &m_storage;
    // Nothing after this await touches a member: entryKey is static and decode is a free function.
    const std::optional<QString> text = co_await storage->read(entryKey());
    if (!text)
        co_return StoredSessions{};
    std::optional<StoredSessions> stored = decode(*text);
    if (!stored) {
        // Discarded whole: a partly readable value is never half kept.
        co_await storage->remove(entryKey());
        co_return StoredSessions{};
    }
    co_return *stored;
}

QCoro::Task<> SecureSessionStore::write(StoredSessions sessions) {
    // With no sessions left, a remaining activeKey is dropped along with the entry.
    if (sessions.sessions.isEmpty()) {
        co_await m_storage.remove(entryKey());
        co_return;
    }
    co_await m_storage.write(entryKey(), encode(sessions));
}

} // namespace app
