// The fixture of the capture source tests: the capture display, a private core context with the capture module's
// rows registered, sources made from settings, ticks, the newest frame's pixels and the library's log lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "common/CoreContext.h"
#include "common/ObsSource.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/win-capture/CaptureDisplay.h"

namespace onair_test {

class CaptureSourceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kNoPixel = 0xFFFFFFFF;

    void SetUp() override;
    void TearDown() override;

    // A source of `id` ("monitor_capture", "window_capture") whose settings `fill` writes before creation.
    obs_func::obs_source_t* Make(const char* id, const std::function<void(obs_data_t*)>& fill);
    void Tick(obs_func::obs_source_t* source, int times = 1);
    // Empties the source's frame slot, so a tick that sends nothing shows.
    void DropFrame(obs_func::obs_source_t* source);
    bool HasFrame(obs_func::obs_source_t* source);
    uint32_t FrameWidth(obs_func::obs_source_t* source);
    uint32_t FrameHeight(obs_func::obs_source_t* source);
    // The pixel (0x00RRGGBB) at (x, y) of the newest frame; kNoPixel without one or outside it.
    uint32_t Pixel(obs_func::obs_source_t* source, uint32_t x, uint32_t y);
    static void* Handle(Window window);
    // Whether two colours match within the rounding of a box-filter scale (4 per channel).
    static ::testing::AssertionResult SameColour(uint32_t actual, uint32_t wanted);

    CaptureDisplay& display() { return CaptureDisplay::Get(); }

    LogCapture log_;
    ScratchProfile profile_;
    obs_func::CoreContext context_{profile_};
    std::vector<obs_func::obs_source_t*> sources_;
};

}  // namespace onair_test
