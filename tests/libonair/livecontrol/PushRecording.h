// What a push left on the RTMP server, read back with ffprobe and ffmpeg: the streams, the packets' times and sizes,
// the decoded frames' times and the numbers a numbered synthetic camera drew into them, the tone's frequency, the
// decoder's complaints and the user data (SEI) units the video carried.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace onair_test {

struct Recording {
    std::string streams;                        // ffprobe's codec, size, rate and layout lines
    std::map<std::string, double> lastPacketS;  // "video"/"audio" → the last packet's end in seconds
    std::map<std::string, double> bytes;        // "video"/"audio" → the packets' bytes
    std::vector<double> videoPts;               // decoded video frames' times, in order
    std::vector<double> videoDts;               // video packets' decoding times, in file order
    double toneHz = 0;                          // the decoded audio's frequency by zero crossings
};

// Runs a program with its output in `dir`/`name` and answers that output.
std::string Capture(const vktest::TempDir& dir, const std::string& name, const std::vector<std::string>& argv);
// Non-empty lines of a text.
std::vector<std::string> Lines(const std::string& text);

Recording Examine(const std::string& path, const vktest::TempDir& dir);
// The audio's bit rate in kbit/s from its packets' bytes between its first and last packet.
double AudioKbps(const Recording& r);

// ffprobe's "key=value" fields of the stream with that codec; empty when there is none.
std::map<std::string, std::string> StreamOf(const std::string& text, const std::string& codec);
// "30/1" → 30.
double Rate(const std::string& fraction);

// The video decoded once: the frame numbers of a numbered synthetic camera, one per decoded frame in order, and what
// the decoder said at level "error" (empty when it took all of it without complaint).
struct DecodedVideo {
    std::vector<uint32_t> numbers;
    std::string errors;
};
DecodedVideo DecodeVideo(const std::string& path, const vktest::TempDir& dir);

// How decoded frame numbers step: each step is +1 unless a frame repeats (0) or frames were skipped (more than 1).
struct FrameSteps {
    size_t frames = 0;
    size_t repeats = 0;
    size_t skips = 0;     // steps above 1
    size_t skipped = 0;   // frames missing in them
    size_t backward = 0;  // steps below 0
    std::string text;     // the numbers as runs ("a-b" one by one, "a*n" a repeated), for a failure's message
};
FrameSteps CountSteps(const std::vector<uint32_t>& numbers);

// One user-data unit as the H.264 parser read it from the video: the 16-byte identifier and the payload, escaping
// removed.
struct UserData {
    std::vector<uint8_t> identifier;
    std::vector<uint8_t> payload;
};
std::vector<UserData> UserDataUnits(const std::string& path, const vktest::TempDir& dir);

}  // namespace onair_test
