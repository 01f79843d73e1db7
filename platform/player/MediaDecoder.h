// One opened media location over libavformat and libavcodec: its streams' figures, decoded video converted to a
// Bitmap format (libswscale), decoded audio as 16-bit interleaved blocks (libswresample), the user-data SEI messages
// of its H.264 packets, and seeking. A local path opens only through FFmpeg's "file" protocol; a URL only through its
// own scheme's protocols, and only for the schemes a player plays (rtmp, rtmps, http, https). A TLS peer's certificate
// is verified (net/MediaTls.h).
//
// Threads: one thread at a time (the player's); the interrupt function may be called on that thread during blocking
// reads and opens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/SeiReader.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace playersdk {

class MediaDecoder {
public:
    // What Open found.
    struct Info {
        bool hasVideo = false;
        bool hasAudio = false;
        int width = 0;
        int height = 0;
        int fps = 0;
        int channels = 0;
        int sampleRate = 0;
        int64_t durationS = 0;    // 0 when unknown (live streams)
        int64_t bitrateKbps = 0;  // the container's, 0 when unknown
    };
    // One decoded frame or block with its owned bytes.
    struct Output {
        bool video = false;
        int64_t ptsMs = 0;
        int width = 0;  // video
        int height = 0;
        int format = 0;      // video: BitmapFormat
        int sampleRate = 0;  // audio
        int channels = 0;
        int frames = 0;
        std::vector<uint8_t> bytes;
    };
    enum class Result { kOk, kEnd, kError, kInterrupted };
    // Results of Open.
    enum class OpenResult { kOk, kRefused, kCannotOpen, kNoDecodableStream };

    MediaDecoder();
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Whether the location is a URL (a scheme followed by "://").
    static bool IsUrl(const std::string& location);
    // Whether a URL names a scheme the player plays.
    static bool AllowedUrl(const std::string& location);

    // `interrupt` answers true to abandon a blocking open or read.
    OpenResult Open(const std::string& location, std::function<bool()> interrupt);
    void Close();
    bool IsOpen() const { return format_ != nullptr; }
    const Info& GetInfo() const { return info_; }
    // True once after the info changed since the open or the last call: a stream found after the open, or a new
    // picture size.
    bool TakeInfoChange();
    // Converted video frames are of this BitmapFormat from now on.
    void SetVideoFormat(int format) { videoFormat_ = format; }
    // Reads and decodes one packet: its frames and blocks go to `out`, its SEI messages to `sei`.
    Result Next(std::vector<Output>& out, std::vector<SeiMessage>& sei);
    // Moves to `seconds` from the start; false when the input cannot seek.
    bool Seek(int64_t seconds);
    // Bytes of packets read since Open.
    int64_t BytesRead() const { return bytesRead_; }

private:
    static int Interrupted(void* self);
    bool OpenDecoder(int streamIndex, AVCodecContext*& context);
    void DescribeVideo();
    void DescribeAudio();
    void AdoptLateStream(int streamIndex);
    void ConvertVideo(AVFrame* frame, std::vector<Output>& out);
    void ConvertAudio(AVFrame* frame, std::vector<Output>& out);
    void Drain(AVCodecContext* context, bool video, std::vector<Output>& out);
    int64_t PtsMs(const AVFrame* frame, int streamIndex) const;

    std::function<bool()> interrupt_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    int nalLengthSize_ = 0;
    bool h264_ = false;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int videoFormat_ = 3;
    Info info_;
    bool infoChanged_ = false;
    unsigned lateStreamsTried_ = 0;  // streams below this index were known at the open or tried since
    int64_t bytesRead_ = 0;
    bool ended_ = false;
};

}  // namespace playersdk
