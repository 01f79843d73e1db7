// A media player of the stand-in: its calls, its playback thread and its events.
#include "zego/ZegoMediaPlayer.h"

#include <algorithm>

#include "hub/CallbackThread.h"
#include "zego/ZegoTypes.h"

namespace zego {
namespace {

using ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback;
using ZEGO::MEDIAPLAYER::kPlayerErrorNoFile;
using ZEGO::MEDIAPLAYER::kPlayerErrorOpen;
using ZEGO::MEDIAPLAYER::kPlayerErrorRead;
using ZEGO::MEDIAPLAYER::kPlayerErrorSeek;

// Plays one media file at a time on a thread of its own, hands I420 pictures to the video callback
// from that thread and posts the other events to the event thread. Load, Start, Stop, Pause,
// Resume and SeekTo hold controlMutex_ for the whole call and take mutex_ inside it, in that
// order. They steer Run through stop_, paused_ and seekTo_, set under mutex_ and followed by a
// notify on wake_. Load, Start and Stop end the thread before they replace or drop reader_, since
// Run reads from it without the lock.
constexpr char kDescNoFile[] = "no file";
constexpr char kDescCannotOpen[] = "cannot open";
constexpr char kDescCannotSeek[] = "cannot seek";

// A null path becomes an empty one, so Load and Start answer both with kPlayerErrorNoFile.
std::string Str(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

ZegoMediaPlayer::ZegoMediaPlayer(int index, CallRecorder& recorder, hub::CallbackThread& events)
    : index_(index), recorder_(recorder), events_(events) {}

// A std::thread destroyed while joinable terminates the process, so the thread is joined before
// the members go.
ZegoMediaPlayer::~ZegoMediaPlayer() {
    std::lock_guard<std::mutex> control(controlMutex_);
    StopThread();
}

// The callback slot is read when the event runs, not when it is posted, so a callback set or
// cleared in between decides who hears it. Run posts with mutex_ held; the callback itself runs
// later on the event thread.
template <typename F>
void ZegoMediaPlayer::PostEvent(F call) {
    events_.Post([this, call] { eventCallback_.Call([&](IZegoMediaPlayerEventCallback* cb) { call(cb); }); });
}

// The answer can be held back until after Load or Start has returned, so the lambda copies the
// member pointer and refers to no local of the call. A failed open of either call is reported
// through OnPlayError with the outcome's code.
hub::TestControls::Completion ZegoMediaPlayer::Answer(void (IZegoMediaPlayerEventCallback::*success)(int)) {
    return [this, success](const hub::Outcome& out) {
        eventCallback_.Call([&](IZegoMediaPlayerEventCallback* cb) {
            if (out.code == 0) {
                (cb->*success)(index_);
            } else {
                cb->OnPlayError(out.code, index_);
            }
        });
    };
}

void ZegoMediaPlayer::JoinThread() {
    // A thread that joins itself makes std::thread throw. The id check leaves thread_ joinable
    // when the call comes from the video callback, and Start relies on that to notice the case.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void ZegoMediaPlayer::StopThread() {
    {
        // The flag is set under the lock so that Run cannot miss it between testing its wait
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.NotifyAll();
    // Joined without mutex_, because Run has to take that lock again before it can see stop_ and
    // leave.
    JoinThread();
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared for the next run: a stop_ left set would end the next thread's loop before its first
    // frame. A seek still waiting in seekTo_ is dropped here without an answer.
    stop_ = false;
    paused_ = false;
    seekTo_.reset();
}

// The old reader is replaced even when the new file fails to open. In that case file_ still takes
// the new path, the duration is 0 and the state is kIdle; with reader_ null, a later Start of the
// same path tries to open it again.
bool ZegoMediaPlayer::OpenLocked(const std::string& path) {
    reader_ = MediaFileReader::Open(path);
    file_ = path;
    positionMs_ = 0;
    durationMs_ = reader_ ? reader_->DurationMs() : 0;
    state_ = reader_ ? State::kLoaded : State::kIdle;
    return reader_ != nullptr;
}

void ZegoMediaPlayer::SetEventCallback(IZegoMediaPlayerEventCallback* callback) {
    recorder_.Record("SetEventCallback", {CallRecorder::Ptr(callback), std::to_string(index_)});
    eventCallback_.Set(callback);
}

void ZegoMediaPlayer::SetVideoDataCallback(ZEGO::MEDIAPLAYER::IZegoMediaPlayerVideoDataCallback* callback, int format) {
    recorder_.Record("SetVideoDataCallback",
                     {CallRecorder::Ptr(callback), std::to_string(format), std::to_string(index_)});
    {
        // Run reads the format under mutex_ and delivers pictures only when it is
        // kPixelFormatI420; with another format the file plays on without them.
        std::lock_guard<std::mutex> lock(mutex_);
        videoFormat_ = format;
    }
    videoCallback_.Set(callback);
}

void ZegoMediaPlayer::SetVolume(int volume) {
    recorder_.Record("SetVolume", {std::to_string(volume), std::to_string(index_)});
    std::lock_guard<std::mutex> lock(mutex_);
    // Held to 0..200 while the record keeps the value as asked: 250 is recorded as 250 and stored
    // as 200, and -5 is stored as 0.
    volume_ = std::clamp(volume, 0, 200);
}

// Only recorded, as is SetAudioStream: neither changes how the file is played.
void ZegoMediaPlayer::SetView(void* view) {
    recorder_.Record("SetView", {CallRecorder::Ptr(view), std::to_string(index_)});
}

void ZegoMediaPlayer::SetAudioStream(int stream) {
    recorder_.Record("SetAudioStream", {std::to_string(stream), std::to_string(index_)});
}

void ZegoMediaPlayer::Load(const char* path) {
    std::lock_guard<std::mutex> control(controlMutex_);
    const std::string file = Str(path);
    const std::vector<std::string> args{CallRecorder::Text(path), std::to_string(index_)};
    recorder_.Log("Load", args);
    // The thread must be gone before steps.act runs, as OpenLocked replaces the reader it uses.
    StopThread();
    hub::TestControls::CallSteps steps;
    steps.act = [&]() -> hub::Outcome {
        std::lock_guard<std::mutex> lock(mutex_);
        if (file.empty()) {
            return {kPlayerErrorNoFile, kDescNoFile, ""};
        }
        return OpenLocked(file) ? hub::Outcome{} : hub::Outcome{kPlayerErrorOpen, kDescCannotOpen, ""};
    };
    // Reached with code 0 only if the file opened; the player then stands at position 0 in
    // kLoaded, with no thread, until Start.
    steps.complete = Answer(&IZegoMediaPlayerEventCallback::OnLoadComplete);
    recorder_.Controls().RunCall("Load", args, steps);
}

void ZegoMediaPlayer::Start(const char* path, bool repeat, long startPositionMs) {
    std::lock_guard<std::mutex> control(controlMutex_);
    const std::string file = Str(path);
    const std::vector<std::string> args{CallRecorder::Text(path), CallRecorder::Bool(repeat),
                                        std::to_string(startPositionMs), std::to_string(index_)};
    recorder_.Log("Start", args);
    StopThread();
    hub::TestControls::CallSteps steps;
    // After StopThread, only the calling thread itself can still be joinable. Assigning a new
    // std::thread over it in steps.act would terminate the process, so the call is refused
    // instead.
    steps.refuse = [&] { return thread_.joinable() ? 1 : 0; };  // called from the player's own video callback
    steps.act = [&]() -> hub::Outcome {
        std::lock_guard<std::mutex> lock(mutex_);
        if (file.empty()) {
            return {kPlayerErrorNoFile, kDescNoFile, ""};
        }
        // A file already open is reused, which keeps the work of an earlier Load. kEnded is left
        // out on purpose of this test, so a file that has played to its end is opened afresh.
        const bool loaded = reader_ && file == file_ &&
                            (state_ == State::kLoaded || state_ == State::kPlaying || state_ == State::kPaused);
        if (!loaded && !OpenLocked(file)) {
            return {kPlayerErrorOpen, kDescCannotOpen, ""};
        }
        // A negative start counts as 0, so -5 plays from the beginning.
        const int64_t start = std::max<long>(startPositionMs, 0);
        if (start > 0 && !reader_->Seek(start)) {
            return {kPlayerErrorSeek, kDescCannotSeek, ""};
        }
        // Set before the thread exists, because Run derives its time base and the frames to skip
        // from positionMs_. The new thread then blocks on mutex_ until this step returns.
        positionMs_ = start;
        state_ = State::kPlaying;
        thread_ = std::thread([this, repeat] { Run(repeat); });
        return {};
    };
    steps.complete = Answer(&IZegoMediaPlayerEventCallback::OnPlayStart);
    recorder_.Controls().RunCall("Start", args, steps);
}

void ZegoMediaPlayer::Stop() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!recorder_.Record("Stop", {std::to_string(index_)})) {
        return;
    }
    // Stays false for an idle or ended player, so stopping one that has nothing loaded or has
    // already reached its end posts no OnPlayStop.
    bool active = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        active = state_ == State::kLoaded || state_ == State::kPlaying || state_ == State::kPaused;
    }
    StopThread();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The reader goes but file_ stays, so File() still names the last file after a stop.
        // GetDuration and GetCurrentDuration return 0 from here on.
        state_ = State::kIdle;
        reader_.reset();
        durationMs_ = 0;
        positionMs_ = 0;
    }
    if (active) {
        PostEvent([index = index_](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayStop(index); });
    }
}

