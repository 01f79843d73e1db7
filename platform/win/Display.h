// Display information: stands in for the primary display's device capabilities and pixels (GetDeviceCaps,
// BitBlt from the screen), the monitor list (EnumDisplayMonitors, GetMonitorInfo), the system metrics of the screen
// (GetSystemMetrics) and the primary display's current mode (EnumDisplaySettings). Two sources answer: a virtual
// screen whose size, depth, planes, palette and pixels tests set (the default), and an X server once OpenXDisplay
// connected one (XServer.h). A test setter of the virtual screen switches back to it.
//
// On an X server: the monitors are the RandR monitors in the server's order; the metrics and the current mode come
// from the primary monitor (else the first); the frame metrics answer 0 (X clients draw no frame). When a test sets a
// logical screen size, monitors, metrics and window rectangles are reported in logical coordinates (physical divided
// by the rate physical / logical), as a scaled display shows them to a program; pixels stay physical.
//
// Not provided: display change notifications, DPI awareness, colour profiles.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/Message.h"
#include "win/Rect.h"

namespace win {

// The primary display as the device context of "DISPLAY" sees it.
struct DisplayConfig {
    int width = 1920;
    int height = 1080;
    int bitsPerPixel = 32;
    int planes = 1;
    int logPixelsY = 96;  // logical pixels per inch down the screen (an X server answers 96 too)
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
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
int GetSystemMetrics(int index);

// SystemParametersInfo with SPI_GETWORKAREA (other actions answer FALSE): the work area into the RECT `param` points
// to. On the virtual screen the primary monitor's work rectangle; on an X server the current desktop's entry of the
// root's _NET_WORKAREA when a window manager (or a test) set one, else the primary monitor. SM_CXFULLSCREEN and
// SM_CYFULLSCREEN follow the work area's size (X clients draw no caption).
constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);

// Connects the display layer to the X server `name` (empty: $DISPLAY) and makes it the source, unless a test set the
// virtual screen. The process keeps one connection: later calls reuse it whatever name they give. Answers whether
// the X server is the source now.
bool OpenXDisplay(const std::string& name);
// Whether the X server is the source now.
bool UsingXDisplay();
// A physical X coordinate as the display reports it (divided by the rate of its axis; unchanged at rate 1).
long LogicalFromPhysical(long value, bool horizontal);
// The inverse: a logical coordinate as a physical X coordinate.
long PhysicalFromLogical(long value, bool horizontal);

namespace test {
// The setters of the virtual screen below (and ResetDisplay) make it the source until UseXDisplay.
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
// Restores every default above (1920 x 1080, 32 bits, one primary monitor, mode equal to the size) and the
// virtual screen as the source; clears the logical size.
void ResetDisplay();
// Makes the connected X server the source again; false when none is connected.
bool UseXDisplay();
// The logical size of the X server's primary monitor (0 x 0: equal to the physical size).
void SetLogicalScreenSize(int width, int height);
}  // namespace test

}  // namespace win
