// The player: attach, the decode thread's statuses, pacing and deliveries, and the test controls.
#include "player/PlayerSDK.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "player/AudioRenderer.h"
#include "player/PlayerControls.h"

namespace playersdk {
namespace {

// Plays one attached location on a thread of its own and hands statuses, pictures, sound and live
// messages to registered functions. Attach opens a local file at once but only notes a URL; Play
// starts Run, which opens a URL through OpenStream and then loops over reading, pacing and
// delivering until an end, an error or a stop. Callers steer the loop by setting fields and
// notifying wake_. While running_ is true, decoder_ and audio_ belong to the player's thread;
// other methods touch them only once it is false. Registered functions run with mutex_ released,
// so they may call back into the player.
constexpr char kThreadName[] = "player";
constexpr int kRefused = -1;
constexpr int kBusy = -2;
constexpr int kNotAttached = -3;
constexpr float kFullGain = 1.0f;
constexpr int64_t kFpsWindowMs = 2000;

// 16-bit samples scaled by `gain` (at most 1).
std::vector<uint8_t> Scaled(const std::vector<uint8_t>& pcm, float gain) {
    std::vector<uint8_t> out = pcm;
    if (gain >= kFullGain) {
        return out;
    }
    // Stops before an odd trailing byte, which stays as it was. The cast drops the fraction: a
    // sample of -3 at gain 0.5 becomes -1.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, out.data() + i, 2);
        sample = static_cast<int16_t>(static_cast<float>(sample) * gain);
        std::memcpy(out.data() + i, &sample, 2);
    }
    return out;
}

}  // namespace

PlayerSDK::PlayerSDK() : messageIds_(kLiveMessageWindowMs), thread_(kThreadName) {}

// Goes through Halt and not Stop, so destroying a player adds no "Stop()" to the recorded calls.
PlayerSDK::~PlayerSDK() { Halt(); }

void PlayerSDK::OnStatus(StatusFunction function, void* context) {
    PlayerControls::Instance().RecordPlayerCall(function != nullptr ? "OnStatus" : "OnStatus(null)");
    std::unique_lock<std::mutex> lock(mutex_);
    statusFunction_ = function;
    statusContext_ = context;
    // Once this returns on another thread, no call with the old function and context is still in
    // progress, so the owner may free that context. The same holds for the other two
    // registrations.
    WaitForCallsElsewhere(lock);
}

void PlayerSDK::SetCallback(FrameFunction function, void* context, bool audioWanted, int format) {
    PlayerControls::Instance().RecordPlayerCall(
        std::string(function != nullptr ? "SetCallback(" : "SetCallback(null)(") + (audioWanted ? "1," : "0,") +
        std::to_string(format) + ")");
    std::unique_lock<std::mutex> lock(mutex_);
    frameFunction_ = function;
    frameContext_ = context;
    audioWanted_ = audioWanted;
    format_ = format == 0 ? kBitmapBgra : format;
    WaitForCallsElsewhere(lock);
}

void PlayerSDK::SetLiveQuestionCallback(LiveQuestionFunction function, void* context) {
    PlayerControls::Instance().RecordPlayerCall(function != nullptr ? "SetLiveQuestionCallback"
                                                                    : "SetLiveQuestionCallback(null)");
    std::unique_lock<std::mutex> lock(mutex_);
    questionFunction_ = function;
    questionContext_ = context;
    WaitForCallsElsewhere(lock);
}

void PlayerSDK::SetTimeout(int milliseconds) {
    PlayerControls::Instance().RecordPlayerCall("SetTimeout(" + std::to_string(milliseconds) + ")");
    // Zero or a negative value turns the time-out off. Interrupted reads the field at each check,
    // so a change reaches an open or read already in progress, while the retry settings below are
    // read once, when OpenStream begins.
    timeoutMs_ = std::max(0, milliseconds);
}

void PlayerSDK::SetMaxRetryTimes(int count) {
    PlayerControls::Instance().RecordPlayerCall("SetMaxRetryTimes(" + std::to_string(count) + ")");
    std::lock_guard<std::mutex> lock(mutex_);
    maxRetries_ = std::max(0, count);
}

void PlayerSDK::SetForceRetry(bool force) {
    PlayerControls::Instance().RecordPlayerCall(force ? "SetForceRetry(1)" : "SetForceRetry(0)");
    std::lock_guard<std::mutex> lock(mutex_);
    forceRetry_ = force;
}

