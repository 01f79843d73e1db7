// A local media file read with FFmpeg for the stand-in's media players: its duration, and in file order its decoded
// video frames (as I420) and the times of its audio packets (the pace of a file without video). Only FFmpeg's
// "file" protocol is allowed, so a name never reaches a network or device protocol.
//
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zego/I420Frame.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace zego {

class MediaFileReader {
public:
    struct Item {
        enum class Kind { kVideo, kAudio, kEnd, kError };
        Kind kind = Kind::kEnd;
        int64_t ptsMs = 0;                 // from the file's start
        std::shared_ptr<I420Frame> frame;  // kVideo
    };

    // Null when the file cannot be opened or holds neither audio nor video.
    static std::unique_ptr<MediaFileReader> Open(const std::string& path);
    ~MediaFileReader();
    MediaFileReader(const MediaFileReader&) = delete;
    MediaFileReader& operator=(const MediaFileReader&) = delete;

    int64_t DurationMs() const { return durationMs_; }
    bool HasVideo() const { return video_ >= 0; }
    Item Next();
    // Moves to the position (ms); false when it cannot.
    bool Seek(int64_t positionMs);

private:
    MediaFileReader() = default;
    int64_t ToMs(int64_t pts, int stream) const;
    std::shared_ptr<I420Frame> Convert(const AVFrame& frame);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int video_ = -1;
    int audio_ = -1;
    int64_t durationMs_ = 0;
    bool draining_ = false;
};

}  // namespace zego
