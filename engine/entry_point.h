#pragma once

#include <QString>

namespace engine {

class Engine;

// The application library's entry point, resolved by name and run once per window engine. It
// returns true once the window's interface runs; false with a failure text when start-up failed.
using EntryPointFunction = bool (*)(Engine* engine, QString* failure);

inline constexpr char entryPointName[] = "qp_app_main";

} // namespace engine