int PlayerSDK::Attach(const std::string& location, void* window, int) {
    PlayerControls::Instance().RecordPlayerCall("Attach(" + location + ")");
    if (std::optional<std::string> what = PlayerControls::Instance().TakeAttachThrow()) {
        throw std::runtime_error(*what);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A scripted failure, like the busy answer below, returns before anything is reset, so an
    // earlier attachment stays usable.
    if (std::optional<int> failure = PlayerControls::Instance().TakeAttachFailure()) {
        return *failure;
    }
    if (running_) {
        return kBusy;
    }
    // From here the earlier attachment is gone. If the new location is then refused or cannot be
    // opened, location_ stays empty and Play answers kNotAttached.
    decoder_.Close();
    stop_ = false;  // nothing runs: a Stop before this one has ended its thread
    info_ = {};
    location_.clear();
    window_ = window;
    messageIds_.Clear();
    broken_ = false;
    firstPtsMs_ = -1;
    lastPtsMs_ = 0;
    bytesRead_ = 0;
    videoPtsMs_.clear();
    if (location.empty()) {
        return kRefused;
    }
    if (MediaDecoder::IsUrl(location)) {
        if (!MediaDecoder::AllowedUrl(location)) {
            return kRefused;
        }
        // The result 0 means only that the scheme is accepted. The connection is made on the
        // player's thread, and its failures arrive as statuses.
        location_ = location;
        file_ = false;
        return 0;
    }
    // A file is opened here, so its duration and size are known before Play. Its interrupt
    // function looks at stop_ alone; the time-out in Interrupted applies to URLs.
    switch (decoder_.Open(location, [this] { return stop_.load(); })) {
        case MediaDecoder::OpenResult::kOk:
            break;
        case MediaDecoder::OpenResult::kNoDecodableStream:
            return kStatusInitError;
        case MediaDecoder::OpenResult::kRefused:
            return kRefused;
        case MediaDecoder::OpenResult::kCannotOpen:
            return kStatusConnectError;
    }
    info_ = decoder_.GetInfo();
    location_ = location;
    file_ = true;
    return 0;
}

int PlayerSDK::Play() {
    PlayerControls::Instance().RecordPlayerCall("Play()");
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::optional<int> failure = PlayerControls::Instance().TakePlayFailure()) {
        return *failure;
    }
    // Play during a run is the resume: it clears the pause and wakes the thread held in
    // HoldWhilePaused.
    if (running_) {
        paused_ = false;
        wake_.NotifyAll();
        return 0;
    }
    if (location_.empty()) {
        return kNotAttached;
    }
    // Joining with mutex_ held cannot deadlock: Run clears running_ under the last lock it takes,
    // so a thread seen here as not running needs the mutex no more.
    thread_.Join();  // a thread that stopped itself
    stop_ = false;
    paused_ = false;
    seekTo_ = -1;
    timedOut_ = false;
    // Set before the thread starts, since Status and RaiseStatus decide by running_ whether a
    // thread is there. It is taken back if the start fails.
    running_ = true;
    if (!thread_.Start([this] { Run(); })) {
        running_ = false;
        return kRefused;
    }
    return 0;
}

int PlayerSDK::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
        return kNotAttached;
    }
    paused_ = true;
    wake_.NotifyAll();
    return 0;
}

int PlayerSDK::Stop() {
    PlayerControls::Instance().RecordPlayerCall("Stop()");
    return Halt();
}

int PlayerSDK::Halt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        wake_.NotifyAll();
    }
    // mutex_ must be free here, because the ending thread locks it to clear running_.
    EndThread();
    std::lock_guard<std::mutex> lock(mutex_);
    // Still true when a registered function calls Stop on the player's own thread. Run is then
    // further up the stack and using decoder_ and audio_, so they are left alone; Run ends after
    // the function returns.
    if (!running_) {
        decoder_.Close();
        location_.clear();
        raised_.clear();
        audio_.reset();
        audioFailed_ = false;
    }
    return 0;
}

void PlayerSDK::EndThread() {
    // From the player's own thread this waits for nothing: the thread ends when the running function returns.
    thread_.Join();
}

