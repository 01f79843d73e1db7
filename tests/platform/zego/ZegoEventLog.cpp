// A receiver of every callback of the Zego stand-in that records them as lines.
#include "ZegoEventLog.h"

#include <chrono>

#include "dshow/TestPattern.h"
#include "zego/LiveRoom.h"

namespace zego_test {
namespace {

// Building a std::string from a null pointer is undefined, so null gets a visible text of its own.
std::string Str(const char* text) { return text != nullptr ? text : "(null)"; }

// Gives "[cam@alice,mic@bob]" for two streams. A null array or a count of 0 gives "[]", so a null
// pointer is never read whatever the count says.
std::string Streams(const ZEGO::AV::ZegoStreamInfo* streams, unsigned int count) {
    std::string out = "[";
    for (unsigned int i = 0; streams != nullptr && i < count; ++i) {
        out += (i == 0 ? "" : ",") + std::string(streams[i].streamId) + "@" + streams[i].userId;
    }
    return out + "]";
}

}  // namespace

// Hands out the bare this pointer, and the class has no destructor that takes it back, so
// UnregisterAll has to run before the log is destroyed.
void ZegoEventLog::RegisterAll() {
    ZEGO::LIVEROOM::SetRoomCallback(this);
    ZEGO::LIVEROOM::SetLivePublisherCallback(this);
    ZEGO::LIVEROOM::SetLivePlayerCallback(this);
    ZEGO::LIVEROOM::SetLiveEventCallback(this);
    ZEGO::LIVEROOM::SetDeviceStateCallback(this);
    ZEGO::EXTERNAL_RENDER::SetVideoRenderCallback(this);
    ZEGO::MEDIASIDEINFO::SetMediaSideCallback(this);
}

// Mirrors RegisterAll setter by setter; a setter added there needs its null call here.
void ZegoEventLog::UnregisterAll() {
    ZEGO::LIVEROOM::SetRoomCallback(nullptr);
    ZEGO::LIVEROOM::SetLivePublisherCallback(nullptr);
    ZEGO::LIVEROOM::SetLivePlayerCallback(nullptr);
    ZEGO::LIVEROOM::SetLiveEventCallback(nullptr);
    ZEGO::LIVEROOM::SetDeviceStateCallback(nullptr);
    ZEGO::EXTERNAL_RENDER::SetVideoRenderCallback(nullptr);
    ZEGO::MEDIASIDEINFO::SetMediaSideCallback(nullptr);
}

// Returns a copy, so the caller can compare it at leisure while callbacks keep adding lines.
std::vector<std::string> ZegoEventLog::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> ZegoEventLog::LinesOf(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // "OnPlayStop 1" therefore also matches "OnPlayStop 10", and an empty prefix matches every
        // line.
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

std::set<std::thread::id> ZegoEventLog::Threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

ZegoEventLog::Rendered ZegoEventLog::RenderedOf(const std::string& streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rendered_.find(streamId);
    // Uses find instead of operator[], so asking about a stream that never rendered adds no entry
    // and gives a count of 0 and no frame.
    return it == rendered_.end() ? Rendered{} : it->second;
}

size_t ZegoEventLog::VideoDataCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoData_;
}

// Null until the first video data arrives and again after Clear.
std::shared_ptr<const zego::I420Frame> ZegoEventLog::LastVideoData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastVideoData_;
}

bool ZegoEventLog::WaitUntil(const std::function<bool()>& done, int realTimeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before the first wait, so events already recorded count. It runs
    // with the mutex held: it must not call Lines, RenderedOf or the other locking readers, which
    // would lock the same non-recursive mutex again. The result is the condition's last value,
    // false on a timeout.
    return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), done);
}

bool ZegoEventLog::WaitForLine(const std::string& prefix, size_t count, int realTimeoutMs) const {
    return WaitUntil(
        [&] {
            // Recounts the whole log at each wake-up, including lines from before the call. To
            // wait for a second occurrence, pass 2 as the count or call Clear first.
            size_t n = 0;
            for (const std::string& line : lines_) {
                n += line.rfind(prefix, 0) == 0 ? 1 : 0;
            }
            return n >= count;
        },
        realTimeoutMs);
}

bool ZegoEventLog::WaitForRender(const std::string& streamId, size_t count, int realTimeoutMs) const {
    return WaitUntil(
        [&] {
            // Reads the map directly because the lock is already held here; calling RenderedOf
            // would deadlock.
            auto it = rendered_.find(streamId);
            return it != rendered_.end() && it->second.count >= count;
        },
        realTimeoutMs);
}

// Resets lines, threads and frames in one locked step, so later waits count only what comes after
// it. Registration with the SDK is left alone.
void ZegoEventLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    threads_.clear();
    rendered_.clear();
    videoData_ = 0;
    lastVideoData_.reset();
}

