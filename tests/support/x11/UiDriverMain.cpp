// Drives a running program's windows on the caller's X display as a user does, through XTest at the rectangles of the
// named controls that the program's windows publish (_VKLIVE_CONTROLS, with VKLIVE_UI_TEST=1). One step per call;
// every wait has a limit. The program is named by its file: only windows of processes running that file count.
//
//   ui_driver wait PROGRAM NAME[,NAME...] LIMIT_MS   a window of PROGRAM shows every NAME; prints "window=W pid=P"
//   ui_driver gone PROGRAM NAME LIMIT_MS             no window of PROGRAM shows NAME
//   ui_driver click PROGRAM NAME LIMIT_MS            waits for NAME, then clicks its centre
//   ui_driver raise PROGRAM NAME LIMIT_MS            waits for NAME, then raises its window above the others (as a
//                                                    user brings a window to the front before clicking into it)
//   ui_driver focused PROGRAM NAME LIMIT_MS          the window that shows NAME has the keyboard focus (typing
//                                                    after a click into another window waits for it)
//   ui_driver type TEXT                              types printable ASCII into the focused control
//   ui_driver key KEYSYM                             presses one key ("Return", "Tab", "BackSpace", ...)
//   ui_driver painted PROGRAM NAME PERCENT LIMIT_MS  at least PERCENT of NAME's rectangle is strongly coloured (a
//                                                    picture such as colour bars, not the dark canvas and its text)
//   ui_driver bars PROGRAM NAME LIMIT_MS             NAME's rectangle shows the synthetic cameras' colour bars: across
//                                                    its middle row white, yellow, cyan, green, magenta, red and blue
//                                                    in that order, side by side and of about one width; prints what
//                                                    the row showed
//   ui_driver text PROGRAM NAME TEXT LIMIT_MS        NAME shows TEXT in its last line (_VKLIVE_TEXTS: what a label
//                                                    or an input shows, the newest line of a chat list); prints
//                                                    "text=LINE", the line last seen
//   ui_driver matches PROGRAM NAME REGEX LIMIT_MS    NAME's last line as a whole matches the ECMAScript REGEX (a
//                                                    figure such as "[0-9]+ms"); prints "text=LINE" as `text` does
//   ui_driver controls PROGRAM                       prints each window's published controls and texts
//   ui_driver shot PROGRAM NAME FILE                 writes the window that shows NAME as a PNG
// Exit code 0 when the step held, 1 when it did not within its limit, 2 on a usage error.
#include <X11/Xlib.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/x11/XvfbDisplay.h"

namespace {

namespace fs = std::filesystem;
using vktest::XvfbDisplay;

constexpr char kControls[] = "_VKLIVE_CONTROLS";
constexpr char kTexts[] = "_VKLIVE_TEXTS";
constexpr char kUsage[] =
    "usage: ui_driver wait|gone|click|raise|focused PROGRAM NAME LIMIT_MS | type TEXT | key KEYSYM | "
    "painted PROGRAM NAME PERCENT LIMIT_MS | bars PROGRAM NAME LIMIT_MS | text PROGRAM NAME TEXT LIMIT_MS | "
    "matches PROGRAM NAME REGEX LIMIT_MS | controls PROGRAM | shot PROGRAM NAME FILE\n";
// A pixel counts as strongly coloured when its brightest and darkest channels differ by at least this much.
constexpr int kSaturatedSpread = 96;
// The colour bars of the synthetic cameras, left to right (the eighth, black, is not told from a dark canvas), and
// how far a pixel's channel may lie from a bar's after conversion, scaling and coding.
constexpr uint32_t kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};
constexpr int kBarTolerance = 64;
// A bar narrower than this many pixels, or further than this share from the bars' mean width, is no bar.
constexpr int kMinBarWidth = 4;
constexpr double kBarWidthSpread = 0.4;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Found {
    unsigned long window = 0;
    pid_t pid = 0;
    Box box;
};

// "x y width height name" lines.
std::map<std::string, Box> ParseControls(const std::string& text) {
    std::map<std::string, Box> controls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Box b;
        std::string name;
        if (fields >> b.x >> b.y >> b.width >> b.height && std::getline(fields >> std::ws, name)) controls[name] = b;
    }
    return controls;
}

// "name<TAB>line" lines.
std::map<std::string, std::string> ParseTexts(const std::string& text) {
    std::map<std::string, std::string> texts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && tab > 0) texts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return texts;
}

