// The primary screen's physical size and scaling, from the win layer's display information (the X server when the
// process has one).
#include "common/ScreenSize.h"

#include "win/Display.h"

namespace {

// Reports the primary screen's size and scaling by comparing two readings of it: the system
// metrics and the current display mode. myScreenInit puts a record into its unscaled state, and
// myScreenSize fills it, taking each axis's factor from Scale as physical over metrics. For
// example, 2560 over 2048 gives 1.25; equal values or a metric of 0 give 1.0, which also avoids
// dividing by zero.
float Scale(uint32_t physical, uint32_t metrics) {
    if (metrics == 0 || metrics == physical) return 1.0f;
    return static_cast<float>(static_cast<double>(physical) / static_cast<double>(metrics));
}

}  // namespace

extern "C" ScreenSizeInfo* myScreenInit(ScreenSizeInfo* info) {
    if (info != nullptr) {
        info->scaleX = 1.0f;
        info->scaleY = 1.0f;
        info->scaled = false;
    }
    return info;
}

extern "C" bool myScreenSize(ScreenSizeInfo* info) {
    if (info == nullptr) return false;
    win::OpenXDisplay("");
    info->metricsWidth = static_cast<uint32_t>(win::GetSystemMetrics(win::SM_CXSCREEN));
    info->metricsHeight = static_cast<uint32_t>(win::GetSystemMetrics(win::SM_CYSCREEN));
    auto mode = win::GetCurrentDisplayMode();
    if (!mode) {
        info->width = info->metricsWidth;
        info->height = info->metricsHeight;
        info->scaleX = 1.0f;
        info->scaleY = 1.0f;
        return false;
    }
    const uint32_t physicalWidth = static_cast<uint32_t>(mode->width);
    const uint32_t physicalHeight = static_cast<uint32_t>(mode->height);
    info->scaleX = Scale(physicalWidth, info->metricsWidth);
    info->scaleY = Scale(physicalHeight, info->metricsHeight);
    // The mode's size is used only where its factor is above 1. At a metric of 1920, a mode of
    // 3840 gives scale 2.0 and width 3840, while a mode of 1280 gives about 0.67 and the width
    // stays 1920.
    info->width = info->scaleX > 1.0f ? physicalWidth : info->metricsWidth;
    info->height = info->scaleY > 1.0f ? physicalHeight : info->metricsHeight;
    info->scaled = physicalWidth != info->metricsWidth || physicalHeight != info->metricsHeight;
    return true;
}