// The line and its thread go in under one lock, so a reader never sees one without the other. The
// notification comes after the lock is released, letting a woken waiter take the mutex at once.
void ZegoEventLog::Add(std::string line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
        threads_.insert(std::this_thread::get_id());
    }
    changed_.notify_all();
}

void ZegoEventLog::OnInitSDK(int errorCode) { Add("OnInitSDK " + std::to_string(errorCode)); }

void ZegoEventLog::OnLoginRoom(int errorCode, const char* roomId, const ZEGO::AV::ZegoStreamInfo* streams,
                               unsigned int count) {
    // A successful login to a room with one stream reads "OnLoginRoom 0 room1 [cam@alice]".
    Add("OnLoginRoom " + std::to_string(errorCode) + " " + Str(roomId) + " " + Streams(streams, count));
}

void ZegoEventLog::OnLogoutRoom(int errorCode, const char* roomId) {
    Add("OnLogoutRoom " + std::to_string(errorCode) + " " + Str(roomId));
}

void ZegoEventLog::OnKickOut(int reason, const char* roomId) {
    Add("OnKickOut " + std::to_string(reason) + " " + Str(roomId));
}

void ZegoEventLog::OnDisconnect(int errorCode, const char* roomId) {
    Add("OnDisconnect " + std::to_string(errorCode) + " " + Str(roomId));
}

void ZegoEventLog::OnReconnect(int errorCode, const char* roomId) {
    Add("OnReconnect " + std::to_string(errorCode) + " " + Str(roomId));
}

void ZegoEventLog::OnTempBroken(int errorCode, const char* roomId) {
    Add("OnTempBroken " + std::to_string(errorCode) + " " + Str(roomId));
}

void ZegoEventLog::OnStreamUpdated(ZEGO::AV::StreamUpdateType type, const ZEGO::AV::ZegoStreamInfo* streams,
                                   unsigned int count, const char* roomId) {
    // The room is written ahead of the streams although it is the last parameter, so a prefix of
    // type and room can pick out the updates of one room.
    Add("OnStreamUpdated " + std::to_string(type) + " " + Str(roomId) + " " + Streams(streams, count));
}

void ZegoEventLog::OnPublishStateUpdate(int stateCode, const char* streamId,
                                        const ZEGO::AV::ZegoPublishingStreamInfo& info) {
    Add("OnPublishStateUpdate " + std::to_string(stateCode) + " " + Str(streamId) + " " + std::to_string(info.channel));
}

void ZegoEventLog::OnPublishQualityUpdate(const char* streamId, const ZEGO::AV::ZegoPublishQuality& q) {
    // The rates are cut to whole numbers, so 14.9 frames a second is recorded as fps=14 and the
    // text stays easy to compare. Round trip and loss are written as they come.
    Add("OnPublishQualityUpdate " + Str(streamId) + " fps=" + std::to_string(static_cast<int>(q.videoFps)) + " kbps=" +
        std::to_string(static_cast<int>(q.videoKbps)) + " afps=" + std::to_string(static_cast<int>(q.audioFps)) +
        " akbps=" + std::to_string(static_cast<int>(q.audioKbps)) + " rtt=" + std::to_string(q.rtt) +
        " loss=" + std::to_string(q.pktLostRate) + " " + std::to_string(q.width) + "x" + std::to_string(q.height));
}

void ZegoEventLog::OnRelayCDNStateUpdate(const char* streamId, const ZEGO::AV::ZegoStreamRelayCDNInfo* states,
                                         unsigned int count) {
    std::string line = "OnRelayCDNStateUpdate " + Str(streamId);
    // All relay targets go on one line as " url=state" pairs in the order given. A null array or a
    // count of 0 leaves just the callback's name and the stream.
    for (unsigned int i = 0; states != nullptr && i < count; ++i) {
        line += " " + std::string(states[i].url) + "=" + std::to_string(states[i].state);
    }
    Add(line);
}

void ZegoEventLog::OnPlayStateUpdate(int stateCode, const char* streamId) {
    Add("OnPlayStateUpdate " + std::to_string(stateCode) + " " + Str(streamId));
}

void ZegoEventLog::OnAVKitEvent(int event) { Add("OnAVKitEvent " + std::to_string(event)); }

void ZegoEventLog::OnAudioDeviceStateChanged(ZEGO::AV::AudioDeviceType type, ZEGO::AV::DeviceInfo* device,
                                             ZEGO::AV::DeviceState state) {
    // Without a device the id becomes "(null)" and the name is empty, so the line then has two
    // spaces before the state.
    Add("OnAudioDeviceStateChanged " + std::to_string(type) + " " + (device ? device->deviceId : "(null)") + " " +
        (device ? device->deviceName : "") + " " + std::to_string(state));
}

