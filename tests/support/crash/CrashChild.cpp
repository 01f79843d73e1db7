// A client process for the crash filter's tests: installs the filter as the entry point does, locks the
// registration, checks that a later registration cannot replace it, then crashes the way its argument says.
//   crash_child <null|throw|abort> <senderWaitMs> <pictureWaitMs>
// It prints "filter kept" once the lock proved to hold, then "crashing" just before the fault.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Entry/CrashHandler.h"
#include "win/DebugOutput.h"
#include "win/Display.h"

namespace {
long OtherFilter(const win::ExceptionInfo&) { return 0; }

// A real null write; the undefined-behaviour checker must not stop it before it faults.
__attribute__((no_sanitize("null"), noinline)) void WriteThroughNull(volatile int* p) { *p = 1; }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    win::SetDebugOutputToStderr(true);
    // A small screen with a known pattern, so the test can check the picture.
    win::test::SetPrimaryDisplay({8, 4, 32, 1});
    std::vector<uint32_t> px(32);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(0x102030 + i);
    win::test::SetDisplayPixels(px);

    CrashHandlerSettings settings;
    settings.senderWaitMs = std::atoi(argv[2]);
    settings.pictureWaitMs = std::atoi(argv[3]);
    if (!InstallCrashHandler(settings)) return 3;
    DisableSetUnhandledExceptionFilter();
    if (win::SetUnhandledExceptionFilter(OtherFilter) == &CrashHandler) std::fprintf(stderr, "filter kept\n");
    std::fprintf(stderr, "crashing\n");
    std::fflush(stderr);

    const std::string mode = argv[1];
    if (mode == "null") {
        WriteThroughNull(nullptr);
    } else if (mode == "throw") {
        throw std::runtime_error("nobody catches this");
    } else {
        std::abort();
    }
    return 0;
}
