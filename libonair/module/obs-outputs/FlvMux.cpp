// FLV tags and AMF0 metadata of the output module.
#include "module/obs-outputs/FlvMux.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "common/ObsExt.h"
#include "util/OnairLog.h"

// Builds each tag as a byte vector: an 11-byte tag header, the body, then the tag's size so that a
// reader can step backwards. Media packets go through MuxPacket; metadata is first gathered from
// the output's encoders, then serialised as AMF0 and wrapped as a script tag. Everything is
// appended through Writer, which fixes the byte order in one place. FileInfo repeats the start of
// the metadata array, so its layout and that of AmfBody must change together.
#define LOG_AUDIO_DATA_ERR "----flv audio data err"
#define LOG_VIDEO_DATA_ERR "----flv video data err"

namespace flv_mux {

namespace {

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kTagScript = 18;
// The high half selects AAC and the rest says 44 kHz, 16-bit, stereo. FLV fixes these bits for
// AAC; the real rate and channels come from the sequence header.
constexpr uint8_t kAacStereo44k16 = 0xAF;
// The high half is the frame type, 1 for key and 2 for inter, and the low half 7 is AVC.
constexpr uint8_t kAvcKeyFrame = 0x17;
constexpr uint8_t kAvcInterFrame = 0x27;
constexpr size_t kTagHeaderSize = 11;
constexpr uint32_t kTrack0Count = 14;
constexpr uint32_t kOtherTrackCount = 9;

constexpr uint8_t kAmfNumber = 0;
constexpr uint8_t kAmfBoolean = 1;
constexpr uint8_t kAmfString = 2;
constexpr uint8_t kAmfEcmaArray = 8;

constexpr char kOnMetaData[] = "onMetaData";
// The "%s (libobs version " format filled with the module's name, then ")".
constexpr char kEncoderText[] = "obs-output module (libobs version )";
constexpr char kVideoCodecId[] = "avc1";
constexpr char kAudioCodecId[] = "mp4a";
constexpr char kBitrateKey[] = "bitrate";

// Appends to a vector it only refers to, so the vector must outlive the writer. The wider integers
// are built from the narrower ones, high part first, which gives big-endian output on any host.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void U24(uint32_t v) {
        U8(static_cast<uint8_t>(v >> 16));
        // The cast keeps the low 16 bits: 0x012345 is written as 01, then 23 45.
        U16(static_cast<uint16_t>(v));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v >> 16));
        U16(static_cast<uint16_t>(v));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v >> 32));
        U32(static_cast<uint32_t>(v));
    }
    void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
    // A two-byte length followed by the characters, with no terminator.
    void Text(std::string_view text) {
        U16(static_cast<uint16_t>(text.size()));
        Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // AMF0 values, each after its name.
    void Number(std::string_view name, double value) {
        Text(name);
        U8(kAmfNumber);
        // Sends the double's IEEE 754 bits high byte first, so 1.0 becomes 3F F0 and six zero
        // bytes.
        U64(std::bit_cast<uint64_t>(value));
    }
    void Boolean(std::string_view name, bool value) {
        Text(name);
        U8(kAmfBoolean);
        U8(value ? 1 : 0);
    }
    void String(std::string_view name, std::string_view value) {
        Text(name);
        U8(kAmfString);
        Text(value);
    }
    // Tag time: the low 24 bits, then bits 24-30 as the extension (the top bit stays clear).
    void Time(int32_t ms) {
        // For example, 16777216 ms (0x01000000, about 4.7 hours) gives three zero bytes and the
        // extension 1.
        const auto bits = static_cast<uint32_t>(ms);
        U24(bits & 0xFFFFFF);
        U8(static_cast<uint8_t>((bits >> 24) & 0x7F));
    }

private:
    std::vector<uint8_t>& out_;
};

void FileHeader(Writer& w) {
    w.U8('F');
    w.U8('L');
    w.U8('V');
    w.U8(1);
    w.U8(5);  // audio and video
    // The header's own length, 3 + 1 + 1 + 4 = 9; the zero after it is the size of the tag before
    // the first one. Together they make the 13 bytes of kFileHeaderSize.
    w.U32(9);
    w.U32(0);
}

std::vector<uint8_t> AmfBody(size_t track, const TrackMetadata& meta) {
    std::vector<uint8_t> body;
    Writer w(body);
    w.U8(kAmfString);
    w.Text(kOnMetaData);
    w.U8(kAmfEcmaArray);
    w.U32(track == 0 ? kTrack0Count : kOtherTrackCount);
    // These two must stay first and in this order, since the FLV file output overwrites them at a
    // fixed offset on stop. Until then they hold zeros.
    w.Number("duration", 0.0);
    w.Number("fileSize", 0.0);
    if (meta.hasVideo) {
        w.Number("width", meta.width);
        w.Number("height", meta.height);
        w.String("videocodecid", kVideoCodecId);
        w.Number("videodatarate", meta.videoDataRate);
        w.Number("framerate", meta.frameRate);
        w.Boolean("isEncrypt", meta.encrypt);
    }
    if (meta.hasAudio) {
        w.String("audiocodecid", kAudioCodecId);
        w.Number("audiodatarate", meta.audioDataRate);
        w.Number("audiosamplerate", meta.audioSampleRate);
        w.Number("audiosamplesize", 16.0);
        w.Number("audiochannels", meta.audioChannels);
        w.Boolean("stereo", meta.audioChannels == 2.0);
    }
    w.String("encoder", kEncoderText);
    // An empty name followed by the object-end marker 9 closes the array.
    w.U8(0);
    w.U8(0);
    w.U8(9);
    return body;
}

