// The SDK log file while other threads log: libobs calls its handler without a lock, so an SDK object that goes while
// a vendor or timer thread writes an ERROR line must not be reached afterwards (the line's error hook then touched
// the destroyed object's upload state).
#include <gtest/gtest.h>
#include <util/base.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <thread>
#include <vector>

#include "libVkLiveSdk/SdkLogFile.h"
#include "support/TempDir.h"

namespace {

using NS_VelkanliveSdk::SdkLogFile;

std::atomic<int> quietLines{0};

// Stands in for the handler in place before the SDK's, without printing.
void QuietHandler(int, const char*, va_list, void*) { ++quietLines; }

TEST(SdkLogFileRaceTest, FilesGoWhileOtherThreadsLogErrorsAndLaterLinesGoToThePreviousHandler) {
    vktest::TempDir dir{"sdklograce"};
    log_handler_t saved = nullptr;
    void* savedParam = nullptr;
    base_get_log_handler(&saved, &savedParam);
    base_set_log_handler(&QuietHandler, nullptr);
    quietLines = 0;

    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; ++t) {
        loggers.emplace_back([&stop, t] {
            while (!stop.load()) blog(LOG_ERROR, "race error %d", t);
        });
    }
    int hooked = 0;
    for (int round = 0; round < 100; ++round) {
        // The hook's state lives as long as the file, as the SDK object's upload state does.
        auto errors = std::make_unique<std::atomic<int>>(0);
        auto file = std::make_unique<SdkLogFile>([counter = errors.get()] { ++*counter; });
        ASSERT_TRUE(file->install(dir.Path() + "/", "race.log"));
        while (errors->load() == 0) std::this_thread::yield();
        file->restore();
        hooked += errors->load();
        file.reset();  // a logging thread may have been inside the handler a moment ago
        errors.reset();
    }
    const int before = quietLines.load();
    while (quietLines.load() == before) std::this_thread::yield();
    stop = true;
    for (std::thread& logger : loggers) logger.join();
    base_set_log_handler(saved, savedParam);

    EXPECT_GE(hooked, 100);
    EXPECT_GT(quietLines.load(), 0) << "lines after the files reach the previous handler";
}

}  // namespace
