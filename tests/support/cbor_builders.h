#pragma once

#include <initializer_list>
#include <utility>

#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QStringList>

namespace testing {

// A map with its entries in the order written, as the service would send them.
inline QCborMap map(std::initializer_list<std::pair<QString, QCborValue>> entries) {
    QCborMap result;
    for (const auto& [key, value] : entries)
        result.insert(key, value);
    return result;
}

// The keys of a body in the order they are written.
inline QStringList keysOf(const QCborMap& body) {
    QStringList keys;
    for (const QCborValue& key : body.keys())
        keys.append(key.toString());
    return keys;
}

} // namespace testing
