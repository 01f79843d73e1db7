// The camera source's platform-free rules: encoded device ids, video format names and codes, capability matching
// and the guess of a size a camera offers near a wanted one.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/win-dshow/dshow/CaptureTypes.h"

namespace win_dshow {

// "name:path", each half UTF-8 with "#" as "#22" and then ":" as "#3A".
std::string EncodeDeviceId(const DShow::DeviceId& id);
// Splits at the first ":" and undoes the escapes; false for an empty text or one without ":".
bool DecodeDeviceId(const std::string& text, DShow::DeviceId& id);

const char* VideoFormatName(DShow::VideoFormat format);
// The 13 named formats, Any first, in their listing order.
std::vector<DShow::VideoFormat> VideoFormatTable();
// The engine's frame-format code of a device format; 0 for one it does not take.
int ToRiririrVideoFormat(DShow::VideoFormat format);

// The state a matching walk shares with its caller: whether a format-compatible capability was seen, and the
// closest interval seen so far.
struct MatchState {
    bool found = false;
    int64_t best = INT64_MAX;
};

// Walks `caps` in order and answers whether one passes the size test and, with `state`, the format, closest-interval
// and interval-in-range tests (an interval of 0 or -1 passes the last).
bool MatchCapabilities(const std::vector<DShow::VideoCapability>& caps, int width, int height,
                       DShow::VideoFormat format, int64_t interval, MatchState* state);
// Whether some capability's size range holds width x height.
bool ResolutionAvailable(const DShow::VideoDevice& device, int width, int height);

// The smallest capability size of the wanted aspect at least the wanted size, of a raw or MJPEG format, whose
// closest interval gives at least `minRate` frames per second. On success `interval` is that interval.
bool GuessVideoConfig(const DShow::VideoDevice& device, DShow::VideoFormat format, int wantWidth, int wantHeight,
                      int64_t& interval, int minRate, int& width, int& height);

// Parses "%dx%d"; false for an empty text or one that does not give two numbers.
bool ParseResolution(const std::string& text, int& width, int& height);

}  // namespace win_dshow
