// The player library's player: plays a media file or a live stream (RTMP or FLV over HTTP) and hands out statuses,
// frames in a chosen format, 16-bit audio blocks and the live messages carried in the stream's H.264 user-data SEI
// units. Stands in for the closed player library over FFmpeg (libavformat, libavcodec, libswscale, libswresample).
//
// Behaviour relied on: Attach opens a local file at once (non-zero when it cannot) and only checks a URL (a scheme the
// player does not play is refused); Play opens a URL on the player's thread: status 0 once open, 6 at the first frame;
// 4 when it cannot be opened, or with forced retry 1 and a new attempt after kRetryPauseMs (clock layer), up to the
// maximum, then 4. No data for the time-out gives 2, a broken read 3, no decodable stream 5, the end of the input 9.
// Pause gives 7 and Play after it 6 again. A file is paced on the clock layer by its presentation times; a live stream
// plays as its server sends it. A path opens only through FFmpeg's "file" protocol, a URL only through its own
// scheme's protocols; https and rtmps peers are verified against the system's trust and the extra CA file
// (net/MediaTls.h), a peer that fails gives 4. Each SEI payload reaches the live-question function once per 16-byte id
// in 60 s. Sound goes to an AudioRenderer at min(volume, 1); a window receives every frame (PlayerControls keeps the
// last one).
//
// Not provided: playlists across locations, subtitles, hardware decoding, playback speed, drawing to a screen.
//
// Threads: every method is safe from any thread. One thread per player decodes and runs the status, frame and
// live-question functions, in order; none runs after Stop returns. Replacing or detaching a function (OnStatus,
// SetCallback, SetLiveQuestionCallback) returns once no function of the player is running on another thread, so the
// old function's receiver may go as soon as the call returns. Stop, or a detach, from one of those functions does not
// wait for itself (the thread ends when the function returns). A player must not be destroyed from its own functions.
//
// GetVideoFps answers the rate the video frames' presentation times show over the last two seconds once two frames
// have been handed out, else the rate the container declares (a live stream often declares none).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hub/RecentIds.h"
#include "player/MediaDecoder.h"
#include "player/PlayerTypes.h"
#include "win/Clock.h"
#include "win/ThreadGroup.h"

namespace playersdk {

class AudioRenderer;

class PlayerSDK {
public:
    static constexpr uint64_t kRetryPauseMs = 1000;
    static constexpr uint64_t kLiveMessageWindowMs = 60'000;
    static constexpr int kDefaultTimeoutMs = 10'000;

    PlayerSDK();
    // Stops the player.
    ~PlayerSDK();
    PlayerSDK(const PlayerSDK&) = delete;
    PlayerSDK& operator=(const PlayerSDK&) = delete;

    // (null, null) detaches.
    void OnStatus(StatusFunction function, void* context);
    // Frames go to `function` in `format` (BitmapFormat; 0 picks kBitmapBgra); audio blocks only when `audioWanted`.
    void SetCallback(FrameFunction function, void* context, bool audioWanted, int format);
    void SetLiveQuestionCallback(LiveQuestionFunction function, void* context);
    // Milliseconds without data before a stream times out (status 2); 0 never.
    void SetTimeout(int milliseconds);
    void SetMaxRetryTimes(int count);
    void SetForceRetry(bool force);

    // `window`: an opaque window handle or null; `flags` is not read. Non-zero on failure (a missing or unreadable
    // file, a refused URL, a player that plays).
    int Attach(const std::string& location, void* window, int flags);
    // Starts playing (or resumes a paused player). 0 when accepted.
    int Play();
    int Pause();
    // Ends playing and forgets the location. 0.
    int Stop();
    // Moves a file to `seconds`; answers the position sought, negative on failure.
    int64_t Seek(int64_t seconds);
    // The position of the last accepted Seek in seconds; -1 before any.
    int64_t GetSeekPos();
    // Seconds; 0 when unknown.
    int64_t GetDuration();
    float GetVolume();
    // Negative values fail (answer -1); 1.0 plays unchanged, larger values are kept and play at full gain.
    int SetVolume(float volume);
    // 0 when a video size is known.
    int GetResolution(int& width, int& height);
    int GetVideoFps();
    // kbit/s: the container's figure, else measured over the media time read.
    int GetBitrate();
    int GetAudioChannels();
    int GetAudioSampleRate();
    std::string GetPlayUrl();