std::set<pid_t> ProcessesOf(const std::string& program) {
    std::set<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = readdir(proc)) {
        const auto pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (pid <= 0) continue;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/" + std::string(entry->d_name) + "/exe", ec);
        if (!ec && exe == program) pids.insert(pid);
    }
    closedir(proc);
    return pids;
}

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, sep);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// The first viewable window of the program that publishes every name; its box is that of the first name.
std::optional<Found> FindControls(XvfbDisplay& x, const std::string& program, const std::vector<std::string>& names) {
    const std::set<pid_t> pids = ProcessesOf(program);
    for (unsigned long w : x.TopLevelWindows()) {
        const auto pid = static_cast<pid_t>(x.Pid(w));
        if (!pids.count(pid) || !x.Viewable(w)) continue;
        const auto controls = ParseControls(x.TextProperty(w, kControls));
        bool all = true;
        for (const auto& name : names) all = all && controls.count(name);
        if (!all) continue;
        return Found{w, pid, controls.at(names.front())};
    }
    return std::nullopt;
}

// The line NAME shows in the first viewable window of the program that publishes a text for it.
std::optional<std::string> ShownText(XvfbDisplay& x, const std::string& program, const std::string& name) {
    const std::set<pid_t> pids = ProcessesOf(program);
    for (unsigned long w : x.TopLevelWindows()) {
        if (!pids.count(static_cast<pid_t>(x.Pid(w))) || !x.Viewable(w)) continue;
        const auto texts = ParseTexts(x.TextProperty(w, kTexts));
        const auto found = texts.find(name);
        if (found != texts.end()) return found->second;
    }
    return std::nullopt;
}

int Limit(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

// The percentage of the control's pixels that are strongly coloured.
size_t ColouredPercent(XvfbDisplay& x, const Found& found) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!x.Screenshot(found.window, &pixels, &width, &height)) return 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    if (!x.Geometry(found.window, &wx, &wy, &ww, &wh)) return 0;
    size_t total = 0, coloured = 0;
    for (int row = found.box.y - wy; row < found.box.y - wy + found.box.height; ++row) {
        for (int col = found.box.x - wx; col < found.box.x - wx + found.box.width; ++col) {
            if (row < 0 || col < 0 || row >= height || col >= width) continue;
            const uint32_t p = pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
            const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>(p & 0xFF);
            ++total;
            if (std::max({r, g, b}) - std::min({r, g, b}) >= kSaturatedSpread) ++coloured;
        }
    }
    return total == 0 ? 0 : coloured * 100 / total;
}

// The bar a pixel shows, or -1.
int BarOf(uint32_t pixel) {
    for (int bar = 0; bar < static_cast<int>(std::size(kBars)); ++bar) {
        bool near = true;
        for (int shift = 0; shift <= 16 && near; shift += 8) {
            near = std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                            static_cast<int>((kBars[bar] >> shift) & 0xFF)) <= kBarTolerance;
        }
        if (near) return bar;
    }
    return -1;
}