int64_t PlayerSDK::Seek(int64_t seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only files can seek. A duration of 0 means unknown and sets no upper bound; with 60, a seek
    // to 60 is accepted and one to 61 refused.
    if (!file_ || location_.empty() || seconds < 0 || (info_.durationS > 0 && seconds > info_.durationS)) {
        return kRefused;
    }
    if (running_) {
        // Only notes the target, and the player's thread does the seek later. A second call before
        // that replaces the first.
        seekTo_ = seconds;
        seekPos_ = seconds;
        wake_.NotifyAll();
        return seconds;
    }
    if (!decoder_.Seek(seconds)) return kRefused;
    seekPos_ = seconds;
    return seconds;
}

int64_t PlayerSDK::GetSeekPos() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seekPos_;
}

int64_t PlayerSDK::GetDuration() {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_.durationS;
}

float PlayerSDK::GetVolume() {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

int PlayerSDK::SetVolume(float volume) {
    char call[48];
    std::snprintf(call, sizeof call, "SetVolume(%g)", static_cast<double>(volume));
    PlayerControls::Instance().RecordPlayerCall(call);
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::optional<int> failure = PlayerControls::Instance().TakeSetVolumeFailure()) {
        return *failure;
    }
    if (volume < 0.0f) {
        return kRefused;
    }
    // Values above 1 are kept and returned by GetVolume, but PlaySound caps the gain at 1.
    volume_ = volume;
    return 0;
}

int PlayerSDK::GetResolution(int& width, int& height) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!info_.hasVideo || info_.width <= 0 || info_.height <= 0) {
        return kNotAttached;
    }
    width = info_.width;
    height = info_.height;
    return 0;
}

int PlayerSDK::GetVideoFps() {
    std::lock_guard<std::mutex> lock(mutex_);
    const int measured = MeasuredFps();
    return measured > 0 ? measured : info_.fps;
}

// Counts intervals, not frames, over the recent video timestamps and rounds to the nearest whole
// rate. Timestamps 0, 33 and 67 give (2 * 1000 + 33) / 67 = 30, where plain division would give
// 29. Fewer than two frames or no time span gives 0, and GetVideoFps falls back to the decoder's
// figure. The caller holds mutex_.
int PlayerSDK::MeasuredFps() const {
    if (videoPtsMs_.size() < 2) {
        return 0;
    }
    const int64_t spanMs = videoPtsMs_.back() - videoPtsMs_.front();
    if (spanMs <= 0) {
        return 0;
    }
    const auto frames = static_cast<int64_t>(videoPtsMs_.size() - 1);
    return static_cast<int>((frames * 1000 + spanMs / 2) / spanMs);
}

int PlayerSDK::GetBitrate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (info_.bitrateKbps > 0) {
        return static_cast<int>(info_.bitrateKbps);
    }
    const int64_t spanMs = lastPtsMs_ - firstPtsMs_;
    if (firstPtsMs_ < 0 || spanMs <= 0) {
        return 0;
    }
    // Bits per millisecond equal kilobits per second: 250000 bytes over 2000 ms give 1000.
    return static_cast<int>(bytesRead_ * 8 / spanMs);
}

int PlayerSDK::GetAudioChannels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_.channels;
}

int PlayerSDK::GetAudioSampleRate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_.sampleRate;
}

std::string PlayerSDK::GetPlayUrl() {
    std::lock_guard<std::mutex> lock(mutex_);
    return location_;
}

// ---------------------------------------------------------------------------------------------------------------
// Test controls

void PlayerSDK::RaiseStatus(int status) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With a thread running, the status is queued so that it arrives on the player's thread.
        // Otherwise it is delivered on the calling thread, after the block has released mutex_,
        // which Status locks again.
        if (running_) {
            raised_.push_back(status);
            wake_.NotifyAll();
            return;
        }
    }
    Status(status);
}

void PlayerSDK::BreakStream() {
    broken_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.NotifyAll();
}

// ---------------------------------------------------------------------------------------------------------------
// The player's thread

void PlayerSDK::Status(int status) {
    StatusFunction function = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Halt leaves stop_ set, so running_ is tested too: a status raised with no thread running
        // still reaches the function.
        if (stop_ && running_) {
            return;  // the thread is ending: nothing more reaches the caller
        }
        function = statusFunction_;
        context = statusContext_;
        if (function == nullptr) {
            return;
        }
        // Entered under the same lock that read the function. A registration therefore either
        // finds this call in calling_ and waits for it, or has already put its new function in
        // place.
        calling_.push_back(std::this_thread::get_id());
    }
    function(static_cast<StatusCode>(status), context);
    LeaveCall();
}

