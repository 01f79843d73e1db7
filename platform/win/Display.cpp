// The primary display and its monitors: the virtual screen, or the X server once one is connected.
#include "win/Display.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "win/XServer.h"

namespace win {
namespace {

// The 20 static colours of the default palette, then a colour cube and a grey ramp up to 256 entries.
std::vector<uint32_t> DefaultPalette() {
    std::vector<uint32_t> p = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                               0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                               0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // Six levels per channel, 51 apart, give 216 colours: r = 1, g = 2, b = 3 makes 0x336699. With
    // the 20 static colours that fills 236 entries.
    for (int r = 0; r < 6 && p.size() < 256; ++r)
        for (int g = 0; g < 6 && p.size() < 256; ++g)
            for (int b = 0; b < 6 && p.size() < 256; ++b)
                p.push_back(static_cast<uint32_t>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
    // The remaining 20 entries are greys in steps of 0x0A0A0A, from black up to 0xBEBEBE.
    for (int i = 0; p.size() < 256; ++i) p.push_back(static_cast<uint32_t>(i * 0x0A0A0A));
    return p;
}

// Everything the display functions share. Each access after construction happens under `mutex`,
// which is not recursive, so a function holding it must not call another one that locks it.
struct State {
    std::mutex mutex;
    DisplayConfig config;
    // The screen's pixels once a test sets them; empty while the screen is all black, so that a process that never
    // reads them never holds a screenful of memory.
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette;
    std::vector<MonitorInfo> monitors;
    std::optional<DisplayMode> mode;
    // Looked up before either source, so an override also wins while the X server answers.
    std::map<int, int> metricOverrides;
    bool useX = false;
    bool virtualPinned = false;  // a test set the virtual screen: only test::UseXDisplay switches to X again
    int logicalWidth = 0;        // X only; 0: equal to the physical size
    int logicalHeight = 0;

    State() { Reset(); }
    size_t PixelCount() const {
        // Negative sizes count as 0, so they cannot wrap into a huge count; the product is
        // computed in size_t.
        return static_cast<size_t>(config.width > 0 ? config.width : 0) * (config.height > 0 ? config.height : 0);
    }
    // The caller holds the lock, except in the constructor. `virtualPinned` is left alone: it
    // starts false, so that OpenXDisplay may switch to X, and test::ResetDisplay sets it itself.
    void Reset() {
        config = DisplayConfig{};
        pixels.clear();
        palette = DefaultPalette();
        MonitorInfo primary;
        primary.handle = 0x10001;
        primary.deviceName = "\\\\.\\DISPLAY1";
        primary.monitorRect = RECT{0, 0, config.width, config.height};
        // The work area ends 40 rows above the bottom: at the default height of 1080,
        // SM_CYFULLSCREEN answers 1040.
        primary.workRect = RECT{0, 0, config.width, config.height - 40};
        primary.primary = true;
        monitors = {primary};
        mode = DisplayMode{config.width, config.height};
        metricOverrides.clear();
        useX = false;
        logicalWidth = 0;
        logicalHeight = 0;
    }
};

// Allocated once and never deleted, so code that runs during static destruction can still use it.
State& TheState() {
    static State* state = new State;
    return *state;
}

// The X server's monitors as the display reports them, with the primary (else the first) and the rates.
struct XView {
    std::vector<XMonitor> monitors;
    size_t primary = 0;
    double rateX = 1.0;
    double rateY = 1.0;
};

// The X view when the X server is the source now.
std::optional<XView> CurrentXView() {
    int logicalWidth = 0;
    int logicalHeight = 0;
    {
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.useX) return std::nullopt;
        logicalWidth = s.logicalWidth;
        logicalHeight = s.logicalHeight;
    }
    XServer* server = XServer::Instance();
    if (server == nullptr) return std::nullopt;
    XView view;
    view.monitors = server->Monitors();
    for (size_t i = 0; i < view.monitors.size(); ++i) {
        if (view.monitors[i].primary) {
            view.primary = i;
            break;
        }
    }
    const XMonitor& primary = view.monitors[view.primary];
    // A physical width of 3840 with a logical width of 1920 gives rate 2.0. A logical size of 0
    // keeps the rate at 1.0, and each axis has its own rate.
    if (logicalWidth > 0 && primary.width > 0) view.rateX = static_cast<double>(primary.width) / logicalWidth;
    if (logicalHeight > 0 && primary.height > 0) view.rateY = static_cast<double>(primary.height) / logicalHeight;
    return view;
}

// Rounds to the nearest whole number, halves away from zero: 101 at rate 2 becomes 51.
long ToLogical(long value, double rate) {
    if (rate == 1.0) return value;
    return std::lround(static_cast<double>(value) / rate);
}

// The work area on the X server in logical coordinates: the root's _NET_WORKAREA, else the primary monitor.
RECT XWorkArea(const XView& view) {
    XMonitor area = view.monitors[view.primary];
    // `area` already holds the primary monitor, which stays the answer unless the call overwrites
    // it.
    if (XServer* server = XServer::Instance()) server->WorkArea(&area);
    return RECT{ToLogical(area.x, view.rateX), ToLogical(area.y, view.rateY),
                ToLogical(area.x + area.width, view.rateX), ToLogical(area.y + area.height, view.rateY)};
}

int XMetric(const XView& view, int index) {
    const XMonitor& primary = view.monitors[view.primary];
    switch (index) {
        case SM_CXSCREEN:
            return static_cast<int>(ToLogical(primary.width, view.rateX));
        case SM_CYSCREEN:
            return static_cast<int>(ToLogical(primary.height, view.rateY));
        // Both sizes are the difference of already rounded logical edges, so they agree with the
        // rectangle SystemParametersInfo reports.
        case SM_CXFULLSCREEN:
        case SM_CYFULLSCREEN: {
            const RECT area = XWorkArea(view);
            return static_cast<int>(index == SM_CXFULLSCREEN ? area.right - area.left : area.bottom - area.top);
        }
        default:
            return 0;
    }
}

}  // namespace

DisplayConfig GetPrimaryDisplay() {
    if (auto view = CurrentXView()) {
        // Only the size comes from the X server; depth, planes and pixels per inch keep
        // DisplayConfig's defaults.
        DisplayConfig config;
        config.width = XMetric(*view, SM_CXSCREEN);
        config.height = XMetric(*view, SM_CYSCREEN);
        return config;
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.config;
}

std::vector<uint32_t> GetDisplayPixels() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An empty vector stands for an all-black screen, so the zeros are made for this caller alone
    // and not stored.
    if (s.pixels.empty()) return std::vector<uint32_t>(s.PixelCount(), 0);
    return s.pixels;
}

std::vector<uint32_t> GetDisplayPalette() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.palette;
}

