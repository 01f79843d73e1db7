// The player library's test controls: scripted failures of the next Attach, Play and SetVolume, the recording sink
// that takes the place of the sound device, a record of the players' set-up calls, and the windows' records (the last
// frame drawn into each window and the renderer calls). A player with a window draws every frame into this record;
// nothing is painted.
//
// Threads: every method is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "player/PlayerTypes.h"

namespace playersdk {

// The last frame drawn into a window.
struct DrawnFrame {
    int width = 0;
    int height = 0;
    int format = 0;
    int64_t pts = 0;
    std::string bytes;
    int draws = 0;  // frames drawn into the window so far
};

class PlayerControls {
public:
    // Takes every block an AudioRenderer plays, in place of the sound device.
    using AudioSink = std::function<void(const Samples& block)>;

    static PlayerControls& Instance();

    // ---- for tests ----
    // The next call of that kind fails with `code` (Attach, Play: non-zero; SetVolume: negative).
    void FailNextAttach(int code);
    // The next Attach throws std::runtime_error with `what`.
    void ThrowOnNextAttach(std::string what);
    void FailNextPlay(int code);
    void FailNextSetVolume(int code);
    // Audio renderers made from now on play into `sink` (null: the sound device again).
    void SetAudioSink(AudioSink sink);
    std::optional<DrawnFrame> LastFrame(const void* window) const;
    // Renderer calls as "Init(w,h)", "Push(w,h,format)", "Draw()", "AudioInit(ch,rate,format)", "AudioPush(bytes)",
    // "AudioPlay()".
    std::vector<std::string> RendererCalls() const;
    // While on (turning it on starts afresh), players record their set-up and stop calls, in order, as "OnStatus",
    // "SetCallback(audio,format)", "SetTimeout(ms)", "SetForceRetry(0|1)", "SetMaxRetryTimes(n)", "SetVolume(v)",
    // "Attach(location)", "SetLiveQuestionCallback", "Play()" and "Stop()"; a null function is recorded with "(null)"
    // after its name.
    void RecordPlayerCalls(bool on);
    std::vector<std::string> PlayerCalls() const;
    // Forgets scripts, the sink, the windows' frames and the calls; player calls are no longer recorded.
    void Reset();

    // ---- for the layer ----
    std::optional<int> TakeAttachFailure();
    std::optional<std::string> TakeAttachThrow();
    std::optional<int> TakePlayFailure();
    std::optional<int> TakeSetVolumeFailure();
    AudioSink Sink() const;
    void Draw(const void* window, const Bitmap& frame);
    void RecordCall(std::string call);
    void RecordPlayerCall(std::string call);

private:
    PlayerControls() = default;

    mutable std::mutex mutex_;
    std::optional<int> attachFailure_;
    std::optional<std::string> attachThrow_;
    std::optional<int> playFailure_;
    std::optional<int> volumeFailure_;
    AudioSink sink_;
    std::map<const void*, DrawnFrame> windows_;
    std::vector<std::string> calls_;
    bool recordPlayerCalls_ = false;
    std::vector<std::string> playerCalls_;
};

}  // namespace playersdk