// The caller holds mutex_, and must pair this with a LeaveCall made after releasing it.
void PlayerSDK::EnterCall() { calling_.push_back(std::this_thread::get_id()); }

void PlayerSDK::LeaveCall() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes one entry only, since a thread may be listed more than once when a function it runs
    // causes another call.
    const auto it = std::find(calling_.begin(), calling_.end(), std::this_thread::get_id());
    if (it != calling_.end()) {
        calling_.erase(it);
    }
    callsEnded_.notify_all();
}

// Calls on the current thread are left out, or a function that changes its own registration would
// wait for itself. The wait releases mutex_, which LeaveCall needs to remove its entry.
void PlayerSDK::WaitForCallsElsewhere(std::unique_lock<std::mutex>& lock) {
    const std::thread::id self = std::this_thread::get_id();
    callsEnded_.wait(lock, [&] {
        return std::all_of(calling_.begin(), calling_.end(), [&](std::thread::id id) { return id == self; });
    });
}

void PlayerSDK::DeliverStatuses() {
    for (;;) {
        int status = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (raised_.empty()) {
                return;
            }
            status = raised_.front();
            raised_.pop_front();
        }
        // Delivered with mutex_ released, one at a time, so statuses raised by the function itself
        // join the queue and are picked up by this loop.
        Status(status);
    }
}

// Asked by the decoder while an open or read of a URL blocks. With a time-out of 5000 and the last
// data at 1000, it gives up from 6001 on. timedOut_ lets OpenStream and Run tell this from a stop
// or a break.
bool PlayerSDK::Interrupted() {
    if (stop_ || broken_) {
        return true;
    }
    const int timeout = timeoutMs_;
    if (timeout > 0 && win::NowMs() - lastDataMs_ > static_cast<uint64_t>(timeout)) {
        timedOut_ = true;
        return true;
    }
    return false;
}

bool PlayerSDK::CommandPending() { return stop_ || paused_ || seekTo_ >= 0 || !raised_.empty() || broken_; }

// Returns at the deadline or as soon as a command is pending, without saying which, so callers
// check the flags again.
void PlayerSDK::WaitUntil(uint64_t deadlineMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.WaitUntil(lock, deadlineMs, [this] { return CommandPending(); });
}

// Blocks the player's thread during a pause while still delivering raised statuses. False means
// stop. True means carry on, which includes a seek that came during the pause: paused_ is then
// still set, and Run does the seek and comes back here.
bool PlayerSDK::HoldWhilePaused() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!paused_) {
            pauseReported_ = false;
            return !stop_;
        }
    }
    if (!pauseReported_) {
        pauseReported_ = true;
        Status(kStatusPaused);
    }
    for (;;) {
        DeliverStatuses();
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.Wait(lock, [this] { return stop_ || !paused_ || seekTo_ >= 0 || !raised_.empty(); });
        if (stop_) {
            return false;
        }
        if (!paused_ || seekTo_ >= 0) {
            // Stays true when a seek ended the wait, so returning to the same pause does not
            // report kStatusPaused twice.
            pauseReported_ = paused_;
            lastDataMs_ = win::NowMs();  // the time-out counts from the resume
            return true;
        }
    }
}

bool PlayerSDK::OpenStream() {
    std::string location;
    int retries = 0;
    bool force = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        location = location_;
        retries = maxRetries_;
        force = forceRetry_;
    }
    for (int attempt = 0;; ++attempt) {
        // Each attempt gets the full time-out.
        lastDataMs_ = win::NowMs();
        timedOut_ = false;
        const MediaDecoder::OpenResult result = decoder_.Open(location, [this] { return Interrupted(); });
        if (stop_) {
            return false;
        }
        if (result == MediaDecoder::OpenResult::kOk) {
            std::lock_guard<std::mutex> lock(mutex_);
            info_ = decoder_.GetInfo();
            return true;
        }
        if (result == MediaDecoder::OpenResult::kNoDecodableStream) {
            Status(kStatusInitError);
            return false;
        }
        if (timedOut_) {
            Status(kStatusTimeout);
            return false;
        }
        // The count is of retries after the first attempt: with force on and 3 retries, attempts 0
        // to 3 are made and kStatusRetry is sent three times. A time-out or a location without a
        // decodable stream ends the opening at once.
        if (!force || attempt >= retries) {
            Status(kStatusConnectError);
            return false;
        }
        Status(kStatusRetry);
        WaitUntil(win::NowMs() + kRetryPauseMs);
        if (stop_) {
            return false;
        }
    }
}

