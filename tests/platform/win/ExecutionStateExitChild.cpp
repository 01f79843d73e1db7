// A program whose capture thread starts while the process exits, after the exit has destroyed the static objects
// made once main had begun, as a device's frame thread that starts late does when a client exits with a device
// open. It ends with 0 when the thread's call and the calls made before the exit are all on record, 3 when not.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

#include "win/ExecutionState.h"

namespace {

constexpr uint32_t kBeforeExit[] = {win::ES_CONTINUOUS | win::ES_SYSTEM_REQUIRED,
                                    win::ES_CONTINUOUS | win::ES_DISPLAY_REQUIRED, win::ES_CONTINUOUS};
constexpr uint32_t kAtExit =
    win::ES_CONTINUOUS | win::ES_AWAYMODE_REQUIRED | win::ES_DISPLAY_REQUIRED | win::ES_SYSTEM_REQUIRED;

void StartCaptureWhileExiting() {
    std::thread([] { win::SetThreadExecutionState(kAtExit); }).join();
    std::vector<uint32_t> expected(std::begin(kBeforeExit), std::end(kBeforeExit));
    expected.push_back(kAtExit);
    _exit(win::ExecutionStateCalls() == expected ? 0 : 3);
}

}  // namespace

int main() {
    // Registered before the record of calls is made, so it runs after everything made from here on has met the exit.
    std::atexit(StartCaptureWhileExiting);
    for (uint32_t flags : kBeforeExit) win::SetThreadExecutionState(flags);
    return 0;
}