std::vector<MonitorInfo> GetMonitors() {
    if (auto view = CurrentXView()) {
        std::vector<MonitorInfo> monitors;
        for (size_t i = 0; i < view->monitors.size(); ++i) {
            const XMonitor& m = view->monitors[i];
            MonitorInfo info;
            // The handle is derived from the position in the server's list, so it is never 0 and
            // differs from the virtual monitor's 0x10001, but it names another monitor if the
            // order changes.
            info.handle = 0x20001 + i;
            info.deviceName = m.name;
            // The edges are scaled, not the width and height, so monitors that touch still share
            // an edge after rounding. At rate 2, x = 101 with width 100 becomes 51 to 101.
            info.monitorRect = RECT{ToLogical(m.x, view->rateX), ToLogical(m.y, view->rateY),
                                    ToLogical(m.x + m.width, view->rateX), ToLogical(m.y + m.height, view->rateY)};
            info.workRect = info.monitorRect;
            info.primary = i == view->primary;
            monitors.push_back(info);
        }
        return monitors;
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.monitors;
}

std::optional<DisplayMode> GetCurrentDisplayMode() {
    if (auto view = CurrentXView()) {
        const XMonitor& primary = view->monitors[view->primary];
        // Physical pixels, not divided by the rate: with a logical width of 1920 on a 3840 monitor
        // this answers 3840 while SM_CXSCREEN answers 1920.
        return DisplayMode{static_cast<int>(primary.width), static_cast<int>(primary.height)};
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.mode;
}

int GetSystemMetrics(int index) {
    State& s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto it = s.metricOverrides.find(index);
    if (it != s.metricOverrides.end()) return it->second;
    if (s.useX) {
        // CurrentXView takes the same mutex, so holding it here would deadlock.
        lock.unlock();
        if (auto view = CurrentXView()) return XMetric(*view, index);
        // The X view can be gone by now, for instance when a setter on another thread switched the
        // source; the virtual screen then answers, again under the lock.
        lock.lock();
    }
    switch (index) {
        case SM_CXSCREEN:
            return s.config.width;
        case SM_CYSCREEN:
            return s.config.height;
        case SM_CXFULLSCREEN: {
            // The first monitor marked primary decides; when none is marked, the whole screen's
            // width answers.
            for (auto& m : s.monitors)
                if (m.primary) return m.workRect.right - m.workRect.left;
            return s.config.width;
        }
        case SM_CYFULLSCREEN: {
            for (auto& m : s.monitors)
                if (m.primary) return m.workRect.bottom - m.workRect.top;
            return s.config.height;
        }
        default:
            return 0;
    }
}

bool OpenXDisplay(const std::string& name) {
    // Without a name the connection is tried once: a process without an X server asks again at no cost.
    static std::atomic<bool> defaultFailed{false};
    // Only calls without a name read or set the flag, so a failed attempt with a name does not
    // block a later default one.
    if (name.empty() && defaultFailed) return false;
    if (!XServer::Open(name)) {
        if (name.empty()) defaultFailed = true;
        return false;
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With the virtual screen pinned the connection is still opened, but the source stays as it is
    // and the answer is false until test::UseXDisplay switches over.
    if (!s.virtualPinned) s.useX = true;
    return s.useX;
}

bool UsingXDisplay() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.useX;
}

long LogicalFromPhysical(long value, bool horizontal) {
    auto view = CurrentXView();
    if (!view) return value;
    return ToLogical(value, horizontal ? view->rateX : view->rateY);
}

long PhysicalFromLogical(long value, bool horizontal) {
    auto view = CurrentXView();
    if (!view) return value;
    const double rate = horizontal ? view->rateX : view->rateY;
    if (rate == 1.0) return value;
    // Rounding makes the round trip inexact: at rate 2, physical 101 is reported as logical 51,
    // which maps back to 102.
    return std::lround(static_cast<double>(value) * rate);
}

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
    // `param` is not written when the call fails.
    if (action != SPI_GETWORKAREA || param == nullptr) return 0;
    auto* area = static_cast<RECT*>(param);
    if (auto view = CurrentXView()) {
        *area = XWorkArea(*view);
        return 1;
    }
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Takes the first primary monitor; if none is marked, the full display rectangle below is the
    // work area.
    for (const MonitorInfo& m : s.monitors) {
        if (!m.primary) continue;
        *area = m.workRect;
        return 1;
    }
    *area = RECT{0, 0, s.config.width, s.config.height};
    return 1;
}

namespace test {

void SetPrimaryDisplay(const DisplayConfig& config) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.useX = false;
    s.virtualPinned = true;
    s.config = config;
    // `pixels` must be empty or hold exactly PixelCount() entries, so a buffer of the old size
    // cannot stay.
    s.pixels.clear();
}

void SetDisplayPixels(const std::vector<uint32_t>& pixels) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.useX = false;
    s.virtualPinned = true;
    // A buffer of the wrong size is dropped and the old pixels remain, though the switch to the
    // virtual screen has already happened.
    if (pixels.size() == s.PixelCount()) s.pixels = pixels;
}