void PlayerSDK::Run() {
    bool opened = file_ || OpenStream();
    if (opened) {
        Status(kStatusReady);
    }
    bool announce = true;  // status 6 before the next frame
    bool based = false;
    uint64_t baseMs = 0;
    std::vector<MediaDecoder::Output> outputs;
    std::vector<SeiMessage> messages;
    while (opened && !stop_) {
        DeliverStatuses();
        if (!HoldWhilePaused()) {
            break;
        }
        int64_t seekTo = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Takes the target and clears it in one locked step, so a Seek arriving later is kept
            // for the next round.
            std::swap(seekTo, seekTo_);
            if (seekTo >= 0 || paused_) {
                announce = true;
            }
        }
        if (seekTo >= 0) {
            decoder_.Seek(seekTo);
            // The old time base no longer fits: after a jump from 10 s to 60 s it would hold the
            // next frame back for 50 s. The frame-rate timestamps are cleared for the same reason,
            // as they must not span the jump.
            based = false;
            std::lock_guard<std::mutex> lock(mutex_);
            videoPtsMs_.clear();
            continue;
        }
        if (broken_) {
            Status(kStatusReadError);
            break;
        }
        outputs.clear();
        messages.clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            decoder_.SetVideoFormat(format_);
        }
        const int64_t bytesBefore = decoder_.BytesRead();
        const MediaDecoder::Result result = decoder_.Next(outputs, messages);
        bytesRead_ = decoder_.BytesRead();
        if (decoder_.TakeInfoChange()) {
            std::lock_guard<std::mutex> lock(mutex_);
            info_ = decoder_.GetInfo();
        }
        if (result == MediaDecoder::Result::kInterrupted) {
            if (!stop_) {
                Status(broken_ ? kStatusReadError : timedOut_ ? kStatusTimeout : kStatusReadError);
            }
            break;
        }
        if (result == MediaDecoder::Result::kError) {
            Status(kStatusReadError);
            break;
        }
        if (result == MediaDecoder::Result::kEnd) {
            Status(kStatusFinished);
            break;
        }
        // Only newly read bytes push the time-out forward; a pass of the loop without data does
        // not.
        if (decoder_.BytesRead() != bytesBefore) {
            lastDataMs_ = win::NowMs();
        }
        DeliverLiveMessages(messages);
        for (const MediaDecoder::Output& output : outputs) {
            // Only files are paced; a stream's output is delivered as it arrives. A false answer
            // drops the rest of this batch, and the loop's next pass handles the stop, seek or
            // break.
            if (file_ && !Pace(output.ptsMs, based, baseMs, announce)) {
                break;
            }
            if (stop_) {
                break;
            }
            if (announce) {
                announce = false;
                Status(kStatusPlaying);
            }
            Deliver(output);
        }
    }
    // The last lock the thread takes. Once running_ is false, Attach, Seek and Halt may use
    // decoder_, and Play may start a new thread.
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    wake_.NotifyAll();
}

bool PlayerSDK::Pace(int64_t ptsMs, bool& based, uint64_t& baseMs, bool& announce) {
    if (!based) {
        // baseMs is the clock time that stands for timestamp 0. With the clock at 10000 and a
        // first timestamp of 400 it is 9600, so a frame at 440 is due at 10040.
        baseMs = win::NowMs() - static_cast<uint64_t>(ptsMs);
        based = true;
    }
    for (;;) {
        WaitUntil(baseMs + static_cast<uint64_t>(ptsMs));
        bool seeking = false;
        bool paused = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seeking = seekTo_ >= 0;
            paused = paused_;
        }
        if (stop_ || seeking || broken_) {
            return false;  // the main loop takes each of these up
        }
        if (paused) {
            if (!HoldWhilePaused()) {
                return false;
            }
            // Moves the base by the length of the pause, which makes the held frame due now and
            // keeps the later ones at their usual distance.
            baseMs = win::NowMs() - static_cast<uint64_t>(ptsMs);
            announce = true;
            continue;  // a seek may have come while paused
        }
        DeliverStatuses();
        // A raised status can end the wait early, so the time is checked again. A late frame
        // passes at once; none is dropped for lateness.
        if (win::NowMs() >= baseMs + static_cast<uint64_t>(ptsMs)) {
            return true;
        }
    }
}