    // ---- test controls ----
    // Hands the status to the status function on the player's thread (on the caller's when no thread runs).
    void RaiseStatus(int status);
    // The next read of the stream fails (status 3).
    void BreakStream();

private:
    void Run();
    // Stop without the call record (the destructor's).
    int Halt();
    // Opens a URL on the player's thread with retries; false after reporting the failure.
    bool OpenStream();
    // Waits until the clock reaches `deadlineMs` or a command (stop, pause, seek, a raised status) comes.
    void WaitUntil(uint64_t deadlineMs);
    // While paused: raises 7, waits for Play, Stop or Seek (delivering raised statuses). False when stopping.
    bool HoldWhilePaused();
    bool CommandPending();
    // Waits (clock layer) until a file's frame at `ptsMs` is due, holding while paused. False when the frame is not
    // to be delivered (stopping, seeking). `based`/`baseMs`: the clock time of presentation time 0; `announce` is set
    // when playing resumes.
    bool Pace(int64_t ptsMs, bool& based, uint64_t& baseMs, bool& announce);
    bool Interrupted();
    void Status(int status);
    void DeliverStatuses();
    void Deliver(const MediaDecoder::Output& output);
    void DeliverLiveMessages(std::vector<SeiMessage>& messages);
    // A function copied under mutex_ is about to run on this thread, and has returned.
    void EnterCall();
    void LeaveCall();
    // With mutex_ held: waits until no function runs on another thread than the caller's.
    void WaitForCallsElsewhere(std::unique_lock<std::mutex>& lock);
    // With mutex_ held: the rate the frames' presentation times show, 0 when unknown.
    int MeasuredFps() const;
    void PlaySound(const MediaDecoder::Output& output);
    // Ends the thread: asks it to stop and joins it (not from the thread itself). mutex_ not held.
    void EndThread();

    std::mutex mutex_;  // guards everything below but the decoder, which the thread owns while it runs
    win::TimedCondition wake_;
    StatusFunction statusFunction_ = nullptr;
    void* statusContext_ = nullptr;
    FrameFunction frameFunction_ = nullptr;
    void* frameContext_ = nullptr;
    bool audioWanted_ = false;
    int format_ = kBitmapBgra;
    LiveQuestionFunction questionFunction_ = nullptr;
    void* questionContext_ = nullptr;
    std::atomic<int> timeoutMs_{kDefaultTimeoutMs};
    int maxRetries_ = 0;
    bool forceRetry_ = false;
    std::string location_;
    void* window_ = nullptr;
    bool file_ = false;
    float volume_ = 1.0f;
    bool running_ = false;  // the thread runs
    bool paused_ = false;
    std::atomic<bool> stop_{false};
    int64_t seekTo_ = -1;
    int64_t seekPos_ = -1;
    std::deque<int> raised_;
    std::atomic<bool> broken_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<uint64_t> lastDataMs_{0};
    std::atomic<int64_t> firstPtsMs_{-1};
    std::atomic<int64_t> lastPtsMs_{0};
    std::atomic<int64_t> bytesRead_{0};
    MediaDecoder decoder_;
    MediaDecoder::Info info_;
    hub::RecentIds messageIds_;
    std::unique_ptr<AudioRenderer> audio_;
    bool audioFailed_ = false;
    bool pauseReported_ = false;            // the player's thread raised 7 for the pause in force
    std::vector<std::thread::id> calling_;  // the threads running one of the player's functions now
    std::condition_variable callsEnded_;
    std::deque<int64_t> videoPtsMs_;  // presentation times of the video frames of the last two seconds
    win::ThreadGroup thread_;
};

}  // namespace playersdk
