#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace app {

// Numbers the loads of one screen, so that only the newest load may change it. Starting a load
// takes a ticket (next); starting another, changing a filter (raise) and closing the screen (the
// destructor) raise the number, and a ticket is current only while the number is the one it took.
// A ticket outlives its screen safely: once the screen is gone it is never current again.
// Check isCurrent() after every co_await before touching the screen.
class LoadNumber {
public:
    class Ticket {
    public:
        Ticket() = default;

        bool isCurrent() const {
            const std::shared_ptr<const std::uint64_t> number = m_number.lock();
            return number && *number == m_taken;
        }

    private:
        friend class LoadNumber;
        Ticket(std::weak_ptr<const std::uint64_t> number, std::uint64_t taken)
            : m_number(std::move(number))
            , m_taken(taken) {}

        std::weak_ptr<const std::uint64_t> m_number;
        std::uint64_t m_taken = 0;
    };

    LoadNumber() = default;
    LoadNumber(const LoadNumber&) = delete;
    LoadNumber& operator=(const LoadNumber&) = delete;
    ~LoadNumber() { raise(); }

    // Raises the number and takes it for a new load (or a change that drops the load under way).
    Ticket next() {
        raise();
        return Ticket(m_number, *m_number);
    }
    // Drops the load under way without starting another.
    void raise() { ++*m_number; }

    // The number now, for work that is not numbered itself but notes it.
    std::uint64_t current() const { return *m_number; }

private:
    std::shared_ptr<std::uint64_t> m_number = std::make_shared<std::uint64_t>(0);
};

} // namespace app
