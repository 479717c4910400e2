#pragma once

#include <cstdint>
#include <optional>

namespace host {

// The title bar for the system's "apps use the light theme" value: dark (true) for 0, light
// (false) for any other value, and nothing to change when the value could not be read.
constexpr std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace host
