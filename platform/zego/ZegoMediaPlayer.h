// One media player of the stand-in (ZEGO::MEDIAPLAYER, zego/MediaPlayer.h): a local file read with FFmpeg
// (zego/MediaFileReader.h) and played at its pace on the clock layer by a thread of the player's own, which hands
// decoded video to the video-data callback; events go to the SDK's event thread. Load and Start run through the hub
// core's test controls (their answers, OnLoadComplete and OnPlayStart, can be scripted or held).
//
// Threads: every method is safe from any thread; calls are serialised. The player thread takes the state lock only
// between frames, never while a callback runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "win/Clock.h"
#include "zego/CallRecorder.h"
#include "zego/CallbackSlot.h"
#include "zego/MediaFileReader.h"
#include "zego/MediaPlayer.h"

namespace hub {
class CallbackThread;
}

namespace zego {

class ZegoMediaPlayer {
public:
    // Events a test can inject.
    enum class Event { kStart, kError, kEnd, kSeekComplete, kPause, kResume, kStop, kLoadComplete };

    ZegoMediaPlayer(int index, CallRecorder& recorder, hub::CallbackThread& events);
    ~ZegoMediaPlayer();
    ZegoMediaPlayer(const ZegoMediaPlayer&) = delete;
    ZegoMediaPlayer& operator=(const ZegoMediaPlayer&) = delete;

    void SetEventCallback(ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback* callback);
    void SetVideoDataCallback(ZEGO::MEDIAPLAYER::IZegoMediaPlayerVideoDataCallback* callback, int format);
    void SetVolume(int volume);
    void SetView(void* view);
    void SetAudioStream(int stream);
    void Load(const char* path);
    void Start(const char* path, bool repeat, long startPositionMs);
    void Stop();
    void Pause();
    void Resume();
    void SeekTo(long positionMs);
    long GetDuration();
    long GetCurrentDuration();

    // ---- test controls ----
    void InjectEvent(Event event, int code);
    bool Playing() const;
    std::string File() const;
    int Volume() const;
    // Stopped, nothing loaded, callbacks unregistered.
    void Reset();

private:
    enum class State { kIdle, kLoaded, kPlaying, kPaused, kEnded };

    // Joins the player thread (it must have been told to stop or have ended); with controlMutex_ held.
    void JoinThread();
    void StopThread();
    void Run(bool repeat);
    // Posts an event callback to the event thread.
    template <typename F>
    void PostEvent(F call);
    // The answer of Load or Start: `success` for code 0, else OnPlayError with the code.
    hub::TestControls::Completion Answer(void (ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback::*success)(int));
    // Opens the file; with mutex_ held. False when it cannot.
    bool OpenLocked(const std::string& path);

    const int index_;
    CallRecorder& recorder_;
    hub::CallbackThread& events_;
    CallbackSlot<ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback*> eventCallback_;
    CallbackSlot<ZEGO::MEDIAPLAYER::IZegoMediaPlayerVideoDataCallback*> videoCallback_;

    std::mutex controlMutex_;  // serialises the calls
    std::thread thread_;
    mutable std::mutex mutex_;  // state shared with the player thread
    win::TimedCondition wake_;
    State state_ = State::kIdle;
    std::unique_ptr<MediaFileReader> reader_;
    std::string file_;
    int64_t durationMs_ = 0;
    int64_t positionMs_ = 0;
    int videoFormat_ = 0;
    int volume_ = 100;
    bool stop_ = false;
    bool paused_ = false;
    std::optional<int64_t> seekTo_;
};

}  // namespace zego
