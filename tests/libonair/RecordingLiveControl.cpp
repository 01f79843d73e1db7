// Test double of the local engine's door.
#include "RecordingLiveControl.h"

#include <cstring>
#include <stdexcept>

#include "base/StrUtil.h"

namespace onair_test {

using namespace NS_VelkanliveSdk;

namespace {

// Stands in for the engine: interface calls are noted as a name with text arguments and, where
// they return something, answered with values a test can set beforehand. Registered callbacks are
// kept and later run on one worker thread, which takes tasks from a queue in posted order. One
// mutex guards the queue, the call list, the answers and the registrations, and it is free while a
// callback runs, so callbacks may call back into this object. A test raises an event or delivers a
// frame, then calls Flush before it checks the outcome.
std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

// The text form of %p depends on the C library, null included, so an expected value should be
// formatted the same way rather than written as a literal.
std::string Ptr(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

}  // namespace

// The worker starts during member initialisation, so the members that Loop uses have to be
// declared before thread_.
RecordingLiveControl::RecordingLiveControl() : thread_([this] { Loop(); }) {}

// Tasks still queued are run before the join returns, so whatever they point to must live until
// then. Destroying the object from one of its own tasks would make the worker join itself.
RecordingLiveControl::~RecordingLiveControl() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void RecordingLiveControl::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
        // The wait ended with no task, so quit_ must be set; a quit with tasks left goes on until
        // the queue is empty.
        if (tasks_.empty()) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Set under the same lock as the pop; otherwise Flush could find the queue empty and
        // return while the task has yet to run.
        busy_ = true;
        // The task runs without the mutex because it may post, record or look up a registration,
        // and each of those locks again.
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

void RecordingLiveControl::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // The worker and Flush wait on the same condition variable. Waking just one thread could pick
    // a Flush whose condition is still false and leave the task lying.
    cv_.notify_all();
}

// Waits without a time limit until the queue is empty and the worker idle, which includes tasks
// posted by running tasks. Called from a task it would never return, since busy_ stays set for
// that task.
void RecordingLiveControl::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

// ---- Test controls.

std::vector<RecordingLiveControl::Call> RecordingLiveControl::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<RecordingLiveControl::Call> RecordingLiveControl::CallsTo(const std::string& op) const {
    std::vector<Call> out;
    // Filters a copy of the list, so the result keeps call order and calls made meanwhile are not
    // in it.
    for (const Call& call : Calls())
        if (call.op == op) out.push_back(call);
    return out;
}

void RecordingLiveControl::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// The key is the method's name exactly as it is recorded, for example "openCamera". The answer
// stays until it is overwritten; ClearCalls does not touch it.
void RecordingLiveControl::SetResult(const std::string& op, int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[op] = result;
}

void RecordingLiveControl::SetInitResult(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    initResult_ = ok;
}

void RecordingLiveControl::SetDevices(int kind, std::vector<DeviceInfo> devices) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[kind] = std::move(devices);
}

void RecordingLiveControl::SetVideoInfo(int pushType, LocalVideoInfo info) {
    std::lock_guard<std::mutex> lock(mutex_);
    videoInfo_[pushType] = info;
}

void RecordingLiveControl::SetAudioInfo(int pushType, LocalAudioInfo info) {
    std::lock_guard<std::mutex> lock(mutex_);
    audioInfo_[pushType] = info;
}

void RecordingLiveControl::SetPushBitrate(double kbps) {
    std::lock_guard<std::mutex> lock(mutex_);
    bitrate_ = kbps;
}

void RecordingLiveControl::SetEncodeMs(int video, int audio) {
    std::lock_guard<std::mutex> lock(mutex_);
    videoEncodeMs_ = video;
    audioEncodeMs_ = audio;
}

void RecordingLiveControl::SetDroppedFramesPercent(double percent) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped_ = percent;
}

void RecordingLiveControl::SetConnectionCode(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    hasConnectionCode_ = true;
    connectionCode_ = code;
}

void RecordingLiveControl::ClearConnectionCode() {
    std::lock_guard<std::mutex> lock(mutex_);
    hasConnectionCode_ = false;
}

void RecordingLiveControl::ThrowOnDeviceChangeRegistration(bool enable) {
    std::lock_guard<std::mutex> lock(mutex_);
    throwOnDeviceChange_ = enable;
}

RecordingLiveControl::Callback RecordingLiveControl::DeviceChangeRegistration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceChange_;
}

