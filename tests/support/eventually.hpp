// eventually(): the one way a test waits for something that happens elsewhere (another thread,
// another process, the event loop), with a bound that only keeps a broken program from hanging it.
#pragma once

#include <chrono>
#include <thread>

namespace quillet::testing {

// Far beyond what any wait takes on a loaded machine under the sanitizers: reaching it is a fault.
inline constexpr std::chrono::milliseconds kHangGuard{10'000};

// Between two checks of a condition that another thread or process makes true: a short sleep.
struct ShortSleep {
    void operator()() const { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
};

// Checks `holds` until it is true, running `between` after each check that failed (a widget test
// runs its event loop there); whether it holds, false once `limit` has passed first.
template <class Holds, class Between = ShortSleep>
bool eventually(Holds&& holds, Between&& between = {},
                std::chrono::milliseconds limit = kHangGuard) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= give_up) {
            return false;
        }
        between();
    }
    return true;
}

}  // namespace quillet::testing
