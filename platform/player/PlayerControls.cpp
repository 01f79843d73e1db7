// The player library's test controls and the windows' records.
#include "player/PlayerControls.h"

#include "win/LibraryUnload.h"

namespace playersdk {

// Holds the one process-wide set of test scripts and records that the players consult as they
// work. Tests arm one-shot failures, which the player takes when Attach, Play or SetVolume is
// called; in the other direction the player's code adds calls and drawn frames, which tests read
// back. Apart from Instance, each method holds mutex_ for its whole body and hands out copies, so
// no reader keeps a reference into the guarded state.
PlayerControls& PlayerControls::Instance() {
    // Lives for the whole process (players may run at exit); a library that holds this layer frees it when it is
    // unloaded, after its players' threads have stopped.
    static PlayerControls* controls = [] {
        auto* made = new PlayerControls();
        win::FreeOnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *controls;
}

void PlayerControls::FailNextAttach(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    attachFailure_ = code;
}

void PlayerControls::ThrowOnNextAttach(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    attachThrow_ = std::move(what);
}

void PlayerControls::FailNextPlay(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    playFailure_ = code;
}

void PlayerControls::FailNextSetVolume(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    volumeFailure_ = code;
}

void PlayerControls::SetAudioSink(AudioSink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

// Windows are told apart by address alone and the pointer is never followed. The answer is empty
// when nothing was drawn into that window since the last Reset.
std::optional<DrawnFrame> PlayerControls::LastFrame(const void* window) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::string> PlayerControls::RendererCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void PlayerControls::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    attachFailure_.reset();
    attachThrow_.reset();
    playFailure_.reset();
    volumeFailure_.reset();
    sink_ = nullptr;
    windows_.clear();
    calls_.clear();
    recordPlayerCalls_ = false;
    playerCalls_.clear();
}

void PlayerControls::RecordPlayerCalls(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    recordPlayerCalls_ = on;
    // Turning it off keeps the list, so a test can stop recording first and read PlayerCalls
    // afterwards.
    if (on) playerCalls_.clear();
}

std::vector<std::string> PlayerControls::PlayerCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playerCalls_;
}

namespace {
// Empties the slot as it reads it, which makes a script one-shot: after FailNextPlay(5) the first
// take gives 5 and the second gives nothing. The caller holds mutex_.
template <typename T>
std::optional<T> Take(std::optional<T>& slot) {
    std::optional<T> out = slot;
    slot.reset();
    return out;
}
}  // namespace

std::optional<int> PlayerControls::TakeAttachFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Take(attachFailure_);
}

std::optional<std::string> PlayerControls::TakeAttachThrow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Take(attachThrow_);
}

std::optional<int> PlayerControls::TakePlayFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Take(playFailure_);
}

std::optional<int> PlayerControls::TakeSetVolumeFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Take(volumeFailure_);
}

// Returns a copy, so the caller runs the sink with mutex_ released and the sink may itself call
// these controls.
PlayerControls::AudioSink PlayerControls::Sink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_;
}

void PlayerControls::Draw(const void* window, const Bitmap& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    DrawnFrame& drawn = windows_[window];
    drawn.width = frame.width;
    drawn.height = frame.height;
    drawn.format = frame.format;
    drawn.pts = frame.pts;
    // The pixels are copied because the frame only points at its caller's buffer. Null data counts
    // as zero bytes, whatever size says.
    drawn.bytes.assign(reinterpret_cast<const char*>(frame.data), frame.data != nullptr ? frame.size : 0);
    ++drawn.draws;
}

void PlayerControls::RecordCall(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

void PlayerControls::RecordPlayerCall(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (recordPlayerCalls_) playerCalls_.push_back(std::move(call));
}

}  // namespace playersdk