// Whether the control's middle row shows the bars; `seen` tells the runs it showed ("bar:width ...").
bool ShowsBars(XvfbDisplay& x, const Found& found, std::string* seen) {
    seen->clear();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!x.Screenshot(found.window, &pixels, &width, &height)) return false;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    if (!x.Geometry(found.window, &wx, &wy, &ww, &wh)) return false;
    const int row = found.box.y - wy + found.box.height / 2;
    if (row < 0 || row >= height) return false;
    // Runs of one bar along the row (pixels of no bar end a run).
    std::vector<std::pair<int, int>> runs;  // bar, width
    for (int col = std::max(0, found.box.x - wx); col < std::min(width, found.box.x - wx + found.box.width); ++col) {
        const int bar = BarOf(pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)]);
        if (!runs.empty() && runs.back().first == bar) {
            ++runs.back().second;
        } else {
            runs.emplace_back(bar, 1);
        }
    }
    std::vector<std::pair<int, int>> wide;
    for (const auto& run : runs) {
        if (run.first >= 0 && run.second >= kMinBarWidth) wide.push_back(run);
        if (run.first >= 0) *seen += std::to_string(run.first) + ":" + std::to_string(run.second) + " ";
    }
    // The seven bars in order, one after the other.
    for (size_t start = 0; start + std::size(kBars) <= wide.size(); ++start) {
        bool inOrder = true;
        double sum = 0;
        for (size_t i = 0; i < std::size(kBars) && inOrder; ++i) {
            inOrder = wide[start + i].first == static_cast<int>(i);
            sum += wide[start + i].second;
        }
        if (!inOrder) continue;
        const double mean = sum / static_cast<double>(std::size(kBars));
        bool even = true;
        for (size_t i = 0; i < std::size(kBars); ++i) {
            even = even && std::abs(wide[start + i].second - mean) <= mean * kBarWidthSpread;
        }
        if (even) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fputs("ui_driver: no DISPLAY\n", stderr);
        return 2;
    }
    XvfbDisplay* x = XvfbDisplay::Attach(display);
    if (x == nullptr) {
        std::fprintf(stderr, "ui_driver: %s\n", XvfbDisplay::LastError().c_str());
        return 2;
    }
    const std::string step = argv[1];
    if ((step == "wait" || step == "click" || step == "gone" || step == "raise" || step == "focused") && argc == 5) {
        const std::string program = argv[2];
        const auto names = Split(argv[3], ',');
        std::optional<Found> found;
        const bool held = XvfbDisplay::PumpUntil(
            nullptr,
            [&] {
                found = FindControls(*x, program, names);
                if (step == "focused") return found.has_value() && x->KeyboardFocus() == found->window;
                return step == "gone" ? !found.has_value() : found.has_value();
            },
            Limit(argv[4]));
        if (!held) {
            std::fprintf(stderr, "ui_driver: %s %s: not within %s ms\n", step.c_str(), argv[3], argv[4]);
            return 1;
        }
        if (step == "click") x->Click(found->box.x + found->box.width / 2, found->box.y + found->box.height / 2);
        if (step == "raise") x->Raise(found->window);
        if (found) std::printf("window=%lu pid=%d\n", found->window, static_cast<int>(found->pid));
        x->Sync();
        return 0;
    }
    if (step == "type" && argc == 3) {
        x->Type(argv[2]);
        x->Sync();
        return 0;
    }
    if (step == "key" && argc == 3) {
        const KeySym sym = XStringToKeysym(argv[2]);
        if (sym == NoSymbol) {
            std::fprintf(stderr, "ui_driver: no key %s\n", argv[2]);
            return 2;
        }
        x->Key(sym);
        x->Sync();
        return 0;
    }
    if (step == "painted" && argc == 6) {
        const std::string program = argv[2];
        const size_t wanted = static_cast<size_t>(std::strtoul(argv[4], nullptr, 10));
        size_t seen = 0;
        const bool held = XvfbDisplay::PumpUntil(
            nullptr,
            [&] {
                const auto found = FindControls(*x, program, {argv[3]});
                seen = found ? ColouredPercent(*x, *found) : 0;
                return seen >= wanted;
            },
            Limit(argv[5]));
        std::printf("coloured=%zu%%\n", seen);
        return held ? 0 : 1;
    }
    if (step == "bars" && argc == 5) {
        std::string seen;
        const bool held = XvfbDisplay::PumpUntil(
            nullptr,
            [&] {
                const auto found = FindControls(*x, argv[2], {argv[3]});
                return found && ShowsBars(*x, *found, &seen);
            },
            Limit(argv[4]));
        std::printf("bars=%s\n", seen.c_str());
        return held ? 0 : 1;
    }
    if (step == "text" && argc == 6) {
        const std::string wanted = argv[4];
        std::string seen;
        const bool held = XvfbDisplay::PumpUntil(
            nullptr,
            [&] {
                seen = ShownText(*x, argv[2], argv[3]).value_or(std::string());
                return seen.find(wanted) != std::string::npos;
            },
            Limit(argv[5]));
        std::printf("text=%s\n", seen.c_str());
        if (!held) std::fprintf(stderr, "ui_driver: text %s: no \"%s\" within %s ms\n", argv[3], argv[4], argv[5]);
        return held ? 0 : 1;
    }
    if (step == "matches" && argc == 6) {
        std::regex pattern;
        try {
            pattern = std::regex(argv[4], std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            std::fprintf(stderr, "ui_driver: not a pattern: %s\n", argv[4]);
            return 2;
        }
        std::string seen;
        const bool held = XvfbDisplay::PumpUntil(
            nullptr,
            [&] {
                const std::optional<std::string> shown = ShownText(*x, argv[2], argv[3]);
                seen = shown.value_or(std::string());
                return shown.has_value() && std::regex_match(seen, pattern);
            },
            Limit(argv[5]));
        std::printf("text=%s\n", seen.c_str());
        if (!held) std::fprintf(stderr, "ui_driver: matches %s: not /%s/ within %s ms\n", argv[3], argv[4], argv[5]);
        return held ? 0 : 1;
    }
    if (step == "controls" && argc == 3) {
        const std::set<pid_t> pids = ProcessesOf(argv[2]);
        for (unsigned long w : x->TopLevelWindows()) {
            const auto pid = static_cast<pid_t>(x->Pid(w));
            if (!pids.count(pid) || !x->Viewable(w)) continue;
            std::printf("window %lu pid %d \"%s\"\n%s\ntexts:\n%s\n", w, static_cast<int>(pid),
                        x->TextProperty(w, "_NET_WM_NAME").c_str(), x->TextProperty(w, kControls).c_str(),
                        x->TextProperty(w, kTexts).c_str());
        }
        return 0;
    }
    if (step == "shot" && argc == 5) {
        const auto found = FindControls(*x, argv[2], {argv[3]});
        if (!found) return 1;
        return x->SaveScreenshot(found->window, argv[4]) ? 0 : 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
