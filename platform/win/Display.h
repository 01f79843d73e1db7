// Display information: stands in for the primary display's device capabilities and pixels (GetDeviceCaps,
// BitBlt from the screen), the monitor list (EnumDisplayMonitors, GetMonitorInfo), the system metrics of the screen
// (GetSystemMetrics) and the primary display's current mode (EnumDisplaySettings). There is no real screen: the
// primary display is a virtual screen whose size, depth, planes, palette and pixels tests set.
//
// Not provided: display change notifications, DPI awareness, colour profiles.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/Rect.h"

namespace win {

// The primary display as the device context of "DISPLAY" sees it.
struct DisplayConfig {
    int width = 1920;
    int height = 1080;
    int bitsPerPixel = 32;
    int planes = 1;
};

// One monitor of the desktop.
struct MonitorInfo {
    uintptr_t handle = 0;    // pointer-sized monitor handle, never 0
    std::string deviceName;  // "\\\\.\\DISPLAY1", ...
    RECT monitorRect;
    RECT workRect;
    bool primary = false;
};

// The primary display's current mode (physical pixels).
struct DisplayMode {
    int width = 0;
    int height = 0;
};

DisplayConfig GetPrimaryDisplay();
// Pixels of the primary display, top-down rows of 0x00RRGGBB, width x height entries.
std::vector<uint32_t> GetDisplayPixels();
// The display's palette (used for depths of 8 bits or less): 256 entries of 0x00RRGGBB, the default palette.
std::vector<uint32_t> GetDisplayPalette();

std::vector<MonitorInfo> GetMonitors();
std::optional<DisplayMode> GetCurrentDisplayMode();

// GetSystemMetrics indices this layer answers; others answer 0.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
int GetSystemMetrics(int index);

namespace test {
// Sets the primary display; pixels are reset to black and the palette to the default one.
void SetPrimaryDisplay(const DisplayConfig& config);
// Sets the primary display's pixels (top-down rows of 0x00RRGGBB); the size must match the display.
void SetDisplayPixels(const std::vector<uint32_t>& pixels);
void SetDisplayPalette(const std::vector<uint32_t>& palette);
void SetMonitors(const std::vector<MonitorInfo>& monitors);
// Nothing means the display has no current mode.
void SetCurrentDisplayMode(std::optional<DisplayMode> mode);
// Overrides one system metric; an empty value restores the one derived from the primary display.
void SetSystemMetric(int index, std::optional<int> value);
// Restores every default above (1920 x 1080, 32 bits, one primary monitor, mode equal to the size).
void ResetDisplay();
}  // namespace test

}  // namespace win
