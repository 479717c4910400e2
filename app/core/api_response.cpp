/*
 * Finds a response header by exact comparison, so a name with capitals finds nothing.
 */
#include "core/api_response.h"

namespace app {

std::optional<QString> ApiResponse::header(const QString& lowerCaseName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return std::nullopt;
}

} // namespace app
