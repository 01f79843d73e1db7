// Reading a push's recording back with ffprobe and ffmpeg.
#include "libonair/livecontrol/PushRecording.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "common/TestPatternSource.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"

namespace onair_test {

namespace {

// Upper limit in milliseconds for each ffprobe or ffmpeg run in these helpers, passed to
// ChildProcess::Run.
constexpr uint64_t kToolLimitMs = 60'000;
// The crop in DecodeVideo, its bytes per frame and the row width given to ReadNumber all come from
// these two sizes, so they must stay in step with what TestPatternSource draws.
constexpr int kCodeWidth = obs_func::TestPatternSource::kNumberBits * obs_func::TestPatternSource::kNumberBlock;
constexpr int kCodeHeight = obs_func::TestPatternSource::kNumberBlock;
constexpr char kUuidField[] = "uuid_iso_iec_11578[";
constexpr char kPayloadField[] = "user_data_payload_byte[";

// The number a text begins with, or nothing ("N/A", a side-data line).
std::optional<double> Number(const std::string& text) {
    // strtod leaves end at the start when it parses nothing, which tells "N/A" from a real 0. Text
    // after the number is ignored, so "0.033,x" gives 0.033.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return std::nullopt;
    return value;
}

// An empty field between two commas is kept, so later fields hold their positions and Examine can
// address them by index.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// The value after the last "= " of a trace line.
int TraceValue(const std::string& line) {
    const size_t at = line.rfind("= ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 2);
}

}  // namespace

// The run's result is not looked at here: a tool that fails shows up only as missing or odd text,
// which the callers' parsing has to tolerate.
std::string Capture(const vktest::TempDir& dir, const std::string& name, const std::vector<std::string>& argv) {
    vktest::ChildProcess::Run(argv, dir.File(name), kToolLimitMs);
    return dir.Read(name);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

Recording Examine(const std::string& path, const vktest::TempDir& dir) {
    Recording r;
    r.streams = Capture(
        dir, "streams.txt",
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels", "-of", "default=nw=1", path});
    for (const std::string& line :
         Lines(Capture(dir, "packets.txt",
                       {"ffprobe", "-v", "error", "-show_entries",
                        "packet=codec_type,pts_time,dts_time,duration_time,size", "-of", "csv=p=0", path}))) {
        // codec_type, pts_time, dts_time, duration_time, size (ffprobe's own order)
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 5) continue;
        // A packet without a presentation time is left out altogether, its bytes included.
        const std::optional<double> start = Number(f[1]);
        if (!start) continue;
        const double end = *start + Number(f[3]).value_or(0);
        // The maximum is needed because packets come in decoding order: with reordered frames the
        // last one in the file need not end last. Indexing creates the entry at 0 on first use.
        r.lastPacketS[f[0]] = std::max(r.lastPacketS[f[0]], end);
        r.bytes[f[0]] += Number(f[4]).value_or(0);
        // A packet without a decoding time takes its presentation time, so the list keeps one
        // entry per counted video packet.
        if (f[0] == "video") r.videoDts.push_back(Number(f[2]).value_or(*start));
    }
    for (const std::string& line : Lines(Capture(dir, "frames.txt",
                                                 {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                                  "frame=pts_time", "-of", "csv=p=0", path}))) {
        if (const std::optional<double> pts = Number(line)) r.videoPts.push_back(*pts);
    }
    const std::string pcm = dir.File("tone.raw");
    // Mono 16-bit samples at a fixed 44100 Hz, so the frequency below needs no knowledge of the
    // recording's own layout or rate.
    vktest::ChildProcess::Run(
        {"ffmpeg", "-v", "error", "-y", "-i", path, "-vn", "-ac", "1", "-ar", "44100", "-f", "s16le", pcm},
        dir.File("ffmpeg.txt"), kToolLimitMs);
    const std::vector<uint8_t> bytes = vktest::FlvTagReader::FileBytes(pcm);
    std::vector<int16_t> samples(bytes.size() / 2);
    // An odd trailing byte is dropped by the halved size, and the copy is skipped for no samples,
    // when data() may be null.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // Up to a second from the middle: the encoder's start and end are left out.
    const size_t window = std::min<size_t>(44100, samples.size() / 2);
    // With less than a tenth of a second to look at, toneHz stays 0.
    if (window >= 4410) {
        const size_t from = (samples.size() - window) / 2;
        int crossings = 0;
        // The window is at most half the samples and centred, so it ends by three quarters of them
        // and reading i + 1 stays in range.
        for (size_t i = from; i < from + window; ++i) crossings += (samples[i] < 0) != (samples[i + 1] < 0) ? 1 : 0;
        // A tone changes sign twice per cycle: 880 crossings in 44100 samples give 440 Hz.
        r.toneHz = crossings / 2.0 * 44100.0 / static_cast<double>(window);
    }
    return r;
}

// The time is the end of the last audio packet counted from 0: 160000 bytes ending at 10 s give
// 128 kbit/s. Missing audio or an end of 0 gives 0.
double AudioKbps(const Recording& r) {
    const auto bytes = r.bytes.find("audio");
    const auto end = r.lastPacketS.find("audio");
    if (bytes == r.bytes.end() || end == r.lastPacketS.end() || end->second <= 0) return 0;
    return bytes->second * 8 / end->second / 1000;
}

std::map<std::string, std::string> StreamOf(const std::string& text, const std::string& codec) {
    std::vector<std::map<std::string, std::string>> streams;
    for (const std::string& line : Lines(text)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // codec_name opens a new stream's record, so it has to come before that stream's other
        // fields. Lines after the last stream, such as format tags, land in the last record.
        if (key == "codec_name") streams.emplace_back();
        if (!streams.empty()) streams.back()[key] = line.substr(eq + 1);
    }
    for (const auto& fields : streams) {
        auto it = fields.find("codec_name");
        if (it != fields.end() && it->second == codec) return fields;
    }
    return {};
}

// "30000/1001" gives about 29.97; a text without a slash or with a zero denominator gives 0.
double Rate(const std::string& fraction) {
    const size_t slash = fraction.find('/');
    if (slash == std::string::npos) return 0;
    const double den = std::stod(fraction.substr(slash + 1));
    return den != 0 ? std::stod(fraction.substr(0, slash)) / den : 0;
}

DecodedVideo DecodeVideo(const std::string& path, const vktest::TempDir& dir) {
    const std::string strip = dir.File("numbers.gray");
    const std::string crop = "crop=" + std::to_string(kCodeWidth) + ":" + std::to_string(kCodeHeight) + ":0:0";
    // Every decoded frame once, as decoded (no rate conversion).
    vktest::ChildProcess::Run({"ffmpeg", "-v", "error", "-y", "-i", path, "-an", "-vf", crop, "-fps_mode",
                               "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", strip},
                              dir.File("numbers.txt"), kToolLimitMs);
    DecodedVideo video;
    video.errors = dir.Read("numbers.txt");
    const std::vector<uint8_t> bytes = vktest::FlvTagReader::FileBytes(strip);
    const size_t frameBytes = static_cast<size_t>(kCodeWidth) * kCodeHeight;
    // Gray output is one byte per pixel with no padding, so frames lie back to back; an incomplete
    // frame at the end is not read.
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        video.numbers.push_back(obs_func::TestPatternSource::ReadNumber(bytes.data() + at, kCodeWidth));
    return video;
}

// For 5 6 7 7 7 9 the text is "5-7 7*2 9 ", with 2 repeats, 1 skip and 1 skipped frame: the first
// 7 belongs to the rising run, and the other two form their own.
FrameSteps CountSteps(const std::vector<uint32_t>& numbers) {
    FrameSteps steps;
    steps.frames = numbers.size();
    // The text names the numbers as runs: "a-b" counts up one by one, "a*n" shows a n times.
    size_t runStart = 0;
    auto closeRun = [&](size_t end) {
        if (runStart >= end) return;
        const uint32_t first = numbers[runStart];
        const uint32_t last = numbers[end - 1];
        const size_t length = end - runStart;
        if (length > 1 && first == last) {
            steps.text += std::to_string(first) + "*" + std::to_string(length) + " ";
        } else if (length > 1) {
            steps.text += std::to_string(first) + "-" + std::to_string(last) + " ";
        } else {
            steps.text += std::to_string(first) + " ";
        }
        runStart = end;
    };
    for (size_t i = 1; i < numbers.size(); ++i) {
        // Signed 64-bit, so a number that goes back gives a negative step instead of wrapping.
        const int64_t step = static_cast<int64_t>(numbers[i]) - static_cast<int64_t>(numbers[i - 1]);
        // A run's second number fixes its step, 0 or 1, and later numbers must repeat that step to
        // stay in it.
        const bool sameRun = i - runStart == 1 ? step == 0 || step == 1
                                               : step == static_cast<int64_t>(numbers[runStart + 1]) -
                                                             static_cast<int64_t>(numbers[runStart]);
        if (!sameRun) closeRun(i);
        if (step == 1) continue;
        if (step == 0) ++steps.repeats;
        if (step > 1) {
            ++steps.skips;
            steps.skipped += static_cast<size_t>(step - 1);
        }
        if (step < 0) ++steps.backward;
    }
    // The last run has no following number to close it; for empty input this adds nothing.
    closeRun(numbers.size());
    return steps;
}

std::vector<UserData> UserDataUnits(const std::string& path, const vktest::TempDir& dir) {
    // Only the SEI units (type 6) are traced: the slice headers of every picture would make the trace tens of times
    // longer, and reading it back dominated the tests' time on a loaded machine.
    const std::string trace = Capture(dir, "trace.txt",
                                      {"ffmpeg", "-hide_banner", "-v", "info", "-i", path, "-an", "-c:v", "copy",
                                       "-bsf:v", "filter_units=pass_types=6,trace_headers", "-f", "null", "-"});
    std::vector<UserData> units;
    for (const std::string& line : Lines(trace)) {
        if (line.find(kUuidField) != std::string::npos) {
            // The field name ends in its bracket, so this matches index 0 but not 10: the
            // identifier's first byte starts a new unit, and the bytes after it go to the newest
            // one.
            if (line.find(std::string(kUuidField) + "0]") != std::string::npos) units.emplace_back();
            if (!units.empty()) units.back().identifier.push_back(static_cast<uint8_t>(TraceValue(line)));
        } else if (line.find(kPayloadField) != std::string::npos && !units.empty()) {
            units.back().payload.push_back(static_cast<uint8_t>(TraceValue(line)));
        }
    }
    return units;
}

}  // namespace onair_test