void SetDisplayPalette(const std::vector<uint32_t>& palette) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.palette = palette;
    // Short palettes are padded with black and long ones cut, so readers can count on 256 entries.
    // The source is not changed.
    s.palette.resize(256, 0);
}

void SetMonitors(const std::vector<MonitorInfo>& monitors) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.useX = false;
    s.virtualPinned = true;
    s.monitors = monitors;
}

void SetCurrentDisplayMode(std::optional<DisplayMode> mode) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.useX = false;
    s.virtualPinned = true;
    s.mode = mode;
}

void SetSystemMetric(int index, std::optional<int> value) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (value)
        s.metricOverrides[index] = *value;
    else
        s.metricOverrides.erase(index);
}

void ResetDisplay() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Overrides and the logical size go too, but an open X connection is kept for UseXDisplay.
    s.Reset();
    s.virtualPinned = true;
}

bool UseXDisplay() {
    // Opens nothing itself: OpenXDisplay must have connected before.
    if (XServer::Instance() == nullptr) return false;
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.virtualPinned = false;
    s.useX = true;
    return true;
}

void SetLogicalScreenSize(int width, int height) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Takes effect at the next CurrentXView, which turns it into rates; the source stays as it is.
    s.logicalWidth = width;
    s.logicalHeight = height;
}

}  // namespace test
}  // namespace win
