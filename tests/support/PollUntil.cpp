// A bounded real-time wait for a condition.
#include "support/PollUntil.h"

#include <chrono>
#include <thread>

namespace vktest {
namespace {

constexpr auto kStep = std::chrono::milliseconds(2);

}  // namespace

bool PollUntil(const std::function<bool()>& done, uint64_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // A sleep can overrun the deadline, so a condition that came true since the last look
            // still counts. With timeoutMs 0, `done` runs twice without a sleep.
            return done();
        }
        std::this_thread::sleep_for(kStep);
    }
    return true;
}

}  // namespace vktest