void RecordingLiveControl::RaiseDeviceChange(const std::string& deviceId, int type, int state) {
    // The id is copied because the task outlives this call. The registration is read when the task
    // runs, so a callback replaced after the raise but before that point is the one that gets the
    // event.
    Post([this, deviceId, type, state] {
        const Callback cb = DeviceChangeRegistration();
        if (cb.fn != nullptr) reinterpret_cast<DeviceChangeFn>(cb.fn)(deviceId.c_str(), type, state, cb.userData);
    });
}

void RecordingLiveControl::DeliverVideoFrame(const std::string& deviceId, const VideoFrame& frame, void* extra) {
    // The task holds its own frame object, and the lambda is mutable so that the callback can be
    // given a pointer to a frame it may change. The extra pointer is passed on as it is and must
    // stay valid until the task has run, for instance until Flush returns.
    Post([this, deviceId, frame = VideoFrame(frame), extra]() mutable {
        Callback cb;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = videoCallbacks_.find(deviceId);
            // Copied out so that the call below happens with the mutex free; the callback may then
            // register another one.
            if (it != videoCallbacks_.end()) cb = it->second;
        }
        if (cb.fn != nullptr) reinterpret_cast<VideoFrameCallback>(cb.fn)(&frame, extra, cb.userData);
    });
}

void RecordingLiveControl::DeliverPretreatmentFrame(const std::string& deviceId, const VideoFrame& frame, void* extra) {
    Post([this, deviceId, frame = VideoFrame(frame), extra]() mutable {
        Callback cb;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Pretreatment callbacks have a table of their own, so one device id can hold both
            // kinds and each delivery reaches just its own kind.
            auto it = pretreatmentCallbacks_.find(deviceId);
            if (it != pretreatmentCallbacks_.end()) cb = it->second;
        }
        if (cb.fn != nullptr) reinterpret_cast<VideoFrameCallback>(cb.fn)(&frame, extra, cb.userData);
    });
}

void RecordingLiveControl::DeliverAudioFrame(const std::string& deviceId, const AudioFrame& frame, void* extra) {
    Post([this, deviceId, frame = AudioFrame(frame), extra]() mutable {
        Callback cb;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = audioCallbacks_.find(deviceId);
            if (it != audioCallbacks_.end()) cb = it->second;
        }
        if (cb.fn != nullptr) reinterpret_cast<AudioFrameCallback>(cb.fn)(&frame, extra, cb.userData);
    });
}

// Takes the mutex itself, and std::mutex is not recursive, so callers must not hold it. The
// interface methods therefore record first and lock afterwards.
void RecordingLiveControl::Record(const std::string& op, std::vector<std::string> args) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({op, std::move(args)});
}

// Locks as well, so a method that already holds the mutex has to search results_ directly. The
// default is what a test gets without SetResult.
int RecordingLiveControl::Result(const std::string& op, int def) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = results_.find(op);
    return it != results_.end() ? it->second : def;
}

// ---- LiveControl.

bool RecordingLiveControl::Init(const AV_PARMS* params) {
    // Just the address of the parameters is noted, so a test can check which object was passed but
    // not what it held.
    Record("Init", {Ptr(params)});
    std::lock_guard<std::mutex> lock(mutex_);
    return initResult_;
}

void RecordingLiveControl::UnInit() { Record("UnInit"); }

int RecordingLiveControl::openWindow(WindowHandle window, int fps, int style) {
    Record("openWindow", {std::to_string(window), std::to_string(fps), std::to_string(style)});
    return Result("openWindow");
}

int RecordingLiveControl::closeWindow() {
    Record("closeWindow");
    return Result("closeWindow");
}

int RecordingLiveControl::openCamera(const char* deviceId) {
    Record("openCamera", {Text(deviceId)});
    return Result("openCamera");
}

int RecordingLiveControl::closeCamera() {
    Record("closeCamera");
    return Result("closeCamera");
}

int RecordingLiveControl::openMic(const char* deviceId) {
    Record("openMic", {Text(deviceId)});
    return Result("openMic");
}

int RecordingLiveControl::closeMic() {
    Record("closeMic");
    return Result("closeMic");
}

int RecordingLiveControl::openSpeaker(const char* deviceId) {
    Record("openSpeaker", {Text(deviceId)});
    return Result("openSpeaker");
}

int RecordingLiveControl::closeSpeaker() {
    Record("closeSpeaker");
    return Result("closeSpeaker");
}

int RecordingLiveControl::openScreen(const char* deviceId, int left, int top, int right, int bottom) {
    Record("openScreen",
           {Text(deviceId), std::to_string(left), std::to_string(top), std::to_string(right), std::to_string(bottom)});
    return Result("openScreen");
}

