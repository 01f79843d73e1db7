// The media player over the player library: probe, play, seek, volume and the status and frame mapping.
#include "libVkLiveSdk/VKLivePlayer.h"

#include <exception>

#include "module/obs-ffmpeg/MediaProbe.h"
#include "player/PlayerSDK.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Drives one player library object on behalf of the client. A successful play creates the object
// and registers two static functions with it; the library then reports statuses and frames through
// them, and they translate each one and pass it to the client's callbacks. The control and query
// methods work on the object under the lock and answer false, 0 or null while there is none. The
// last mapped status is kept because seek depends on it, and the position is an atomic fed by the
// frames.
#define kInvalidParam "invalid input param!!!"
#define kParsed "media parser - vInfo(w:%d,h%d,fps:%d,bit:%d) aInfo(ch:%d,samples:%d)"
#define kInvalidLocation "invalid location for play!!!"
#define kInPlaying "it's in playing, pls stop for play!"
#define kPlayStart "play media start - location:%s"
#define kCreateException "create player exception '%s'"
#define kUnknownException "Unknown exception"
#define kPlayFail1 "play media fail #1"
#define kPlayFail2 "play media fail #2"
#define kPlayFail3 "play media fail #3"
#define kPlaySuccess "play media success"
#define kStopStart "stop media start. pt:%p"
#define kStopFinish "stop media finish."
#define kSeekNoPlayer "seek media fail, player did not init!"
#define kSeek "seek media play. sec:%d -(ret:%d)"
#define kSeekRefused "seek media play. sec:%d - seek is not excute in currstatus:%d"
#define kPause "pause media - ret:%d"
#define kPauseNoPlayer "pause media fail, player did not init!"
#define kResume "resume media - ret:%d"
#define kResumeNoPlayer "resume media fail, player did not init!"
#define kSetVolume "set media vol - ret:%d"
#define kSetVolumeNoPlayer "set media vol fail, player did not init!"
#define kGetVolume "get media vol - ret:%d"
#define kGetVolumeNoPlayer "get media vol fail, player did not init!"
#define kDuration "get media duration - duration:%d"
#define kDurationNoPlayer "get media duration fail, player did not init!"
#define kStatus "media play status - code:%d,cb:%p"
#define kUnsupportedFormat "unsupport color format(%d)!!!"

constexpr int32_t kPixelFormatI420 = 1;

struct StatusText {
    int library;
    int code;
    const char* text;
};

// Maps the library's statuses to the client's codes and texts; read and init errors share -2. The
// codes are also what onStatus stores in `status_`, so changing 1 or 2 here means changing the
// check in seek.
constexpr StatusText kStatuses[] = {
    {playersdk::kStatusReady, 0, "ready for play media file"},
    {playersdk::kStatusReadError, -2, "play media file error"},
    {playersdk::kStatusInitError, -2, "play media file error"},
    {playersdk::kStatusConnectError, -1, "open media file error"},
    {playersdk::kStatusPlaying, 1, "play media file"},
    {playersdk::kStatusPaused, 2, "pause media file"},
    {playersdk::kStatusFinished, 3, "play media file finish"},
};

}  // namespace

// The object has to be stopped before the members go, since the library's callbacks use the lock
// and the callback fields of this player.
VKLivePlayer::~VKLivePlayer() { stop(); }

// Probes a file without touching the player or its lock. Either record may be null, but not both.
// The answer is true when at least one requested part was found: for a file with sound only,
// asking for both gives true with a cleared video record, while asking for video alone gives
// false.
bool VKLivePlayer::open(const char* fileName, MediaVideoInfo* videoInfo, MediaAudioInfo* audioInfo) {
    if (videoInfo == nullptr && audioInfo == nullptr) {
        ONAIR_LOGW(kInvalidParam);
        return false;
    }
    // Zeroed first because the probe's result is not looked at: whatever the probe leaves unfilled
    // stays 0 and fails the checks below.
    ffmpeg_avinfo info{};
    ffmpeg_get_avinfo(fileName, &info);
    bool found = false;
    if (videoInfo != nullptr) {
        *videoInfo = MediaVideoInfo{};
        if (info.width > 0 && info.height > 0 && info.fps > 0) {
            videoInfo->frameRate = info.fps;
            // A fixed value, not something read from the probe.
            videoInfo->pixelFormat = kPixelFormatI420;
            videoInfo->width = info.width;
            videoInfo->height = info.height;
            videoInfo->bitRate = info.bitrate;
            found = true;
        }
    }
    if (audioInfo != nullptr) {
        *audioInfo = MediaAudioInfo{};
        if (info.channels > 0 && info.sample_rate > 0) {
            audioInfo->sampleRate = info.sample_rate;
            audioInfo->channels = info.channels;
            found = true;
        }
    }
    ONAIR_LOGI(kParsed, info.width, info.height, info.fps, info.bitrate, info.channels, info.sample_rate);
    return found;
}

