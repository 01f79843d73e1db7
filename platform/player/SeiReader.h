// Finds the H.264 "user data unregistered" SEI messages in a packet: each carries a 16-byte id and a payload (the
// live messages a publisher puts into its stream).
//
// Threads: plain functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace playersdk {

struct SeiMessage {
    std::string id;       // the 16-byte identifier
    std::string payload;  // what follows it
};

// The NAL length size of an H.264 stream from its codec extradata: 1 to 4 for length-prefixed units (an AVC decoder
// configuration record), 0 for start-code units.
int NalLengthSize(const uint8_t* extradata, size_t size);

// The user-data SEI messages of one packet, in order; the x264 encoder's own information unit is not one of them.
// Broken units end the search without a result for them.
std::vector<SeiMessage> ReadUserDataSei(const uint8_t* data, size_t size, int nalLengthSize);

}  // namespace playersdk