void ZegoMediaPlayer::Pause() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!recorder_.Record("Pause", {std::to_string(index_)})) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::kPlaying) {
            return;
        }
        // paused_ is what halts the thread and state_ is what the calls check; both change under
        // one lock so that they agree.
        paused_ = true;
        state_ = State::kPaused;
    }
    // Run may be sleeping until the next picture is due. The notify makes it see the pause now,
    // and it keeps that picture for later.
    wake_.NotifyAll();
    PostEvent([index = index_](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayPause(index); });
}

void ZegoMediaPlayer::Resume() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!recorder_.Record("Resume", {std::to_string(index_)})) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Resuming a player that is not paused does nothing and posts no event.
        if (state_ != State::kPaused) {
            return;
        }
        paused_ = false;
        state_ = State::kPlaying;
    }
    wake_.NotifyAll();
    PostEvent([index = index_](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayResume(index); });
}

void ZegoMediaPlayer::SeekTo(long positionMs) {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!recorder_.Record("SeekTo", {std::to_string(positionMs), std::to_string(index_)})) {
        return;
    }
    // The answer for an idle or ended player, where neither branch below applies.
    int code = kPlayerErrorNoFile;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::kPlaying || state_ == State::kPaused) {
            // The thread owns the reader while it plays, so the position is only left for it. A
            // second seek that arrives before the thread has taken the first replaces it, and one
            // OnSeekComplete answers both.
            seekTo_ = std::max<long>(positionMs, 0);
            wake_.NotifyAll();
            return;  // the player thread answers
        }
        // No thread runs in kLoaded, so the reader can be moved from here.
        if (state_ == State::kLoaded) {
            code = reader_->Seek(positionMs) ? 0 : kPlayerErrorSeek;
            if (code == 0) {
                positionMs_ = positionMs;
            }
        }
    }
    PostEvent([code, positionMs, index = index_](IZegoMediaPlayerEventCallback* cb) {
        cb->OnSeekComplete(code, positionMs, index);
    });
}

