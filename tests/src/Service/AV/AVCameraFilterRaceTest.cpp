// Camera frames from two capture threads at once (a test camera and the room's camera) while the UI thread changes
// the camera settings: every frame comes out filtered by one whole set of settings, never by half of a change, and
// each thread gets its own picture back.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Service/AV/AVFilterChain.h"
#include "src/Service/AV/AVI420Fixture.h"
#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

// The picture as each of the eight settings of the vertical flip, the horizontal flip and beauty 5 gives it.
std::set<std::vector<uint8_t>> WholeFrameResults(const I420Picture& picture) {
    std::set<std::vector<uint8_t>> results;
    for (int bits = 0; bits < 8; ++bits) {
        AVFilterChain chain;
        chain.SetVFlip((bits & 1) != 0);
        chain.SetHFlip((bits & 2) != 0);
        chain.SetBeauty((bits & 4) != 0 ? 5 : 0);
        I420Picture copy(picture);
        chain.Process(copy.Frame());
        results.insert(copy.Bytes());
    }
    return results;
}

TEST_F(AVServiceTest, SettingsRacingTwoCamerasGiveOnlyWholeFrameResults) {
    const I420Picture roomPicture(16, 12, 1);
    const I420Picture testPicture(20, 10, 2);
    const auto roomResults = WholeFrameResults(roomPicture);
    const auto testResults = WholeFrameResults(testPicture);
    ASSERT_EQ(roomResults.size(), 8u);
    ASSERT_EQ(testResults.size(), 8u);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> frames{0};
    auto capture = [&](const I420Picture* picture, const std::set<std::vector<uint8_t>>* results) {
        while (!stop.load()) {
            I420Picture frame(*picture);
            av->RunFilterChain(frame.Frame());
            if (results->count(frame.Bytes()) == 0) ++bad;
            ++frames;
        }
    };
    std::thread room(capture, &roomPicture, &roomResults);
    std::thread test(capture, &testPicture, &testResults);
    for (int i = 0; i < 200 || frames.load() < 200; ++i) {
        av->SetVFlip(i % 2 == 0);
        av->SetHFlip(i % 3 == 0);
        av->SetBeauty(i % 5 < 2 ? 5 : 0);
        if (i % 16 == 0) trdtest::PumpOnce();
        std::this_thread::yield();
    }
    stop.store(true);
    room.join();
    test.join();
    trdtest::PumpOnce();
    EXPECT_EQ(bad.load(), 0) << "of " << frames.load() << " frames";
}

}  // namespace
}  // namespace avtest
