// The tests' log capture while other threads log: libobs calls its handler without a lock, so a capture that ends
// while a player or pipeline thread logs must not be reached afterwards (a line then went into a destroyed capture).
#include <gtest/gtest.h>
#include <util/base.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <thread>
#include <vector>

#include "libonair/LogCapture.h"

namespace {

constexpr char kLine[] = "race line %d";

std::atomic<int> quietLines{0};

// Stands in for the handler in place before the captures, without printing.
void QuietHandler(int, const char*, va_list, void*) { ++quietLines; }

TEST(LogCaptureRaceTest, CapturesEndWhileOtherThreadsLogAndLaterLinesGoToThePreviousHandler) {
    log_handler_t saved = nullptr;
    void* savedParam = nullptr;
    base_get_log_handler(&saved, &savedParam);
    base_set_log_handler(&QuietHandler, nullptr);
    quietLines = 0;

    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; ++t) {
        loggers.emplace_back([&stop, t] {
            while (!stop.load()) blog(LOG_INFO, kLine, t);
        });
    }
    size_t captured = 0;
    for (int round = 0; round < 150; ++round) {
        auto capture = std::make_unique<onair_test::LogCapture>();
        while (capture->Count("race line") == 0) std::this_thread::yield();
        captured += capture->Count("race line");
        capture.reset();  // a logging thread may be inside the handler right now
    }
    const int before = quietLines.load();
    while (quietLines.load() == before) std::this_thread::yield();
    stop = true;
    for (std::thread& logger : loggers) logger.join();
    base_set_log_handler(saved, savedParam);

    EXPECT_GE(captured, 150u);
    EXPECT_GT(quietLines.load(), 0) << "lines without a capture reach the previous handler";
}

TEST(LogCaptureRaceTest, TheNewestCaptureTakesTheLinesAndTheOlderOneResumesAfterIt) {
    onair_test::LogCapture outer;
    {
        onair_test::LogCapture inner;
        blog(LOG_INFO, "inner line");
        EXPECT_TRUE(inner.Contains("inner line"));
        EXPECT_FALSE(outer.Contains("inner line"));
    }
    blog(LOG_INFO, "outer line");
    EXPECT_TRUE(outer.Contains("outer line"));
}

}  // namespace