bool VKLivePlayer::play(const char* location, void* window) {
    if (location == nullptr) {
        ONAIR_LOGW(kInvalidLocation);
        return false;
    }
    std::lock_guard<std::mutex> lock(lock_);
    // One playback at a time: the existing object has to be released by stop before play creates
    // another.
    if (player_) {
        ONAIR_LOGW(kInPlaying);
        return false;
    }
    ONAIR_LOGI(kPlayStart, location);
    // Keeps getPosition from reporting the previous media's time before the first frame arrives.
    position_ = 0;
    try {
        player_ = std::make_shared<playersdk::PlayerSDK>();
    } catch (const std::exception& e) {
        ONAIR_LOGE(kCreateException, e.what());
        return false;
    } catch (...) {
        ONAIR_LOGE(kCreateException, kUnknownException);
        return false;
    }
    try {
        // Both functions are registered before Attach and Play, so statuses and frames reported
        // early are not missed.
        player_->OnStatus(&VKLivePlayer::onStatus, this);
        player_->SetCallback(&VKLivePlayer::onFrame, this, true, 0);
        if (player_->Attach(location, window, 0) != 0) {
            ONAIR_LOGE(kPlayFail1);
            return false;
        }
        if (player_->Play() != 0) {
            ONAIR_LOGE(kPlayFail2);
            return false;
        }
    } catch (...) {
        ONAIR_LOGE(kPlayFail3);
        return false;
    }
    ONAIR_LOGI(kPlaySuccess);
    return true;
}

// Takes the object out of the player under the lock and shuts it down outside it. From that moment
// the other methods see no player and refuse. A second stop finds nothing to shut down and just
// logs.
void VKLivePlayer::stop() {
    std::shared_ptr<playersdk::PlayerSDK> player;
    {
        std::lock_guard<std::mutex> lock(lock_);
        ONAIR_LOGI(kStopStart, static_cast<void*>(player_.get()));
        // onStatus and onFrame take the same lock, so a library Stop that waits for a running
        // callback could never finish if the lock were still held here.
        player = std::move(player_);
    }
    if (player) {
        player->Stop();
        player->OnStatus(nullptr, nullptr);
        player->SetCallback(nullptr, nullptr, false, 0);
    }
    ONAIR_LOGI(kStopFinish);
}

bool VKLivePlayer::seek(int64_t seconds) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) {
        ONAIR_LOGW(kSeekNoPlayer);
        return false;
    }
    // Seeking is accepted while playing (1) or paused (2). Ready (0), finished (3) and the
    // negative error codes are refused without asking the library.
    if (status_ != 1 && status_ != 2) {
        ONAIR_LOGI(kSeekRefused, static_cast<int>(seconds), status_);
        return false;
    }
    const int64_t ret = player_->Seek(seconds);
    ONAIR_LOGI(kSeek, static_cast<int>(seconds), static_cast<int>(ret));
    return ret >= 0;
}

bool VKLivePlayer::pause() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) {
        ONAIR_LOGW(kPauseNoPlayer);
        return false;
    }
    const int ret = player_->Pause();
    ONAIR_LOGI(kPause, ret);
    return ret == 0;
}

bool VKLivePlayer::resume() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) {
        ONAIR_LOGW(kResumeNoPlayer);
        return false;
    }
    // The library has no separate resume call in use here: Play, which also starts the media,
    // continues it after a pause.
    const int ret = player_->Play();
    ONAIR_LOGI(kResume, ret);
    return ret == 0;
}

bool VKLivePlayer::setVolume(int volume) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) {
        ONAIR_LOGW(kSetVolumeNoPlayer);
        return false;
    }
    // The client's percentage becomes a factor: 50 gives 0.5 and 100 gives 1.0. Nothing is
    // clamped, so 150 is handed on as 1.5.
    const int ret = player_->SetVolume(static_cast<float>(volume / 100.0));
    ONAIR_LOGI(kSetVolume, ret);
    return ret >= 0;
}

int VKLivePlayer::getVolume() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) {
        ONAIR_LOGW(kGetVolumeNoPlayer);
        return 0;
    }
    const int ret = static_cast<int>(player_->GetVolume());
    ONAIR_LOGI(kGetVolume, ret);
    return ret;
}

// Reads the atomic without the lock, so a caller is not held up while another method waits on the
// library.
int64_t VKLivePlayer::getPosition() { return position_; }

int64_t VKLivePlayer::getDuration() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) {
        ONAIR_LOGW(kDurationNoPlayer);
        return 0;
    }
    const int32_t duration = static_cast<int32_t>(player_->GetDuration());
    ONAIR_LOGI(kDuration, duration);
    return duration;
}

