#pragma once

#include <optional>
#include <utility>

#include <QCborValue>
#include <QList>
#include <QString>

namespace app {

// Response headers in arrival order: lower-case name -> value, repeated names joined by ",".
using ResponseHeaders = QList<std::pair<QString, QString>>;

struct ApiResponse {
    // Undefined for an empty answer; otherwise the JSON value, the trimmed text when the answer
    // is not JSON, or a byte array for a successful binary request.
    QCborValue body;
    ResponseHeaders headers;

    // The value of a header by its lower-case name.
    std::optional<QString> header(const QString& lowerCaseName) const;
};

} // namespace app
