// FLV tags of encoded packets and the "onMetaData" script tag of a track: the bytes the RTMP output sends and the FLV
// file output writes. Multi-byte integers are big-endian; script data is AMF0.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace flv_mux {

// Size of the file header with the previous tag size that follows it.
constexpr size_t kFileHeaderSize = 13;
// Offset in a file of the first named value ("duration") of the metadata that follows the file header.
constexpr long kFileInfoOffset = 42;

// What the "onMetaData" tag of one track tells.
struct TrackMetadata {
    bool hasVideo = false;  // track 0 with a video encoder that has a video output
    double width = 0;
    double height = 0;
    double videoDataRate = 0;
    double frameRate = 0;
    bool encrypt = false;
    bool hasAudio = false;  // the track's audio encoder has an audio output
    double audioDataRate = 0;
    double audioSampleRate = 0;
    double audioChannels = 0;
};

// The tag time in milliseconds: dts × 1000 / timebase denominator (64-bit arithmetic, cut to 32 bits).
int32_t TagTimeMs(const encoder_packet& packet);

// One audio or video tag with its previous tag size; `isHeader` marks a sequence header. A packet without data gives
// no bytes (logged).
std::vector<uint8_t> MuxPacket(const encoder_packet& packet, bool isHeader);

// The script tag of a track (count field 14 for track 0, 9 for the others), preceded by the file header when asked.
std::vector<uint8_t> MetadataTag(size_t track, const TrackMetadata& meta, bool fileHeader);

// The track's values as the output's encoders give them; none for a track above 0 without an audio encoder.
std::optional<TrackMetadata> ReadTrackMetadata(obs_output_t* output, size_t track);

// ReadTrackMetadata, then MetadataTag.
std::optional<std::vector<uint8_t>> BuildMetadata(obs_output_t* output, size_t track, bool fileHeader);

// The two named values ("duration" in seconds, "fileSize" in bytes) that a finished file carries at kFileInfoOffset.
std::vector<uint8_t> FileInfo(double durationSec, double fileSize);

}  // namespace flv_mux
