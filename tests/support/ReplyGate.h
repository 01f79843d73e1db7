// A gate for scripted replies: a route answered through it holds its reply until the test opens the gate, so a test
// decides when an in-flight request completes instead of racing a fixed delay.
//
// Threads: every method is safe from any thread; the handlers run on server threads. Destroying the gate opens it,
// so a test that ends early never leaves a server thread waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/ServerReply.h"

namespace vktest {

class ReplyGate {
public:
    ReplyGate();
    ~ReplyGate();
    ReplyGate(const ReplyGate&) = delete;
    ReplyGate& operator=(const ReplyGate&) = delete;

    // A route handler that waits until Open() (in real time at most `limitMs`, then it answers anyway), then
    // answers `reply`.
    ReplyHandler Hold(ServerReply reply, uint64_t limitMs = 30'000) const;
    // Lets every held and every later reply go.
    void Open();
    // Number of requests now held at the gate.
    size_t Held() const;
    // Waits (real time, at most `timeoutMs`) until at least `count` requests are held.
    bool WaitForHeld(size_t count, uint64_t timeoutMs = 10'000) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vktest
