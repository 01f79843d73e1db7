// Device ids, format tables, capability matching and the size guess of the camera source.
#include "module/win-dshow/CaptureMatch.h"

#include <obs.h>

#include <algorithm>
#include <cstdio>

#include "base/TextConv.h"
#include "common/EngineFormats.h"

namespace win_dshow {

namespace {

// Answers the camera source's questions about device ids, formats and sizes without touching a
// device. EncodeDeviceId and DecodeDeviceId convert between a name and path pair and one settings
// string. MatchCapabilities is the core test of a size, format and interval against a capability
// list; ResolutionAvailable uses its size test alone, and GuessVideoConfig runs it on candidate
// sizes from small to large. Frame intervals are in units of 100 ns.
constexpr char kFile[] = "CaptureMatch.cpp";
constexpr char kGuessStart[] = "[f:%s:%d][INFO] start Guess Video Config2 f:%d, rW:%d, rH:%d, interval:%u, rate:%d";
constexpr char kGuessFailed[] = "[f:%s:%d][WARN] Guess Video Config2 #wran not match guess w:%d,h:%d!!!";
constexpr char kGuessFound[] = "[f:%s:%d][INFO] Guess Video Config2 the guess caps w:%d, h:%d, interval:%ld";
// Widens both ends of an interval range by 2 microseconds, so rounding does not cause a mismatch:
// a minimum of 333333 still accepts 333313.
constexpr int64_t kIntervalTolerance = 20;
constexpr int64_t kUnitsPerSecond = 10000000;

using DShow::VideoFormat;

struct FormatRow {
    VideoFormat format;
    const char* name;
};
constexpr FormatRow kFormatNames[] = {
    {VideoFormat::Any, "VideoFormat.Any"}, {VideoFormat::ARGB, "ARGB"}, {VideoFormat::XRGB, "XRGB"},
    {VideoFormat::I420, "I420"},           {VideoFormat::NV12, "NV12"}, {VideoFormat::YV12, "YV12"},
    {VideoFormat::Y800, "Y800"},           {VideoFormat::YVYU, "YVYU"}, {VideoFormat::YUY2, "YUY2"},
    {VideoFormat::UYVY, "UYVY"},           {VideoFormat::HDYC, "HDYC"}, {VideoFormat::MJPEG, "MJPEG"},
    {VideoFormat::H264, "H264"},
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so replacing "#" with "#22" does not find its
    // own "#" again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string Escape(const std::wstring& text) {
    std::string out = base::WideToUtf8(text);
    // The "#" must go first, or the one in "#3A" would be escaped again. "a#b:c" becomes
    // "a#22b#3Ac".
    ReplaceAll(out, "#", "#22");
    ReplaceAll(out, ":", "#3A");
    return out;
}

std::wstring Unescape(std::string text) {
    // Undoes Escape in reverse order. A literal "#3A" is stored as "#223A"; undoing "#22" first
    // would turn it into "#3A" and then wrongly into ":".
    ReplaceAll(text, "#3A", ":");
    ReplaceAll(text, "#22", "#");
    return base::Utf8ToWide(text);
}

uint64_t Distance(int64_t a, int64_t b) {
    // Subtracting as unsigned avoids signed overflow, for example between -1 and INT64_MAX.
    return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                 : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

bool SizeInRange(const DShow::VideoCapability& cap, int width, int height) {
    return cap.minWidth <= width && width <= cap.maxWidth && cap.minHeight <= height && height <= cap.maxHeight;
}

// Leaves out Any, Y800, HDYC and H264.
bool GuessableFormat(VideoFormat format) {
    switch (format) {
        case VideoFormat::ARGB:
        case VideoFormat::XRGB:
        case VideoFormat::I420:
        case VideoFormat::NV12:
        case VideoFormat::YV12:
        case VideoFormat::YVYU:
        case VideoFormat::YUY2:
        case VideoFormat::UYVY:
        case VideoFormat::MJPEG:
            return true;
        default:
            return false;
    }
}

int Ratio(int width, int height) {
    // Compares aspects in truncated tenths: 1920x1080 and 1366x768 both give 17, 640x480 gives 13.
    // The caller rules out a zero height.
    return static_cast<int>(static_cast<float>(width) / static_cast<float>(height) * 10.0f);
}

}  // namespace

std::string EncodeDeviceId(const DShow::DeviceId& id) { return Escape(id.name) + ":" + Escape(id.path); }

bool DecodeDeviceId(const std::string& text, DShow::DeviceId& id) {
    // Splitting comes before unescaping, so the first ":" is the separator and a colon within the
    // name is still "#3A".
    const size_t colon = text.find(':');
    if (text.empty() || colon == std::string::npos) return false;
    id.name = Unescape(text.substr(0, colon));
    id.path = Unescape(text.substr(colon + 1));
    return true;
}

const char* VideoFormatName(VideoFormat format) {
    for (const FormatRow& row : kFormatNames) {
        if (row.format == format) return row.name;
    }
    return "VideoFormat.Unknown";
}

std::vector<VideoFormat> VideoFormatTable() {
    std::vector<VideoFormat> formats;
    for (const FormatRow& row : kFormatNames) formats.push_back(row.format);
    return formats;
}

int ToRiririrVideoFormat(VideoFormat format) {
    switch (format) {
        case VideoFormat::ARGB:
            return obs_func::kEngineFormatARGB;
        case VideoFormat::XRGB:
            return obs_func::kEngineFormatXRGB;
        case VideoFormat::I420:
        // YV12 shares the I420 code because DeliverVideo swaps its two chroma plane pointers.
        case VideoFormat::YV12:
            return obs_func::kEngineFormatI420;
        case VideoFormat::NV12:
            return obs_func::kEngineFormatNV12;
        case VideoFormat::Y800:
            return obs_func::kEngineFormatY800;
        case VideoFormat::YVYU:
            return obs_func::kEngineFormatYVYU;
        case VideoFormat::YUY2:
        case VideoFormat::MJPEG:
            return obs_func::kEngineFormatYUY2;
        case VideoFormat::UYVY:
        case VideoFormat::HDYC:
            return obs_func::kEngineFormatUYVY;
        default:
            return obs_func::kEngineFormatNone;
    }
}

bool MatchCapabilities(const std::vector<DShow::VideoCapability>& caps, int width, int height, VideoFormat format,
                       int64_t interval, MatchState* state) {
    for (const DShow::VideoCapability& cap : caps) {
        if (!SizeInRange(cap, width, height)) continue;
        // Without a state the size alone decides; format and interval are ignored.
        if (state == nullptr) return true;
        if (format != VideoFormat::Any && cap.format != VideoFormat::Any && cap.format != format) continue;
        state->found = true;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. A wanted 333333 against a range starting at 400000 gives 400000.
        const int64_t candidate = std::clamp(interval, cap.minInterval, std::max(cap.minInterval, cap.maxInterval));
        if (Distance(interval, candidate) < Distance(interval, state->best)) state->best = candidate;
        // With no wanted interval the clamp has already picked the capability's shortest interval,
        // so the first compatible entry ends the walk.
        if (interval == 0 || interval == -1) return true;
        if (cap.minInterval - kIntervalTolerance <= interval && interval <= cap.maxInterval + kIntervalTolerance) {
            return true;
        }
    }
    return false;
}

bool ResolutionAvailable(const DShow::VideoDevice& device, int width, int height) {
    return MatchCapabilities(device.caps, width, height, VideoFormat::Any, 0, nullptr);
}

bool GuessVideoConfig(const DShow::VideoDevice& device, VideoFormat format, int wantWidth, int wantHeight,
                      int64_t& interval, int minRate, int& width, int& height) {
    blog(LOG_INFO, kGuessStart, kFile, __LINE__, static_cast<int>(format), wantWidth, wantHeight,
         static_cast<unsigned>(interval), minRate);
    MatchState state;
    if (device.caps.empty() || wantHeight == 0) {
        blog(LOG_WARNING, kGuessFailed, kFile, __LINE__, wantWidth, wantHeight);
        return false;
    }
    // Sorts a copy, so matching below still sees the device's own order. The 64-bit product avoids
    // overflow, and the stable sort keeps equal sizes in device order.
    std::vector<DShow::VideoCapability> sorted = device.caps;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return static_cast<int64_t>(a.minWidth) * a.minHeight < static_cast<int64_t>(b.minWidth) * b.minHeight;
    });
    const int wantRatio = Ratio(wantWidth, wantHeight);
    for (const DShow::VideoCapability& cap : sorted) {
        if (cap.minWidth < wantWidth || cap.minHeight < wantHeight || cap.minHeight == 0) continue;
        if (Ratio(cap.minWidth, cap.minHeight) != wantRatio) continue;
        if (!GuessableFormat(cap.format)) continue;
        const bool matched = MatchCapabilities(device.caps, cap.minWidth, cap.minHeight, format, interval, &state);
        // A compatible format with no fitting interval is still usable at its closest one: wanting
        // 333333 from a camera fixed at 400000 gives 25 frames per second.
        if (!matched && !state.found) continue;
        // Guards the division below against zero.
        if (state.best <= 0) continue;
        const int64_t rate = kUnitsPerSecond / state.best;
        if (rate < minRate) continue;
        // The outputs are written on success only, so a failed guess leaves the caller's values as
        // they were.
        width = cap.minWidth;
        height = cap.minHeight;
        interval = state.best;
        blog(LOG_INFO, kGuessFound, kFile, __LINE__, width, height, static_cast<long>(interval));
        return true;
    }
    blog(LOG_WARNING, kGuessFailed, kFile, __LINE__, wantWidth, wantHeight);
    return false;
}

bool ParseResolution(const std::string& text, int& width, int& height) {
    if (text.empty()) return false;
    // Text after the second number is ignored, so "1280x720p" passes. "1920" fails, though width
    // has been written by then.
    return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2;
}

}  // namespace win_dshow