void PlayerSDK::DeliverLiveMessages(std::vector<SeiMessage>& messages) {
    for (const SeiMessage& message : messages) {
        LiveQuestionFunction function = nullptr;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The id is checked even while no function is set, and a repeat is skipped.
            if (!messageIds_.FirstSeen(message.id, win::NowMs())) {
                continue;
            }
            function = questionFunction_;
            context = questionContext_;
            if (function == nullptr || stop_) {
                continue;
            }
            EnterCall();
        }
        // The payload belongs to the list that Run clears before its next read, so the function
        // must copy what it wants to keep.
        function(message.payload.data(), static_cast<int>(message.payload.size()), context);
        LeaveCall();
    }
}

void PlayerSDK::Deliver(const MediaDecoder::Output& output) {
    if (firstPtsMs_ < 0) {
        firstPtsMs_ = output.ptsMs;
    }
    // Takes the larger value because sound and pictures can arrive out of order: a block at 480
    // after a frame at 500 leaves 500.
    lastPtsMs_ = std::max<int64_t>(lastPtsMs_, output.ptsMs);
    FrameFunction function = nullptr;
    void* context = nullptr;
    bool audioWanted = false;
    void* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        function = frameFunction_;
        context = frameContext_;
        audioWanted = audioWanted_;
        window = window_;
        if (output.video) {
            videoPtsMs_.push_back(output.ptsMs);
            // Keeps at most the last 2000 ms: adding 2040 drops a front at 0. Timestamps later
            // than the new one go too, as after a jump back. The loop ends at the latest with the
            // new entry alone, whose span is 0.
            while (videoPtsMs_.back() - videoPtsMs_.front() > kFpsWindowMs ||
                   videoPtsMs_.back() < videoPtsMs_.front()) {
                videoPtsMs_.pop_front();
            }
        }
        if (function != nullptr && !stop_ && (output.video || audioWanted)) {
            EnterCall();
        } else {
            // A null function below means that no call was entered, which keeps EnterCall and
            // LeaveCall paired.
            function = nullptr;
        }
    }
    if (output.video) {
        Bitmap bitmap;
        bitmap.width = output.width;
        bitmap.height = output.height;
        bitmap.format = output.format;
        bitmap.size = static_cast<int32_t>(output.bytes.size());
        bitmap.pts = output.ptsMs;
        bitmap.data = output.bytes.data();
        if (window != nullptr) {
            PlayerControls::Instance().Draw(window, bitmap);
        }
        if (function != nullptr) {
            function(true, &bitmap, context);
            LeaveCall();
        }
        return;
    }
    // Sound plays whether or not the owner asked for audio blocks. The function below gets the
    // samples as decoded, without the volume applied.
    PlaySound(output);
    if (function != nullptr) {
        Samples block;
        block.data = output.bytes.data();
        block.size = static_cast<int32_t>(output.bytes.size());
        block.format = kSampleS16;
        block.pts = output.ptsMs;
        block.sampleRate = output.sampleRate;
        block.channels = output.channels;
        block.frames = output.frames;
        function(false, &block, context);
        LeaveCall();
    }
}

void PlayerSDK::PlaySound(const MediaDecoder::Output& output) {
    float gain = kFullGain;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gain = std::min(volume_, kFullGain);
        if (audioFailed_) {
            return;
        }
    }
    // The renderer is made from the first block's channels and rate and kept until Halt. If it
    // cannot start, audioFailed_ prevents a new try for each block, and Halt clears that flag too.
    if (!audio_) {
        auto renderer = std::make_unique<AudioRenderer>();
        if (renderer->Init(static_cast<unsigned>(output.channels), static_cast<unsigned>(output.sampleRate), kSampleS16,
                           static_cast<unsigned>(output.frames), nullptr) != 0 ||
            renderer->Play() != 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            audioFailed_ = true;  // no device: the player plays on without sound
            return;
        }
        audio_ = std::move(renderer);
    }
    const std::vector<uint8_t> pcm = Scaled(output.bytes, gain);
    Samples block;
    block.data = pcm.data();
    block.size = static_cast<int32_t>(pcm.size());
    block.format = kSampleS16;
    block.pts = output.ptsMs;
    block.sampleRate = output.sampleRate;
    block.channels = output.channels;
    block.frames = output.frames;
    audio_->Push(&block);
}

}  // namespace playersdk
