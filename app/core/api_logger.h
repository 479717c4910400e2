#pragma once

namespace app {

// The request logger. It is created disabled and nothing enables it: the client writes no log.
class ApiLogger {
public:
    bool enabled() const noexcept { return m_enabled; }

private:
    bool m_enabled = false;
};

} // namespace app