int RecordingLiveControl::closeScreen() {
    Record("closeScreen");
    return Result("closeScreen");
}

int RecordingLiveControl::getDeviceList(int kind, std::vector<DeviceInfo>& list) {
    Record("getDeviceList", {std::to_string(kind)});
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(kind);
    // A kind without a configured list leaves the caller's vector as it was; it is not cleared.
    if (it != devices_.end()) list = it->second;
    auto r = results_.find("getDeviceList");
    return r != results_.end() ? r->second : 0;
}

// Searches the lists of all kinds and copies the first device with this id. With no match it
// returns -1 and leaves info unchanged. The answer comes from SetDevices alone; SetResult has no
// effect here.
int RecordingLiveControl::getDeviceInfo(const char* deviceId, DeviceInfo& info) {
    Record("getDeviceInfo", {Text(deviceId)});
    const std::string id = Text(deviceId);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [kind, list] : devices_) {
        for (const DeviceInfo& device : list) {
            if (id != device.id) continue;
            info = device;
            return 0;
        }
    }
    return -1;
}

bool RecordingLiveControl::setMicVolume(int volume) {
    Record("setMicVolume", {std::to_string(volume)});
    // Methods that return bool default to 1, thus true. SetResult with 0 makes them fail, and any
    // other number, -1 included, still means true.
    return Result("setMicVolume", 1) != 0;
}

int RecordingLiveControl::getMicVolume() {
    Record("getMicVolume");
    return Result("getMicVolume");
}

bool RecordingLiveControl::muteMic(bool mute) {
    // A bool is recorded as "1" or "0", not as a word.
    Record("muteMic", {std::to_string(mute)});
    return Result("muteMic", 1) != 0;
}

bool RecordingLiveControl::loopbackMic(bool loop) {
    Record("loopbackMic", {std::to_string(loop)});
    return Result("loopbackMic", 1) != 0;
}

void RecordingLiveControl::setEncrypt(int pushType, bool encrypt) {
    Record("setEncrypt", {std::to_string(pushType), std::to_string(encrypt)});
}

int RecordingLiveControl::openMediaFile(const char* path, bool loop, MediaFileStatusCallback status, void* userData) {
    Record("openMediaFile",
           {Text(path), std::to_string(loop), Ptr(reinterpret_cast<const void*>(status)), Ptr(userData)});
    const int result = Result("openMediaFile");
    // A failed open keeps the earlier status callback, so later raises still go to the last file
    // that opened.
    if (result == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        mediaStatus_ = {reinterpret_cast<void*>(status), userData};
    }
    return result;
}

void RecordingLiveControl::RaiseMediaFileStatus(int state, const std::string& text) {
    Post([this, state, text] {
        Callback cb;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cb = mediaStatus_;
        }
        if (cb.fn != nullptr) reinterpret_cast<MediaFileStatusCallback>(cb.fn)(state, text.c_str(), cb.userData);
    });
}

// The status callback is not dropped here, so a test can raise a status after the close and see
// how the code under test takes a late one.
int RecordingLiveControl::closeMediaFile() {
    Record("closeMediaFile");
    return Result("closeMediaFile");
}

bool RecordingLiveControl::seekMediaFile(int position) {
    Record("seekMediaFile", {std::to_string(position)});
    return Result("seekMediaFile", 1) != 0;
}

bool RecordingLiveControl::pauseMediaFile() {
    Record("pauseMediaFile");
    return Result("pauseMediaFile", 1) != 0;
}

bool RecordingLiveControl::resumeMediaFile() {
    Record("resumeMediaFile");
    return Result("resumeMediaFile", 1) != 0;
}

bool RecordingLiveControl::setMediaFileVolume(float volume) {
    // std::to_string writes six decimals, so a volume of 0.5 is recorded as "0.500000".
    Record("setMediaFileVolume", {std::to_string(volume)});
    return Result("setMediaFileVolume", 1) != 0;
}

float RecordingLiveControl::getMediaFileVolume() {
    Record("getMediaFileVolume");
    // Answers are stored as int, so a test can set whole volumes only.
    return static_cast<float>(Result("getMediaFileVolume"));
}

int64_t RecordingLiveControl::getMediaFileDuration() {
    Record("getMediaFileDuration");
    return Result("getMediaFileDuration");
}

int64_t RecordingLiveControl::getMediaFilePosition() {
    Record("getMediaFilePosition");
    return Result("getMediaFilePosition");
}

