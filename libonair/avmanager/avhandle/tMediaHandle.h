// The raw-frame handle of a media file: probes the file to size the device's context, opens the context's own video
// and audio outputs, plays the file with the player library and hands every decoded frame and block to the SDK's
// callbacks and into the context's "media" source, from which the frame pipeline and the audio mix feed the encoders.
// A file without pictures shows the default picture ("defualt-push.bmp" beside the program) at 10 frames a second.
// Answers play, pause, resume, seek, volume, duration, position and bitrate, and reports play states.
//
// A looping file starts over at its end: its player plays it again from the start as the same share (the status
// callback hears no end, and no second ready or playing).
//
// Threads: the operations on the device manager's thread; the status and data handlers on the player's thread; the
// deferred seek and the restart of a looping file on tasks the handle owns (uninit cancels and joins them); the
// pipeline's threads read the still frame under the context's video-callback lock. The media lock guards the player,
// the played file and the seek state.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "avmanager/avhandle/AudioOutputSettings.h"
#include "avmanager/avhandle/IVideoPipelineHost.h"
#include "avmanager/avhandle/VideoOutputSettings.h"
#include "avmanager/avhandle/VideoPipeline.h"
#include "avmanager/avhandle/tIAudioHandle.h"
#include "avmanager/avhandle/tIVideoHandle.h"
#include "module/obs-ffmpeg/MediaProbe.h"
#include "player/PlayerTypes.h"
#include "win/Clock.h"
#include "win/ThreadGroup.h"

namespace playersdk {
class PlayerSDK;
}

namespace avmanager {

class tMediaHandle : public tIAudioHandle, public tIVideoHandle, private IVideoPipelineHost {
public:
    // (state, text, user data).
    using StatusCallback = void (*)(int state, const char* text, void* userData);

    enum State : int { kReady = 0, kPlaying = 1, kPaused = 2, kFinished = 3, kOpenError = -1, kPlayError = -2 };
    static constexpr uint64_t kSeekDelayMs = 100;
    static constexpr int kDefaultPictureRate = 10;
    static constexpr char kDefaultPicture[] = "defualt-push.bmp";

    tMediaHandle();
    ~tMediaHandle() override;
    tMediaHandle(const tMediaHandle&) = delete;
    tMediaHandle& operator=(const tMediaHandle&) = delete;

    bool init(AVDeviceEntry* device) override;
    void uninit(int kind) override;
    int category() const override { return kCategoryMedia; }
    void setEncrypt(bool encrypt) override;

    std::optional<HandleAudioInfo> getAudioInfo() override;
    audio_t* audioOutput() override;
    std::shared_ptr<audio_t> sharedAudioOutput() override;
    std::optional<HandleVideoInfo> getVideoInfo() override;
    video_t* videoOutput() override;
    // Audio or video frame callback, by the registration's type.
    bool setCallback(const AVHandleCallback& callback) override;
    bool setPretreatmentCallback(const AVHandleCallback& callback) override;

    // With `loop` the file starts over at its end instead of finishing.
    bool playMedia(const std::string& path, StatusCallback callback, void* userData, bool loop = false);
    bool pauseMedia();
    bool resumeMedia();
    bool seekMedia(int seconds);
    void stopMedia();
    bool setMediaVolume(float percent);
    int getMediaVolume();
    int64_t getMediaDuration() const { return info_.duration; }
    int64_t getMediaPosition() const { return position_.load(); }
    int getMediaBitrate();

    int state() const { return state_.load(); }
    bool showsDefaultPicture() const { return defaultPicture_.load(); }
    VideoPipeline* pipeline() const { return pipeline_.get(); }
    // The still picture's path: the running program's folder and kDefaultPicture.
    static std::string DefaultPicturePath();

    // The player's status and data functions (its thread), with the handle as `self`.
    static int OnStatus(playersdk::StatusCode status, void* self);
    static void OnFrame(bool isVideo, const void* frame, void* self);

private:
    void onStatus(int code);
    void onVideo(const playersdk::Bitmap& frame);
    void onAudio(const playersdk::Samples& block);
    obs_func::obs_source_t* mediaSource() const;
    bool loadDefaultPicture();
    bool openVideo(uint32_t width, uint32_t height, int fps);
    void startPipeline();
    void scheduleSeek(int seconds);
    // Ends the deferred seek and the restart tasks and refuses new ones.
    void cancelTasks();
    // The player's end of a looping file (its thread, under the media lock): starts the restart task; false when the
    // file is not looping or no task could start.
    bool startOverAtEnd();
    // The restart task: plays the file again from the start; a file that no longer opens ends as finished.
    void startOver();
    // Stores the state of a player status and tells the status callback.
    void report(int code);

    // IVideoPipelineHost
    bool targetSize(uint32_t* width, uint32_t* height) override;
    bool mediaStandsStill() override;
    bool mediaStillFrame(MediaStillFrame* frame) override;
    int32_t* mediaPosition() override { return &positionArg_; }

    AVDeviceEntry* device_ = nullptr;
    ffmpeg_avinfo info_{};
    VideoOutputSettings video_;
    AudioOutputSettings audio_;
    std::unique_ptr<VideoPipeline> pipeline_;

    std::mutex mediaMutex_;  // the player and the seek state
    std::unique_ptr<playersdk::PlayerSDK> player_;
    StatusCallback statusCallback_ = nullptr;
    void* statusUserData_ = nullptr;
    std::string path_;  // the played file
    bool loop_ = false;
    std::atomic<bool> restarting_{false};  // a looping file's next round has not reported playing yet
    std::atomic<int> state_{kReady};
    std::atomic<bool> paused_{false};
    std::atomic<bool> defaultPicture_{false};
    std::atomic<int64_t> position_{0};
    int32_t positionArg_ = 0;  // the position handed to callbacks
    int deferredSeek_ = 0;

    MediaStillFrame still_;  // under the context's video-callback lock
    uint64_t frameCounter_ = 0;
    int pictureRate_ = 25;

    std::mutex seekMutex_;
    win::TimedCondition seekWake_;
    bool seekCancel_ = false;
    bool seekRunning_ = false;  // a seek task waits or runs
    std::thread seekTask_;
    win::ThreadGroup restartTasks_{"media restart"};
};

}  // namespace avmanager