void ZegoEventLog::OnVideoDeviceStateChanged(ZEGO::AV::DeviceInfo* device, ZEGO::AV::DeviceState state) {
    // The explicit std::string is needed here: no earlier operand is one, and two character
    // pointers can't be added.
    Add("OnVideoDeviceStateChanged " + std::string(device ? device->deviceId : "(null)") + " " +
        (device ? device->deviceName : "") + " " + std::to_string(state));
}

void ZegoEventLog::OnDeviceError(const char* deviceName, int errorCode) {
    Add("OnDeviceError " + Str(deviceName) + " " + std::to_string(errorCode));
}

void ZegoEventLog::OnVideoRenderCallback(unsigned char** planes, int*, const char* streamId, int width, int height,
                                         int* strides, ZEGO::AV::PixelFormat format) {
    // Checked before any plane is read, because the code below assumes three I420 planes. Another
    // format leaves a line in the log and isn't counted as a frame.
    if (format != ZEGO::AV::kPixelFormatI420) {
        Add("OnVideoRenderCallback bad format");
        return;
    }
    // Repacks the picture before taking the lock, so readers aren't held up by the copying.
    auto frame =
        zego::I420Frame::FromPlanes(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], width, height);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first frame of a stream creates its entry. Frames go here rather than through Add,
        // so they leave no lines and don't disturb tests that compare the list of lines.
        Rendered& r = rendered_[Str(streamId)];
        ++r.count;
        r.last = frame;
        // Keeps the strides as the SDK passed them, since the repacked frame no longer shows them.
        // Four are read although I420 uses three, so the array must have four entries.
        for (int i = 0; i < 4; ++i) {
            r.strides[i] = strides[i];
        }
        r.threads.insert(std::this_thread::get_id());
        threads_.insert(std::this_thread::get_id());
        // The width is passed as the stride too, because rows of the repacked frame follow one
        // another without padding. A frame that could not be built has no code.
        const auto code = frame ? dshow::TestPattern::ReadCode(frame->Y(), width, width, height) : std::nullopt;
        // Adds an entry even when no code was read, so the numbers stay in step with the count:
        // codes 5, none and 7 give 5, -1, 7.
        r.numbers.push_back(code ? static_cast<int64_t>(code->number) : -1);
    }
    changed_.notify_all();
}

void ZegoEventLog::OnRecvMediaSideInfo(const char* streamId, const unsigned char* data, int length) {
    // Built from pointer and length, so zero bytes inside the data are kept. The whole payload is
    // recorded, including any bytes ahead of the text.
    Add("OnRecvMediaSideInfo " + Str(streamId) + " " + std::string(reinterpret_cast<const char*>(data), length));
}

void ZegoEventLog::OnPlayStart(int index) { Add("OnPlayStart " + std::to_string(index)); }

void ZegoEventLog::OnPlayError(int errorCode, int index) {
    Add("OnPlayError " + std::to_string(errorCode) + " " + std::to_string(index));
}

void ZegoEventLog::OnPlayEnd(int index) { Add("OnPlayEnd " + std::to_string(index)); }

void ZegoEventLog::OnSeekComplete(int errorCode, long positionMs, int index) {
    // Error, position and player index, in that order: a seek to five seconds in player 0 reads
    // "OnSeekComplete 0 5000 0".
    Add("OnSeekComplete " + std::to_string(errorCode) + " " + std::to_string(positionMs) + " " + std::to_string(index));
}

void ZegoEventLog::OnPlayPause(int index) { Add("OnPlayPause " + std::to_string(index)); }

void ZegoEventLog::OnPlayResume(int index) { Add("OnPlayResume " + std::to_string(index)); }

void ZegoEventLog::OnPlayStop(int index) { Add("OnPlayStop " + std::to_string(index)); }

void ZegoEventLog::OnLoadComplete(int index) { Add("OnLoadComplete " + std::to_string(index)); }

void ZegoEventLog::OnPlayVideoData(const char** planes, int*,
                                   const ZEGO::MEDIAPLAYER::ZegoMediaPlayerVideoDataFormat& f, int) {
    // Copies the picture out of the player's planes using their own strides, before the lock is
    // taken.
    auto frame = zego::I420Frame::FromPlanes(
        reinterpret_cast<const uint8_t*>(planes[0]), f.strides[0], reinterpret_cast<const uint8_t*>(planes[1]),
        f.strides[1], reinterpret_cast<const uint8_t*>(planes[2]), f.strides[2], f.width, f.height);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts frames of all players together, as the index is not looked at. Like rendered
        // frames they leave no line, but their thread is noted.
        ++videoData_;
        lastVideoData_ = frame;
        threads_.insert(std::this_thread::get_id());
    }
    // Wakes waiters whose condition depends on video data, since this path doesn't go through Add.
    changed_.notify_all();
}

}  // namespace zego_test