int RecordingLiveControl::getMediaFileBitrate() {
    Record("getMediaFileBitrate");
    return Result("getMediaFileBitrate");
}

void RecordingLiveControl::renderAudio(const RawAudioBlock* block) {
    // Null is recorded as one argument and a real block as five, so the argument count tells the
    // two apart.
    if (block == nullptr) {
        Record("renderAudio", {Ptr(block)});
        return;
    }
    // The block lives only during the call: its values are what is kept.
    const AudioFrame& f = block->frame;
    Record("renderAudio", {std::to_string(f.sampleRate), std::to_string(f.channels), std::to_string(f.frames),
                           std::to_string(f.format), std::to_string(f.size)});
}

const LocalVideoInfo* RecordingLiveControl::getLocalVideoInfo(int pushType) {
    Record("getLocalVideoInfo", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = videoInfo_.find(pushType);
    // The pointer leads to the stored entry and is used after the lock is gone. A later
    // SetVideoInfo for the same pushType changes what the caller sees through it, so values should
    // be set before another thread reads them.
    return it != videoInfo_.end() ? &it->second : nullptr;
}

const LocalAudioInfo* RecordingLiveControl::getLocalAudioInfo(int pushType) {
    Record("getLocalAudioInfo", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = audioInfo_.find(pushType);
    return it != audioInfo_.end() ? &it->second : nullptr;
}

// Reads the same table as getLocalVideoInfo: one SetVideoInfo answers both, and the recorded name
// shows which was asked.
const LocalVideoInfo* RecordingLiveControl::getVideoInfo(int pushType) {
    Record("getVideoInfo", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = videoInfo_.find(pushType);
    return it != videoInfo_.end() ? &it->second : nullptr;
}

const LocalAudioInfo* RecordingLiveControl::getAudioInfo(int pushType) {
    Record("getAudioInfo", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = audioInfo_.find(pushType);
    return it != audioInfo_.end() ? &it->second : nullptr;
}

int RecordingLiveControl::setVideoCallback(const char* deviceId, VideoFrameCallback fn, void* userData) {
    Record("setVideoCallback", {Text(deviceId), Ptr(reinterpret_cast<const void*>(fn)), Ptr(userData)});
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored whatever result is configured, replacing the id's earlier entry; a null function thus
    // ends delivery for that id. A null id is kept under the key "<null>".
    videoCallbacks_[Text(deviceId)] = {reinterpret_cast<void*>(fn), userData};
    auto r = results_.find("setVideoCallback");
    return r != results_.end() ? r->second : 0;
}

int RecordingLiveControl::setVideoPretreatmentCallback(const char* deviceId, VideoFrameCallback fn, void* userData) {
    Record("setVideoPretreatmentCallback", {Text(deviceId), Ptr(reinterpret_cast<const void*>(fn)), Ptr(userData)});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pretreatmentCallbacks_[Text(deviceId)] = {reinterpret_cast<void*>(fn), userData};
    }
    return Result("setVideoPretreatmentCallback");
}

int RecordingLiveControl::setAudioCallback(const char* deviceId, AudioFrameCallback fn, void* userData) {
    Record("setAudioCallback", {Text(deviceId), Ptr(reinterpret_cast<const void*>(fn)), Ptr(userData)});
    std::lock_guard<std::mutex> lock(mutex_);
    audioCallbacks_[Text(deviceId)] = {reinterpret_cast<void*>(fn), userData};
    auto r = results_.find("setAudioCallback");
    return r != results_.end() ? r->second : 0;
}

// Noted but not kept: RaiseMediaFileStatus calls the function given to openMediaFile, not this
// one.
int RecordingLiveControl::setPlayStatusCallback(const char* deviceId, MediaFileStatusCallback fn, void* userData) {
    Record("setPlayStatusCallback", {Text(deviceId), Ptr(reinterpret_cast<const void*>(fn)), Ptr(userData)});
    return Result("setPlayStatusCallback");
}

void RecordingLiveControl::setDeviceChangeCallback(DeviceChangeFn fn, void* userData) {
    Record("setDeviceChangeCallback", {Ptr(reinterpret_cast<const void*>(fn)), Ptr(userData)});
    std::lock_guard<std::mutex> lock(mutex_);
    // The call is already recorded at this point, but the registration keeps its former value.
    // Unwinding releases the mutex.
    if (throwOnDeviceChange_) throw std::runtime_error("device watch failed");
    deviceChange_ = {reinterpret_cast<void*>(fn), userData};
}

int RecordingLiveControl::startPush(int pushType, const char* url, ConnectionFn onEvent) {
    Record("startPush", {std::to_string(pushType), Text(url)});
    const int result = Result("startPush");
    bool raise = false;
    int code = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Holding wins over a configured connection code: the event waits for ReleaseConnection. A
        // non-zero result is neither held nor reported, so a refused start never gives a
        // connection event.
        if (result == 0 && holdConnections_) {
            heldConnections_.push_back(onEvent);
            return result;
        }
        raise = result == 0 && hasConnectionCode_;
        code = connectionCode_;
    }
    if (raise && onEvent) {
        // Runs on the worker, so the event may come before or after the caller has seen startPush
        // return. Code 0 carries the text "connected", any other code "connect failed".
        Post([onEvent, code] { onEvent(code, code == 0 ? "connected" : "connect failed"); });
    }
    return result;
}

// Affects later starts only; events already held stay queued until they are released one by one.
void RecordingLiveControl::HoldConnections(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdConnections_ = hold;
}

// Releases the oldest held start. After starts A and B, ReleaseConnection(0) followed by
// ReleaseConnection(-1) reports "connected" to A and "connect failed" to B. False means nothing
// was held.
bool RecordingLiveControl::ReleaseConnection(int code) {
    ConnectionFn onEvent;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (heldConnections_.empty()) return false;
        onEvent = std::move(heldConnections_.front());
        heldConnections_.pop_front();
    }
    if (onEvent) Post([onEvent, code] { onEvent(code, code == 0 ? "connected" : "connect failed"); });
    return true;
}

size_t RecordingLiveControl::HeldConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heldConnections_.size();
}

