// The capture source tests' fixture.
#include "libonair/module/win-capture/CaptureSourceTest.h"

#include <mutex>

#include "common/ModuleTable.h"
#include "module/win-capture/WinCaptureModule.h"
#include "win/Display.h"
#include "win/XServer.h"

namespace onair_test {

void CaptureSourceTest::SetUp() {
    ASSERT_TRUE(CaptureDisplay::Ready()) << "Xvfb did not start";
    // A test may have put a virtual screen in place, so the Xvfb screen is selected anew for each
    // test.
    ASSERT_TRUE(win::test::UseXDisplay());
    win::test::SetLogicalScreenSize(0, 0);
    ASSERT_NE(context_.startup("zh-CN", nullptr), nullptr);
    win_capture::InstallWinCaptureRows();
    // The rows are looked up in the module table and registered with this test's own context, so
    // createSource can find both ids.
    for (const char* id : {"monitor_capture", "window_capture"}) {
        obs_func::obs_source_info row{};
        ASSERT_TRUE(obs_func::ModuleTable::Source(id, &row));
        context_.registerSource(&row, sizeof(row));
    }
}

void CaptureSourceTest::TearDown() {
    // The sources belong to context_, so they are released here while that member still exists.
    for (obs_func::obs_source_t* source : sources_) context_.releaseSource(source);
    sources_.clear();
    win::test::SetLogicalScreenSize(0, 0);
    // display() dereferences the shared object, so it is used only when the server started.
    if (CaptureDisplay::Ready()) display().Clear();
}

obs_func::obs_source_t* CaptureSourceTest::Make(const char* id, const std::function<void(obs_data_t*)>& fill) {
    obs_data_t* settings = obs_data_create();
    fill(settings);
    obs_func::obs_source_t* source = context_.createSource(id, "video", settings, nullptr);
    obs_data_release(settings);
    // Recorded for release in TearDown; a failed creation returns null and is not recorded.
    if (source != nullptr) sources_.push_back(source);
    return source;
}

void CaptureSourceTest::Tick(obs_func::obs_source_t* source, int times) {
    // A step of 0.04 s corresponds to 25 frames a second.
    for (int i = 0; i < times; ++i) obs_func::obs_source_video_tick(source, 0.04f);
}

void CaptureSourceTest::DropFrame(obs_func::obs_source_t* source) {
    obs_func::obs_source_output_video(source, nullptr);
}

bool CaptureSourceTest::HasFrame(obs_func::obs_source_t* source) {
    // The frame slot is read under the source's own mutex, so a frame is not replaced halfway
    // through a read.
    std::lock_guard<std::mutex> lock(source->async_mutex);
    return source->async_has_frame;
}

uint32_t CaptureSourceTest::FrameWidth(obs_func::obs_source_t* source) {
    std::lock_guard<std::mutex> lock(source->async_mutex);
    return source->async_has_frame ? source->async_frame.width : 0;
}

uint32_t CaptureSourceTest::FrameHeight(obs_func::obs_source_t* source) {
    std::lock_guard<std::mutex> lock(source->async_mutex);
    return source->async_has_frame ? source->async_frame.height : 0;
}

uint32_t CaptureSourceTest::Pixel(obs_func::obs_source_t* source, uint32_t x, uint32_t y) {
    std::lock_guard<std::mutex> lock(source->async_mutex);
    const obs_func::obs_source_frame& frame = source->async_frame;
    if (!source->async_has_frame || x >= frame.width || y >= frame.height) return kNoPixel;
    // Rows are found through linesize, which may exceed width times 4. Bytes lie as blue, green,
    // red, and the fourth is ignored.
    const uint8_t* p = frame.data[0] + static_cast<size_t>(y) * frame.linesize[0] + static_cast<size_t>(x) * 4;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

::testing::AssertionResult CaptureSourceTest::SameColour(uint32_t actual, uint32_t wanted) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int w = static_cast<int>((wanted >> shift) & 0xFF);
        // Channels may differ by up to 4: 0xFB0000 still matches 0xFF0000, while 0xFA0000 does
        // not. kNoPixel is tested separately because its lower 24 bits would otherwise pass for
        // white.
        if (actual == kNoPixel || a - w > 4 || w - a > 4)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << wanted;
    }
    return ::testing::AssertionSuccess();
}

void* CaptureSourceTest::Handle(Window window) { return win::XServer::WindowHandle(window); }

}  // namespace onair_test