// Answers null without a player or as long as the library reports no usable size. The pointer
// leads to a member of this player: the next successful call overwrites the record, and it ends
// with the player.
MediaVideoInfo* VKLivePlayer::getVideoInfo() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) return nullptr;
    int width = 0;
    int height = 0;
    if (player_->GetResolution(width, height) != 0 || width <= 0 || height <= 0) return nullptr;
    videoInfo_ = MediaVideoInfo{};
    videoInfo_.width = width;
    videoInfo_.height = height;
    videoInfo_.bitRate = player_->GetBitrate();
    videoInfo_.pixelFormat = kPixelFormatI420;
    videoInfo_.frameRate = player_->GetVideoFps();
    return &videoInfo_;
}

// Follows getVideoInfo: null until channels and rate are both positive, otherwise a pointer to a
// member that the next successful call overwrites.
MediaAudioInfo* VKLivePlayer::getAudioInfo() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!player_) return nullptr;
    const int channels = player_->GetAudioChannels();
    const int rate = player_->GetAudioSampleRate();
    if (channels <= 0 || rate <= 0) return nullptr;
    audioInfo_ = MediaAudioInfo{};
    audioInfo_.sampleRate = rate;
    audioInfo_.channels = channels;
    return &audioInfo_;
}

// Function and user data change under one lock, so onStatus cannot pair a new function with old
// data. A null function turns the notifications off.
void VKLivePlayer::setStatusCallback(MediaPlayerStatusCallback fn, void* userData) {
    std::lock_guard<std::mutex> lock(lock_);
    statusCallback_ = fn;
    statusUserData_ = userData;
}

void VKLivePlayer::setVideoFrameCallback(VideoFrameCallback fn, void* userData) {
    std::lock_guard<std::mutex> lock(lock_);
    frameCallback_ = fn;
    frameUserData_ = userData;
}

// Translates a library status, stores it for seek and then notifies the client. A code missing
// from the table changes nothing and is not passed on. The return value is 0 in every case.
int VKLivePlayer::onStatus(playersdk::StatusCode code, void* context) {
    auto* self = static_cast<VKLivePlayer*>(context);
    if (self == nullptr) return 0;
    MediaPlayerStatusCallback callback = nullptr;
    void* userData = nullptr;
    const StatusText* mapped = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->lock_);
        ONAIR_LOGI(kStatus, static_cast<int>(code), reinterpret_cast<void*>(self->statusCallback_));
        for (const StatusText& entry : kStatuses) {
            if (entry.library == code) mapped = &entry;
        }
        if (mapped == nullptr) return 0;
        self->status_ = mapped->code;
        callback = self->statusCallback_;
        userData = self->statusUserData_;
    }
    // Called after the lock is released: the mutex is not recursive, and a client that calls seek
    // or pause from its callback would otherwise block itself.
    if (callback != nullptr) callback(mapped->code, mapped->text, userData);
    return 0;
}

// Handles sound and picture records alike for the position, but passes only pictures to the
// client.
void VKLivePlayer::onFrame(bool isVideo, const void* frame, void* context) {
    auto* self = static_cast<VKLivePlayer*>(context);
    if (self == nullptr || frame == nullptr) return;
    // Audio and video records carry the presentation time at the same place.
    const auto* bitmap = static_cast<const playersdk::Bitmap*>(frame);
    if (!isVideo) {
        // Whole units of 1000, so a pts of 2500 gives 2. A pts of 0 or less leaves the last
        // position standing.
        if (bitmap->pts > 0) self->position_ = static_cast<int32_t>(bitmap->pts / 1000);
        return;
    }
    int format = 0;
    // Only the format tag is translated; the pixels are not converted. An unsupported format
    // returns before the position is updated or the client is called.
    switch (bitmap->format) {
        case playersdk::kBitmapBgra:
            format = VIDEO_FORMAT_ARGB32;
            break;
        case playersdk::kBitmapRgba:
            format = VIDEO_FORMAT_ABGR;
            break;
        case playersdk::kBitmapI420:
            format = VIDEO_FORMAT_I420;
            break;
        default:
            ONAIR_LOGW(kUnsupportedFormat, bitmap->format);
            return;
    }
    if (bitmap->pts > 0) self->position_ = static_cast<int32_t>(bitmap->pts / 1000);
    VideoFrame out;
    out.format = format;
    out.width = bitmap->width;
    out.height = bitmap->height;
    out.sourceKind = FRAME_SOURCE_MEDIA;
    out.size = bitmap->size;
    // The pixels are not copied: `out` points into the library's frame. `out` itself lives on this
    // stack frame, so a client must not keep its address after the callback returns.
    out.data = const_cast<uint8_t*>(bitmap->data);
    VideoFrameCallback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->lock_);
        callback = self->frameCallback_;
        userData = self->frameUserData_;
    }
    // The client gets the address of a copy, so writing through it does not move the player's
    // position.
    int32_t position = self->position_;
    if (callback != nullptr) callback(&out, &position, userData);
}

}  // namespace NS_VelkanliveSdk