// Held connection events are left in place, so a test can release one after the stop and play a
// connection that answers late.
int RecordingLiveControl::stopPush(int pushType, const char* text) {
    Record("stopPush", {std::to_string(pushType), Text(text)});
    return Result("stopPush");
}

// One configured value serves every pushType; the argument is only recorded. The dropped-frame and
// encode-time getters below work the same way.
double RecordingLiveControl::getPushBitrate(int pushType) {
    Record("getPushBitrate", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    return bitrate_;
}

double RecordingLiveControl::getDroppedFramesPercent(int pushType) {
    Record("getDroppedFramesPercent", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

int RecordingLiveControl::getVideoEncodeMs(int pushType) {
    Record("getVideoEncodeMs", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    return videoEncodeMs_;
}

int RecordingLiveControl::getAudioEncodeMs(int pushType) {
    Record("getAudioEncodeMs", {std::to_string(pushType)});
    std::lock_guard<std::mutex> lock(mutex_);
    return audioEncodeMs_;
}

void RecordingLiveControl::setVideoParam(int width, int height, int fps, int pushType) {
    Record("setVideoParam",
           {std::to_string(width), std::to_string(height), std::to_string(fps), std::to_string(pushType)});
}

void RecordingLiveControl::setVideoEncParam(int width, int height, int fps, int videoBitrate, int pushType) {
    Record("setVideoEncParam", {std::to_string(width), std::to_string(height), std::to_string(fps),
                                std::to_string(videoBitrate), std::to_string(pushType)});
}

int RecordingLiveControl::setConfigValue(int value) {
    Record("setConfigValue", {std::to_string(value)});
    return Result("setConfigValue");
}

void RecordingLiveControl::updateConfig(const AV_PARMS* params) { Record("updateConfig", {Ptr(params)}); }

void RecordingLiveControl::sendUserData(const char* name, const char* payload, int value) {
    // The name is the message's 16-byte id (no terminating zero); the payload is read for `value` bytes, up to a zero.
    const std::string id = name != nullptr ? base::HexText(name, kUserDataIdBytes) : "<null>";
    // The length is bounded by `value`, since the payload need not end in a zero. The bytes "ab",
    // zero, "cd" with value 5 give "ab"; a null payload or a value of 0 or less gives an empty
    // text.
    const std::string data =
        payload != nullptr && value > 0 ? std::string(payload, strnlen(payload, static_cast<size_t>(value))) : "";
    Record("sendUserData", {id, data, std::to_string(value)});
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock and called without it, on the sender's own thread. The message is
        // already recorded, so the hook can find it through Calls().
        hook = sendUserDataHook_;
    }
    if (hook) hook();
}

// Replaces the earlier hook; an empty function switches it off.
void RecordingLiveControl::OnSendUserData(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendUserDataHook_ = std::move(hook);
}

}  // namespace onair_test
