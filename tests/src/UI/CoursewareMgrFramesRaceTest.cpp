// The courseware manager's frames arrive on the whiteboard library's threads while the UI thread closes the window:
// a frame handed on before, during or after the close touches only what the frame callback shares with the window.
#include <atomic>
#include <thread>
#include <vector>

#include "CoursewareMgrFixture.h"

namespace coursewaretest {
namespace {

using CoursewareMgrFramesRace = CoursewareMgrFixture;

TEST_F(CoursewareMgrFramesRace, FramesInFlightWhileTheWindowClosesTouchNothingThatIsGone) {
    for (int round = 0; round < 3; ++round) {
        CoursewareMgrWnd* wnd = OpenWnd();
        ASSERT_NE(wnd, nullptr);
        const WbssFrameCallback frame = wnd->GetFrameCallback();
        std::atomic<bool> stop{false};
        std::atomic<int> delivered{0};
        std::thread render([&] {
            std::vector<uint8_t> pixels(96 * 72 * 4, 0x40);
            while (!stop) {
                frame(96, 72, pixels.data());
                frame(0, 0, nullptr);
                delivered += 2;
            }
        });
        // Some frames reach the canvas while the window lives.
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return delivered > 50 && Canvas(wnd)->GetSrcWidth() == 96;
        }));
        wnd->Close();
        const int atClose = delivered;
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return delivered > atClose + 50;
        }));
        stop = true;
        render.join();
        for (int i = 0; i < 4; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
        EXPECT_FALSE(WndAlive());
    }
}

}  // namespace
}  // namespace coursewaretest