long ZegoMediaPlayer::GetDuration() {
    recorder_.Record("GetDuration", {std::to_string(index_)});
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long>(durationMs_);
}

// Gives the timestamp of the last item that came due, or the target of the last seek. It moves in
// steps from item to item and stands still during a pause.
long ZegoMediaPlayer::GetCurrentDuration() {
    recorder_.Record("GetCurrentDuration", {std::to_string(index_)});
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long>(positionMs_);
}

void ZegoMediaPlayer::Run(bool repeat) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The clock time at which position 0 would have played. With the clock at 10000 and a position
    // of 3000 the base is 7000, so a picture stamped 3040 is due at 10040.
    uint64_t base = win::NowMs() - static_cast<uint64_t>(positionMs_);
    // A seek lands on the key frame before its position: what comes before the position is decoded, not shown.
    int64_t skipBefore = positionMs_;
    std::optional<MediaFileReader::Item> pending;
    while (!stop_) {
        if (seekTo_) {
            const int64_t to = *seekTo_;
            seekTo_.reset();
            // The item read ahead belongs to the old position and must not be shown after the
            // seek.
            pending.reset();
            const bool moved = reader_->Seek(to);
            if (moved) {
                positionMs_ = to;
                skipBefore = to;
            }
            // Rebased whether or not the seek worked, so that the next item is timed from the
            // position now in force and not from the old one.
            base = win::NowMs() - static_cast<uint64_t>(positionMs_);
            PostEvent([moved, to, index = index_](IZegoMediaPlayerEventCallback* cb) {
                cb->OnSeekComplete(moved ? 0 : kPlayerErrorSeek, static_cast<long>(to), index);
            });
            continue;
        }
        if (paused_) {
            // A seek also ends the wait: the loop comes round, answers it while still paused and
            // then waits here again.
            wake_.Wait(lock, [this] { return stop_ || !paused_ || seekTo_.has_value(); });
            // Moves the base by the length of the pause, or the pictures would rush to catch up.
            // Paused at 3000 from 10000 to 15000, the base goes from 7000 to 12000 and the picture
            // at 3040 is due at 15040.
            base = win::NowMs() - static_cast<uint64_t>(positionMs_);
            continue;
        }
        if (!pending) {
            // The reader is this thread's while it runs: the calls stop the thread before they touch it.
            lock.unlock();
            MediaFileReader::Item item = reader_->Next();
            lock.lock();
            pending = std::move(item);
            // Back to the top, because a stop, pause or seek may have arrived while the lock was
            // released for decoding.
            continue;
        }
        const MediaFileReader::Item::Kind kind = pending->kind;
        if (kind == MediaFileReader::Item::Kind::kEnd) {
            pending.reset();
            // A repeat posts no OnPlayEnd. If the rewind fails, the file ends as it would without
            // repeat.
            if (repeat && reader_->Seek(0)) {
                positionMs_ = 0;
                skipBefore = 0;
                base = win::NowMs();
                continue;
            }
            // The thread returns but stays joinable until the next StopThread joins it.
            state_ = State::kEnded;
            PostEvent([index = index_](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayEnd(index); });
            return;
        }
        if (kind == MediaFileReader::Item::Kind::kError) {
            state_ = State::kEnded;
            PostEvent(
                [index = index_](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayError(kPlayerErrorRead, index); });
            return;
        }
        // After a seek to 5000 that lands on a key frame at 4000, the pictures from 4000 up to
        // just below 5000 are dropped here without waiting. In a file without video the audio
        // items do the pacing.
        if ((kind == MediaFileReader::Item::Kind::kAudio && reader_->HasVideo()) || pending->ptsMs < skipBefore) {
            pending.reset();  // the video paces a file that has one; a seek skips what lies before its position
            continue;
        }
        const uint64_t due = base + static_cast<uint64_t>(std::max<int64_t>(pending->ptsMs, 0));
        wake_.WaitUntil(lock, due, [this] { return stop_ || paused_ || seekTo_.has_value(); });
        // The item stays in pending, so after a pause the same picture is timed again and none is
        // lost.
        if (stop_ || paused_ || seekTo_) {
            continue;
        }
        positionMs_ = pending->ptsMs;
        std::shared_ptr<I420Frame> frame = std::move(pending->frame);
        pending.reset();
        // The position has already moved on, so audio items and pictures nobody can take still
        // advance it.
        if (kind != MediaFileReader::Item::Kind::kVideo || !frame || videoFormat_ != ZEGO::AV::kPixelFormatI420) {
            continue;
        }
        // Released so that the callback can call methods that take mutex_, such as
        // GetCurrentDuration, without deadlock. The local frame keeps the planes alive during the
        // callback.
        lock.unlock();
        const char* planes[3] = {reinterpret_cast<const char*>(frame->Y()), reinterpret_cast<const char*>(frame->U()),
                                 reinterpret_cast<const char*>(frame->V())};
        const int chroma = frame->ChromaWidth() * frame->ChromaHeight();
        // Plane sizes in bytes, one byte per sample: 640x480 gives 307200 for Y and 76800 each for
        // U and V. The strides equal the plane widths, so rows have no padding.
        int lengths[3] = {frame->Width() * frame->Height(), chroma, chroma};
        ZEGO::MEDIAPLAYER::ZegoMediaPlayerVideoDataFormat format;
        format.width = frame->Width();
        format.height = frame->Height();
        format.strides[0] = frame->Width();
        format.strides[1] = frame->ChromaWidth();
        format.strides[2] = frame->ChromaWidth();
        format.pixelFormat = ZEGO::AV::kPixelFormatI420;
        videoCallback_.Call([&](ZEGO::MEDIAPLAYER::IZegoMediaPlayerVideoDataCallback* cb) {
            cb->OnPlayVideoData(planes, lengths, format, index_);
        });
        lock.lock();
    }
}