double SettingBitrate(obs_encoder_t* encoder) {
    // The settings come with a reference of their own, so they are released after the value is
    // read.
    obs_data_t* settings = obs_encoder_get_settings(encoder);
    const double bitrate = settings != nullptr ? obs_data_get_double(settings, kBitrateKey) : 0.0;
    obs_data_release(settings);
    return bitrate;
}

}  // namespace

int32_t TagTimeMs(const encoder_packet& packet) {
    if (packet.timebase_den == 0) return 0;
    // Multiplying before dividing keeps the milliseconds: a dts of 1024 with denominator 48000
    // gives 1024000 / 48000 = 21, the fraction cut off.
    return static_cast<int32_t>(packet.dts * 1000 / packet.timebase_den);
}

// Video and audio share the tag frame and differ in the bytes before the payload. The payload is
// copied, so the caller may free the packet's data afterwards.
std::vector<uint8_t> MuxPacket(const encoder_packet& packet, bool isHeader) {
    std::vector<uint8_t> out;
    const bool video = packet.type == OBS_ENCODER_VIDEO;
    if (packet.data == nullptr || packet.size == 0) {
        if (video) {
            ONAIR_LOGE(LOG_VIDEO_DATA_ERR);
        } else {
            ONAIR_LOGE(LOG_AUDIO_DATA_ERR);
        }
        return out;
    }
    // Video adds 5 bytes (frame type and codec, packet type, 3 bytes of composition time), audio
    // 2. A 100-byte video packet has a data size of 105, a closing size of 116 and takes 120 bytes
    // in all.
    const auto dataSize = static_cast<uint32_t>(packet.size + (video ? 5 : 2));
    out.reserve(kTagHeaderSize + dataSize + 4);
    Writer w(out);
    w.U8(video ? kTagVideo : kTagAudio);
    w.U24(dataSize);
    w.Time(TagTimeMs(packet));
    w.U24(0);
    if (video) {
        // How much later than its decoding a frame is shown, in milliseconds; it is above zero
        // when frames are reordered.
        const int64_t offset = packet.timebase_den != 0 ? (packet.pts - packet.dts) * 1000 / packet.timebase_den : 0;
        w.U8(packet.keyframe ? kAvcKeyFrame : kAvcInterFrame);
        w.U8(isHeader ? 0 : 1);
        // Keeps the low 24 bits of the two's complement value, so -40 is written as FF FF D8.
        w.U24(static_cast<uint32_t>(offset) & 0xFFFFFF);
    } else {
        w.U8(kAacStereo44k16);
        w.U8(isHeader ? 0 : 1);
    }
    w.Bytes(packet.data, packet.size);
    // Counts the tag header and data but not these four bytes themselves.
    w.U32(static_cast<uint32_t>(kTagHeaderSize + dataSize));
    return out;
}

std::vector<uint8_t> MetadataTag(size_t track, const TrackMetadata& meta, bool fileHeader) {
    // Built first because the tag header carries its length.
    const std::vector<uint8_t> body = AmfBody(track, meta);
    std::vector<uint8_t> out;
    out.reserve(kFileHeaderSize + kTagHeaderSize + body.size() + 4);
    Writer w(out);
    if (fileHeader) FileHeader(w);
    w.U8(kTagScript);
    w.U24(static_cast<uint32_t>(body.size()));
    // Three bytes of time and the extension byte, all zero; the stream id follows.
    w.U32(0);
    w.U24(0);
    w.Bytes(body.data(), body.size());
    w.U32(static_cast<uint32_t>(kTagHeaderSize + body.size()));
    return out;
}

std::optional<TrackMetadata> ReadTrackMetadata(obs_output_t* output, size_t track) {
    obs_encoder_t* audio = obs_output_get_audio_encoder(output, track);
    // Track 0 goes on without an audio encoder, since it may still describe video; a higher track
    // carries audio alone and has nothing to tell.
    if (track > 0 && audio == nullptr) return std::nullopt;
    TrackMetadata meta;
    obs_encoder_t* video = track == 0 ? obs_output_get_video_encoder(output) : nullptr;
    video_t* videoOutput = video != nullptr ? obs_encoder_video(video) : nullptr;
    if (videoOutput != nullptr) {
        meta.hasVideo = true;
        meta.width = obs_encoder_get_width(video);
        meta.height = obs_encoder_get_height(video);
        meta.videoDataRate = SettingBitrate(video);
        meta.frameRate = video_output_get_frame_rate(videoOutput);
        meta.encrypt = obs_output_is_encrypt(output);
    }
    audio_t* audioOutput = audio != nullptr ? obs_encoder_audio(audio) : nullptr;
    if (audioOutput != nullptr) {
        meta.hasAudio = true;
        meta.audioDataRate = SettingBitrate(audio);
        meta.audioSampleRate = obs_encoder_get_sample_rate(audio);
        meta.audioChannels = static_cast<double>(audio_output_get_channels(audioOutput));
    }
    return meta;
}

std::optional<std::vector<uint8_t>> BuildMetadata(obs_output_t* output, size_t track, bool fileHeader) {
    const std::optional<TrackMetadata> meta = ReadTrackMetadata(output, track);
    if (!meta) return std::nullopt;
    return MetadataTag(track, *meta, fileHeader);
}

// Each value takes 2 + 8 + 1 + 8 = 19 bytes, as both names have 8 letters, so the result is 38
// bytes. It has the length and names AmfBody wrote, so patching moves nothing behind it.
std::vector<uint8_t> FileInfo(double durationSec, double fileSize) {
    std::vector<uint8_t> out;
    Writer w(out);
    w.Number("duration", durationSec);
    w.Number("fileSize", fileSize);
    return out;
}

}  // namespace flv_mux
