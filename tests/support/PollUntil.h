// A bounded wait for what another thread or process brings about without a notice to wait on (a line in a log, a
// delivery from another process): `done` is looked at every few milliseconds until it holds or the real-time limit
// passes.
#pragma once

#include <cstdint>
#include <functional>

namespace vktest {

// Whether `done` held within timeoutMs (real time); it is looked at once more at the limit.
bool PollUntil(const std::function<bool()>& done, uint64_t timeoutMs);

}  // namespace vktest