// Only posts the event: the state, position and thread stay as they are, so Playing() does not
// follow an injected event. The code matters for kError and kSeekComplete alone, and the latter
// reports position 0.
void ZegoMediaPlayer::InjectEvent(Event event, int code) {
    const int index = index_;
    switch (event) {
        case Event::kStart:
            PostEvent([index](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayStart(index); });
            break;
        case Event::kError:
            PostEvent([code, index](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayError(code, index); });
            break;
        case Event::kEnd:
            PostEvent([index](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayEnd(index); });
            break;
        case Event::kSeekComplete:
            PostEvent([code, index](IZegoMediaPlayerEventCallback* cb) { cb->OnSeekComplete(code, 0, index); });
            break;
        case Event::kPause:
            PostEvent([index](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayPause(index); });
            break;
        case Event::kResume:
            PostEvent([index](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayResume(index); });
            break;
        case Event::kStop:
            PostEvent([index](IZegoMediaPlayerEventCallback* cb) { cb->OnPlayStop(index); });
            break;
        case Event::kLoadComplete:
            PostEvent([index](IZegoMediaPlayerEventCallback* cb) { cb->OnLoadComplete(index); });
            break;
    }
}

// False during a pause as well as before the start and after the end.
bool ZegoMediaPlayer::Playing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::kPlaying;
}

std::string ZegoMediaPlayer::File() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_;
}

int ZegoMediaPlayer::Volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

void ZegoMediaPlayer::Reset() {
    // The slots are cleared before the thread is stopped, so events still queued no longer find
    // the old callbacks when they run.
    eventCallback_.Set(nullptr);
    videoCallback_.Set(nullptr);
    std::lock_guard<std::mutex> control(controlMutex_);
    StopThread();
    std::lock_guard<std::mutex> lock(mutex_);
    // Brings the fields back to their initial values in the class, so that one test's file, format
    // or volume does not reach the next.
    state_ = State::kIdle;
    reader_.reset();
    file_.clear();
    durationMs_ = 0;
    positionMs_ = 0;
    videoFormat_ = 0;
    volume_ = 100;
}

}  // namespace zego
