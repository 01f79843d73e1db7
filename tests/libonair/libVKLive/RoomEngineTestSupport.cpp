// Test helpers of the room engine: recording handlers and the fresh-engine fixture.
#include "libonair/libVKLive/RoomEngineTestSupport.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "libim/IMManager.h"
#include "liveMerge/proxy/MergeAdapterFactory.h"

namespace onair_test {

// Notifies after releasing the mutex, so a thread woken in WaitFor doesn't block on it at once.
void EventLog::Add(std::string event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    added_.notify_all();
}

// Returns a copy taken under the lock, so a test can walk through it while other threads keep
// adding.
std::vector<std::string> EventLog::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

size_t EventLog::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

void EventLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

// Returns at once if enough events are already there, and false if 20 seconds pass first. The
// count is the log's current size, so events removed by Clear no longer count.
bool EventLog::WaitFor(size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; });
}

// A null text is logged as "(null)", which keeps it distinct from an empty one: code 0 gives
// "init:0:(null)" or "init:0:".
void RecordingLiveHandler::onInit(int code, const char* text) {
    log.Add("init:" + std::to_string(code) + ":" + (text != nullptr ? text : "(null)"));
}

void RecordingLiveHandler::onUnInit(int code, const char* text) {
    log.Add("uninit:" + std::to_string(code) + ":" + (text != nullptr ? text : "(null)"));
}

// The id comes before the kind here, while the open and close entries put the kind first.
void RecordingDeviceHandler::onDeviceChange(const char* deviceId, int kind, int state) {
    log.Add("change:" + std::string(deviceId) + ":" + std::to_string(kind) + ":" + std::to_string(state));
}

void RecordingDeviceHandler::onDeviceOpen(int kind, const char* deviceId, int code) {
    log.Add("open:" + std::to_string(kind) + ":" + deviceId + ":" + std::to_string(code));
}

void RecordingDeviceHandler::onDeviceClose(int kind, const char* deviceId, int code) {
    log.Add("close:" + std::to_string(kind) + ":" + deviceId + ":" + std::to_string(code));
}

void RecordingDeviceHandler::onMediaEvent(int code) { log.Add("media:" + std::to_string(code)); }

// The frame is dereferenced, so it must not be null. Video entries leave the audio slot at its
// default, and audio entries the video slot.
void RecordingDeviceHandler::onVideoPreprocess(int kind, const char* deviceId, VKLIVE::EngineVideoFrame* frame) {
    AddFrame({"preprocess", kind, deviceId, "", *frame, {}});
}

void RecordingDeviceHandler::onLocalVideo(int kind, const char* deviceId, VKLIVE::EngineVideoFrame* frame) {
    AddFrame({"localVideo", kind, deviceId, "", *frame, {}});
}

void RecordingDeviceHandler::onLocalAudio(int kind, const char* deviceId, VKLIVE::EngineAudioFrame* frame) {
    AddFrame({"localAudio", kind, deviceId, "", {}, *frame});
}

// Arguments are reordered to fit the shared record: stream kind and stream id take the places that
// local frames use for device kind and id, and the user id fills the slot that local frames leave
// empty.
void RecordingDeviceHandler::onRemoteVideo(const char* userId, int streamKind, const char* streamId,
                                           VKLIVE::EngineVideoFrame* frame) {
    AddFrame({"remoteVideo", streamKind, streamId, userId, *frame, {}});
}

void RecordingDeviceHandler::onRemoteAudio(const char* userId, int streamKind, const char* streamId,
                                           VKLIVE::EngineAudioFrame* frame) {
    AddFrame({"remoteAudio", streamKind, streamId, userId, {}, *frame});
}

std::vector<SeenFrame> RecordingDeviceHandler::Frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void RecordingDeviceHandler::AddFrame(SeenFrame frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(frame));
}

void RecordingRoomHandler::onEnterRoom(int code, const char* text) {
    log.Add("enter:" + std::to_string(code) + ":" + text);
}

void RecordingRoomHandler::onLeaveRoom(int code, const char* text) {
    log.Add("leave:" + std::to_string(code) + ":" + text);
}

void RecordingRoomHandler::OnStreamUpdated(int type, const VKLIVE::StreamUpdateEntry*, int count) {
    log.Add("streams:" + std::to_string(type) + ":" + std::to_string(count));
}

void RecordingRoomHandler::onSEI(VKLIVE::SeiMessage* message) {
    std::string hex;
    for (int i = 0; i < message->size; ++i) {
        // Two hex digits plus the terminating zero. Bytes 0x0A and 0xFF add up to "0AFF", and a
        // size of 0 leaves the hex part empty.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", message->data[i]);
        hex += digits;
    }
    log.Add("sei:" + std::string(message->streamId != nullptr ? message->streamId : "(null)") + ":" +
            std::to_string(message->size) + ":" + std::to_string(message->type) + ":" + hex);
}

void RoomEngineHarness::StartEngine() {
    ClearStoreDevices();
    MakeEngine();
}

// The IM callback is cleared before the engine is destroyed, so none is registered while it goes
// away. The device lists live in a singleton and would otherwise carry over into the next test.
void RoomEngineHarness::StopEngine() {
    IMManager::setIMCallback(nullptr);
    engine.reset();
    ClearStoreDevices();
}

// The previous engine is gone before the next is built, so two never exist at once. The maker is
// installed just for the constructor call, which has to invoke it: `api` is set there and used
// right after.
void RoomEngineHarness::MakeEngine() {
    IMManager::setIMCallback(nullptr);
    engine.reset();
    VKLiveMergeProxy::test::SetMergeAdapterMaker([this]() -> std::unique_ptr<VKLiveMerge::iVKLiveAPI> {
        auto made = std::make_unique<RecordingMergeApi>();
        // `api` doesn't own the object. Ownership leaves with the returned unique_ptr, so `api`
        // must not be used once that owner is gone.
        api = made.get();
        return made;
    });
    engine = std::make_unique<VKLIVE_COMMON::CVKLive>();
    // The lambda captures `this`, so it must not stay installed beyond the harness's lifetime.
    VKLiveMergeProxy::test::SetMergeAdapterMaker(nullptr);
    api->ClearCalls();
}

void RoomEngineHarness::SelectVendor() {
    CVKLiveTestAccess::Proxy(*engine).selectMerge(2);
    CVKLiveTestAccess::Proxy(*engine).setCallback(engine.get());
    // Drops the calls made by the selection itself, so a test sees just the ones it causes.
    api->ClearCalls();
}

// Runs the work off the test's thread but returns only when it has finished, so lambdas may
// capture locals by reference. The work must not wait for anything the caller does afterwards, or
// the join would never return.
void RoomEngineHarness::OnVendorThread(const std::function<void()>& work) {
    std::thread vendor(work);
    vendor.join();
}

void RoomEngineHarness::ClearStoreDevices() {
    // Lists are replaced per kind, so each needs its own call with an empty list.
    for (int kind : {1, 2, 4, 8, 16, 32}) {
        VKLIVE_INTER::CInternalStore::getInstance()->setDeviceList(kind, {});
    }
}

VKLiveMerge::MergeDeviceItem RoomEngineHarness::Item(int kind, const std::string& id, const std::string& name) {
    VKLiveMerge::MergeDeviceItem item;
    item.kind = kind;
    item.deviceId = id;
    item.deviceName = name;
    return item;
}

}  // namespace onair_test
