// The virtual primary display and its monitors.
#include "win/Display.h"

#include <map>
#include <mutex>

namespace win {
namespace {

// The 20 static colours of the default palette, then a colour cube and a grey ramp up to 256 entries.
std::vector<uint32_t> DefaultPalette() {
    std::vector<uint32_t> p = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                               0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                               0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int r = 0; r < 6 && p.size() < 256; ++r)
        for (int g = 0; g < 6 && p.size() < 256; ++g)
            for (int b = 0; b < 6 && p.size() < 256; ++b)
                p.push_back(static_cast<uint32_t>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
    for (int i = 0; p.size() < 256; ++i) p.push_back(static_cast<uint32_t>(i * 0x0A0A0A));
    return p;
}

struct State {
    std::mutex mutex;
    DisplayConfig config;
    // The screen's pixels once a test sets them; empty while the screen is all black, so that a process that never
    // reads them never holds a screenful of memory.
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette;
    std::vector<MonitorInfo> monitors;
    std::optional<DisplayMode> mode;
    std::map<int, int> metricOverrides;

    State() { Reset(); }
    size_t PixelCount() const {
        return static_cast<size_t>(config.width > 0 ? config.width : 0) * (config.height > 0 ? config.height : 0);
    }
    void Reset() {
        config = DisplayConfig{};
        pixels.clear();
        palette = DefaultPalette();
        MonitorInfo primary;
        primary.handle = 0x10001;
        primary.deviceName = "\\\\.\\DISPLAY1";
        primary.monitorRect = RECT{0, 0, config.width, config.height};
        primary.workRect = RECT{0, 0, config.width, config.height - 40};
        primary.primary = true;
        monitors = {primary};
        mode = DisplayMode{config.width, config.height};
        metricOverrides.clear();
    }
};

State& TheState() {
    static State* state = new State;
    return *state;
}

}  // namespace

DisplayConfig GetPrimaryDisplay() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.config;
}

std::vector<uint32_t> GetDisplayPixels() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.pixels.empty()) return std::vector<uint32_t>(s.PixelCount(), 0);
    return s.pixels;
}

std::vector<uint32_t> GetDisplayPalette() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.palette;
}

std::vector<MonitorInfo> GetMonitors() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.monitors;
}

std::optional<DisplayMode> GetCurrentDisplayMode() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.mode;
}

int GetSystemMetrics(int index) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.metricOverrides.find(index);
    if (it != s.metricOverrides.end()) return it->second;
    switch (index) {
        case SM_CXSCREEN:
            return s.config.width;
        case SM_CYSCREEN:
            return s.config.height;
        case SM_CXFULLSCREEN: {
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

namespace test {

void SetPrimaryDisplay(const DisplayConfig& config) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = config;
    s.pixels.clear();
}

void SetDisplayPixels(const std::vector<uint32_t>& pixels) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (pixels.size() == s.PixelCount()) s.pixels = pixels;
}

void SetDisplayPalette(const std::vector<uint32_t>& palette) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.palette = palette;
    s.palette.resize(256, 0);
}

void SetMonitors(const std::vector<MonitorInfo>& monitors) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.monitors = monitors;
}

void SetCurrentDisplayMode(std::optional<DisplayMode> mode) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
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
    s.Reset();
}

}  // namespace test
}  // namespace win
