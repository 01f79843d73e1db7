// The scripted SDK object and the library's lookup function over it.
#include "support/vksdk/ScriptedSdk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace NS_VelkanliveSdk {

namespace {

constexpr char kVersion[] = "scripted-1.0";
// One limit serves both steps of startPushStream: the key is cut to this length, and at most this
// many bytes are copied out to the caller.
constexpr size_t kStreamKeySize = 1024;

// Null becomes empty text, because building a std::string from a null pointer is undefined. The
// record therefore shows null and "" alike, unless the caller handles null before calling this.
std::string S(const char* text) { return text ? text : ""; }
std::string N(long long value) { return std::to_string(value); }
// A window handle as unsigned decimal text: the whole pointer-sized value.
std::string H(WindowHandle handle) { return std::to_string(handle); }
std::string B(bool value) { return value ? "true" : "false"; }
// Addresses differ from run to run, so the record keeps only whether a pointer was given. Expected
// call texts can then be compared as fixed strings.
std::string P(const void* pointer) { return pointer ? "fn" : "null"; }

}  // namespace

VelkanLiveSDK* VelkanLiveSDK::getInstance() { return ScriptedSdk::Instance(); }

int SetSdkSetting(const char* key, const char* value) { return ScriptedSdk::Instance()->RecordSetting(key, value); }

int ScriptedSdk::RecordSetting(const char* key, const char* value) {
    // S would turn a null value into empty text, so null gets its own marker here and stays
    // distinct from a setting that is cleared with "".
    return Rec("SetSdkSetting", {S(key), value != nullptr ? S(value) : "<null>"});
}

ScriptedSdk* ScriptedSdk::Instance() {
    // Made on first use (during static initialisation, by the adapter); never deleted.
    static ScriptedSdk* const sdk = new ScriptedSdk;
    // The language guarantees that concurrent first calls create one object. Only the pointer is
    // static, so no destructor runs at exit and a late call from another static object still finds
    // the SDK alive.
    return sdk;
}

// ----- test controls

int ScriptedSdk::Rec(const std::string& op, const std::vector<std::string>& args, const std::string& desc) {
    // Joins the arguments with commas and no spaces or escaping: op "closeMic" with {"m1"} gives
    // "closeMic(m1)", and no arguments give "getVersion()". A comma inside an argument looks the
    // same as a separator.
    std::string text = op + "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + args[i];
    text += ")";
    // The lock is held from here to the return, so Rec must not be called by code that already
    // holds mutex_: std::mutex is not recursive and the thread would block itself.
    std::lock_guard<std::mutex> lock(mutex_);
    // The calling thread's id is kept so that a test can check where a call came from. The desc
    // stays outside the text, so it does not affect comparisons or prefix searches.
    calls_.push_back({std::move(text), std::this_thread::get_id(), desc});
    auto it = results_.find(op);
    // An operation with no scripted result returns 0, which the setters and RecBool below treat as
    // success. A test scripts only what should differ.
    return it == results_.end() ? 0 : it->second;
}

// Turns the integer convention into the bool one: a result of 0, scripted or by default, gives
// true and any other number gives false. To make a bool function fail, script it with a nonzero
// result.
bool ScriptedSdk::RecBool(const std::string& op, const std::vector<std::string>& args) { return Rec(op, args) == 0; }

// Reads a table separate from the one behind Rec. A number set with ScriptResult does not change
// what the functions returning a double or a float give back, and without a script they give 0.0.
double ScriptedSdk::ScriptedDouble(const std::string& op) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = doubles_.find(op);
    return it == doubles_.end() ? 0.0 : it->second;
}

// Keeps the thread's handle in threads_ so that WaitIdle can join it later. It takes mutex_
// itself, so callers must have released that lock first.
void ScriptedSdk::Spawn(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back(std::move(fn));
}

// Gives an operation its asynchronous answer. Without a script that is code 0 with "success" on a
// new thread. A held answer parks the completion until ReleaseHeld names it, and the code and text
// scripted with it are then not used.
void ScriptedSdk::Complete(const std::string& op, SdkCompletion done) {
    // An empty completion is dropped before anything else, so it is not counted by HeldCount
    // either.
    if (!done) return;
    Answer answer{0, "success", false};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = answers_.find(op);
        if (it != answers_.end()) answer = it->second;
        if (answer.held) {
            held_.push_back({op, std::move(done)});
            return;
        }
    }
    // Reached only after the lock's block has ended, as Spawn locks mutex_ again. The answer is
    // captured by value, which keeps the string behind c_str() alive while the completion runs on
    // the other thread.
    Spawn([done = std::move(done), answer] { done(answer.code, answer.text.c_str()); });
}

// Returns the object to its unscripted state between tests. The order matters: sources of new work
// are stopped, running threads are joined, and only then are the tables cleared, so no thread
// writes into a table after it was emptied. The room, question, IM, connection, force-offline and
// disconnect registrations stay as they are, and so do the log path and level.
void ScriptedSdk::Reset() {
    HoldCustomSends(false);
    StopCameraCapture();
    {
        std::lock_guard<std::mutex> lock(customMutex_);
        // A count of senders cannot be negative, so -1 marks that no Release has been seen since
        // the reset.
        customInsideAtRelease_ = -1;
        onRelease_ = nullptr;
    }
    // Waits for role events that are already due but not for those still in the future. The cancel
    // step that follows ends the latter, so a long scripted delay does not hold up the reset.
    WaitIdle();
    {
        std::lock_guard<std::mutex> lock(roleMutex_);
        // Set under roleMutex_, which the sleeping threads also hold when they test the flag. A
        // thread is thus either already waiting when the wake comes or sees the flag before it
        // sleeps.
        roleCancel_ = true;
    }
    roleWake_.NotifyAll();
    std::vector<std::thread> delayed;
    {
        std::lock_guard<std::mutex> lock(roleMutex_);
        // The handles are taken out under the lock but joined without it. Each delayed thread
        // needs roleMutex_ to mark its entry done, so joining while holding it would block both
        // sides.
        delayed.swap(delayedRoleThreads_);
    }
    for (auto& t : delayed)
        if (t.joinable()) t.join();
    {
        std::lock_guard<std::mutex> lock(roleMutex_);
        delayedRoles_.clear();
        // Cleared only after the joins. If it dropped earlier, a thread that had not yet looked at
        // the flag would sleep on until its deadline.
        roleCancel_ = false;
        roleAnswer_ = RoleAnswer{};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    results_.clear();
    doubles_.clear();
    answers_.clear();
    // Completions still held are destroyed without being called.
    held_.clear();
    pushes_.clear();
    devices_.clear();
    frameCallbacks_.clear();
    playCallbacks_.clear();
    pullListRoom_.clear();
    pullList_.clear();
    pullListRequests_ = 0;
    pushCount_ = 0;
    overstateDevices_ = false;
    nextStreamKey_.clear();
    deviceFn_ = nullptr;
    deviceUserData_ = nullptr;
    tokenRequests_.clear();
    // Players that were not destroyed by the code under test are owned here and deleted now.
    // Pointers obtained earlier from CreateMediaPlayer or LivePlayers are dangling from this
    // point.
    for (auto* player : players_) delete player;
    players_.clear();
    failPlayers_ = false;
    playerOpen_ = {};
    playerOpens_.clear();
    statusCallbacks_.clear();
    inDeviceTest_ = false;
    audioTestDevice_.clear();
    micVolumes_.clear();
}

// Returns when no spawned thread is left and each role event that was due has been delivered. A
// spawned callback must not call this, since its own thread could be among those being joined.
void ScriptedSdk::WaitIdle() {
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Swapping the list out allows joining without mutex_. The callbacks on those threads
            // take that lock themselves, for instance through Rec or RoomListener, and could not
            // finish if it were held here.
            threads.swap(threads_);
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
        {
            std::unique_lock<std::mutex> lock(roleMutex_);
            // The predicate reads the clock on every check, so an event that comes due during the
            // wait is waited for as well. It runs with roleMutex_ held, as DueRoleEventsDone
            // requires.
            roleDone_.wait(lock, [this] { return DueRoleEventsDone(); });
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // A completion that ran may have called the SDK again and spawned another thread, so the
        // loop goes round until a pass leaves the list empty.
        if (threads_.empty()) return;
    }
}

std::vector<std::string> ScriptedSdk::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& c : calls_) texts.push_back(c.text);
    return texts;
}

void ScriptedSdk::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops only the record. Scripted results, answers and registered callbacks stay in force.
    calls_.clear();
}

std::vector<ScriptedSdk::Call> ScriptedSdk::CallRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// Matches from the start of the recorded text, not the operation name alone: "openCamera" also
// finds "openCameraPreview(cam,0)", whereas "openCamera(" finds just openCamera. It searches a
// copy of the record, so no lock is held while it runs.
std::vector<ScriptedSdk::Call> ScriptedSdk::CallsOf(const std::string& prefix) const {
    std::vector<Call> found;
    for (const auto& c : CallRecords())
        if (c.text.rfind(prefix, 0) == 0) found.push_back(c);
    return found;
}

void ScriptedSdk::ScriptResult(const std::string& op, int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays in force for each later call of the operation until it is overwritten or Reset runs.
    // Scripting 0 is not the same as scripting nothing: it makes Scripted true, which GetMicVolume
    // checks.
    results_[op] = result;
}

void ScriptedSdk::ScriptDouble(const std::string& op, double result) {
    std::lock_guard<std::mutex> lock(mutex_);
    doubles_[op] = result;
}

void ScriptedSdk::ScriptAnswer(const std::string& op, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read when Complete is called, so completions already parked keep waiting even if the new
    // answer is not held.
    answers_[op] = std::move(answer);
}

// Sets only what the completion receives. The value that initSdk itself returns comes from
// ScriptResult, so a call can return 0 and still be answered with a failure, or the reverse.
void ScriptedSdk::ScriptInit(int code, std::string text) { ScriptAnswer("initSdk", {code, std::move(text), false}); }

void ScriptedSdk::ScriptUnInit(int code, std::string text) {
    ScriptAnswer("unInitSdk", {code, std::move(text), false});
}

size_t ScriptedSdk::HeldCount(const std::string& op) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(held_.begin(), held_.end(), [&](const Held& h) { return h.op == op; }));
}

// Answers the oldest parked completion of the operation with the code and text given here. It runs
// on the caller's own thread, unlike answers from Complete, and has finished when this returns
// true. False means that nothing was held under that name.
bool ScriptedSdk::ReleaseHeld(const std::string& op, int code, const std::string& text) {
    SdkCompletion done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.op == op; });
        if (it == held_.end()) return false;
        // Taken out of the list before it is called and called without the lock, so the completion
        // may use the SDK again, even to start the same operation.
        done = std::move(it->done);
        held_.erase(it);
    }
    done(code, text.c_str());
    return true;
}

bool ScriptedSdk::BreakPush(const std::string& streamKey) {
    SdkCompletion done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = pushes_.find(streamKey);
        if (it == pushes_.end()) return false;
        // Copied, not removed: the push stays registered and the same key can be broken again. The
        // completion from startPushStream thus also serves as the channel for a later disconnect.
        done = it->second;
    }
    Spawn([done] { done(SdkCode::kStreamDisconnected, SdkCode::kTextStreamDisconnected); });
    return true;
}

void ScriptedSdk::SetDevices(int type, std::vector<DeviceInfo> devices) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the whole list for the type and announces nothing. A test that wants a
    // device-change notice calls the function it gets from DeviceChangeFunction.
    devices_[type] = std::move(devices);
}

// ----- local frames, the device test and the microphone volume

bool ScriptedSdk::Scripted(const std::string& op) const { return results_.count(op) != 0; }

VideoFrame ScriptedSdk::I420Header(int width, int height) {
    VideoFrame frame;
    frame.format = VIDEO_FORMAT_I420;
    frame.width = width;
    frame.height = height;
    frame.sourceKind = FRAME_SOURCE_CAMERA;
    // One full brightness plane plus two colour planes at half size in each direction. The halves
    // are rounded up so that odd sizes keep their last column and row: 4x2 gives 8 + 2*2*1 = 12
    // bytes, 3x3 gives 9 + 2*2*2 = 17. The data pointer is left for the caller to set.
    frame.size = width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
    return frame;
}

std::vector<uint8_t> ScriptedSdk::TestI420(int width, int height, uint8_t first) {
    std::vector<uint8_t> pixels(static_cast<size_t>(I420Header(width, height).size));
    uint8_t value = first;
    // Counts up by one per byte and wraps at the end of the byte range: first = 254 gives 254,
    // 255, 0, 1. A shifted or cut copy therefore shows up in a comparison.
    for (auto& byte : pixels) byte = value++;
    return pixels;
}

// Plays one frame through both camera callbacks, pre-treatment first. Both get the same frame, so
// what the first changes in it is what the second sees. Both are looked up before either runs, so
// a registration made inside a callback counts from the next frame. Returns whether at least one
// was there.
bool ScriptedSdk::HandCameraFrame(const std::string& id, VideoFrame& frame) {
    const auto pre = FrameCallback("setCameraPreTreatmentCallBack", id);
    const auto show = FrameCallback("setCameraCallBack", id);
    if (pre.first) pre.first(&frame, nullptr, pre.second);
    if (show.first) show.first(&frame, nullptr, show.second);
    return pre.first != nullptr || show.first != nullptr;
}

bool ScriptedSdk::DeliverCameraFrame(const std::string& id, VideoFrame header, std::vector<uint8_t>& pixels) {
    header.data = pixels.empty() ? nullptr : pixels.data();
    bool handed = false;
    // The callbacks run away from the caller's thread, as joining at once makes capturing locals
    // by reference valid. Pixel changes land in the caller's vector, while changes to the header's
    // fields are lost with the local copy.
    std::thread([&] { handed = HandCameraFrame(id, header); }).join();
    return handed;
}

void ScriptedSdk::StartCameraCapture(const std::string& id, int width, int height,
                                     std::function<void(const VideoFrame&)> onFrame) {
    // An earlier capture must be joined first: assigning to a std::thread that is still joinable
    // ends the program. This also keeps two producers from sharing the counter.
    StopCameraCapture();
    captured_.store(0);
    capturing_.store(true);
    captureThread_ = std::thread([this, id, width, height, onFrame = std::move(onFrame)] {
        while (capturing_.load()) {
            // The first byte carries the frame number modulo 256, so frame 300 starts with 44. The
            // buffer lives for one pass of the loop, so a callback that needs the pixels later has
            // to copy them.
            std::vector<uint8_t> pixels = TestI420(width, height, static_cast<uint8_t>(captured_.load()));
            VideoFrame frame = I420Header(width, height);
            frame.data = pixels.data();
            HandCameraFrame(id, frame);
            // Called after the registered callbacks, on the same thread, so it sees the frame as
            // they left it.
            if (onFrame) onFrame(frame);
            captured_.fetch_add(1);
            // Far faster than a camera, yet paced: every frame queues a task for the UI thread, and an unpaced
            // producer fills its queue faster than the test's pump can empty it.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
}

// Returns how many frames were handed out. The loop tests the flag once per pass, so a frame in
// progress is finished first, and reading the counter after the join gives the final number. With
// no capture running it just returns the last count. It must not be called from a frame callback,
// which would join its own thread.
int ScriptedSdk::StopCameraCapture() {
    capturing_.store(false);
    if (captureThread_.joinable()) captureThread_.join();
    return captured_.load();
}

bool ScriptedSdk::DeliverFrame(const std::string& op, const std::string& id, VideoFrame header,
                               std::vector<uint8_t>& pixels) {
    const auto callback = FrameCallback(op, id);
    // A null callback that was registered and an id that was not registered look the same here:
    // nothing is delivered and the result is false.
    if (callback.first == nullptr) return false;
    header.data = pixels.empty() ? nullptr : pixels.data();
    std::thread([&] { callback.first(&header, nullptr, callback.second); }).join();
    return true;
}

bool ScriptedSdk::DeliverMediaFrame(const std::string& fileName, VideoFrame header, std::vector<uint8_t>& pixels) {
    // The operation name is half of the lookup key and must match, letter for letter, the one
    // under which the setter stored the callback. The screen and window variants below rely on the
    // same match.
    return DeliverFrame("setMediaFileVideoFrameCallBack", fileName, header, pixels);
}

bool ScriptedSdk::DeliverScreenFrame(const std::string& screenId, VideoFrame header, std::vector<uint8_t>& pixels) {
    return DeliverFrame("setScreenCallBack", screenId, header, pixels);
}

bool ScriptedSdk::DeliverWindowFrame(const std::string& windowId, VideoFrame header, std::vector<uint8_t>& pixels) {
    return DeliverFrame("setWindowCallBack", windowId, header, pixels);
}

DeviceInfo ScriptedSdk::ShareRecord(int type, const std::string& id, const std::string& name, WindowHandle handle) {
    DeviceInfo record;
    // Text too long for the fixed array is cut, and snprintf still ends it with a NUL.
    std::snprintf(record.id, sizeof record.id, "%s", id.c_str());
    std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
    record.type = type;
    // For a shared window or screen the numeric id carries the handle itself.
    record.numId = static_cast<intptr_t>(handle);
    return record;
}

bool ScriptedSdk::RaiseMediaStatus(const std::string& fileName, int status, const std::string& text) {
    std::vector<std::pair<MediaFileStatusCallback, void*>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A file can have a status callback from each of two calls, stored under keys such as
        // "ShareMediaFile/a.mp4". Both are told if both are set, the one from ShareMediaFile
        // first.
        for (const char* op : {"ShareMediaFile/", "SetMediaFilePlayStatusCallback/"}) {
            auto it = statusCallbacks_.find(op + fileName);
            if (it != statusCallbacks_.end() && it->second.first != nullptr) targets.push_back(it->second);
        }
    }
    if (targets.empty()) return false;
    // Runs on the copied targets after the lock is released, so a callback may call the SDK. The
    // join means that they have all returned before this function does.
    std::thread([&] {
        for (const auto& target : targets) target.first(status, text.c_str(), target.second);
    }).join();
    return true;
}

bool ScriptedSdk::InDeviceTest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inDeviceTest_;
}

std::string ScriptedSdk::AudioTestDevice() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return audioTestDevice_;
}

int ScriptedSdk::MicVolume(const std::string& micId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = micVolumes_.find(micId);
    // Looks at what setMicVolume stored and records no call, so a check leaves the call list
    // unchanged. -1 says that the volume of this microphone was not set.
    return it == micVolumes_.end() ? -1 : it->second;
}

// ----- role changes

void ScriptedSdk::ScriptRoleChange(RoleAnswer answer) {
    std::lock_guard<std::mutex> lock(roleMutex_);
    // Read by changeRole when it is called, so an event already on its way keeps the code and
    // delay it started with.
    roleAnswer_ = answer;
}

void ScriptedSdk::RaiseRoleEvent(int code) {
    Spawn([this, code] {
        // The listener is looked up when the thread runs, not when the event is raised. One that
        // was replaced in between gets the event, and with none registered the event is dropped.
        if (ILiveRoomEvent* listener = RoomListener()) listener->OnChangeRoleJoinLive(code);
    });
}

// Starts a thread that sleeps until the deadline and then tells the room listener, unless Reset
// cancels it first. The list and the thread share the entry, so DueRoleEventsDone can see its
// progress.
void ScriptedSdk::DelayRoleEvent(int code, uint64_t deadlineMs) {
    auto entry = std::make_shared<DelayedRoleEvent>();
    entry->deadlineMs = deadlineMs;
    std::lock_guard<std::mutex> lock(roleMutex_);
    delayedRoles_.push_back(entry);
    // The thread starts while roleMutex_ is held here, and its first step needs that lock. It
    // therefore cannot get ahead of the registration of its entry and handle.
    delayedRoleThreads_.emplace_back([this, entry, code] {
        bool cancelled = false;
        {
            std::unique_lock<std::mutex> wait(roleMutex_);
            cancelled = roleWake_.WaitUntil(wait, entry->deadlineMs, [this] { return roleCancel_; });
        }
        if (!cancelled) {
            // Called with roleMutex_ free, so the listener can call changeRole, which takes that
            // lock.
            if (ILiveRoomEvent* listener = RoomListener()) listener->OnChangeRoleJoinLive(code);
        }
        {
            std::lock_guard<std::mutex> done(roleMutex_);
            // Marked only after the listener has returned, and also when cancelled. WaitIdle
            // therefore does not return in the middle of a delivery, and a cancelled entry does
            // not keep it waiting.
            entry->done = true;
        }
        roleDone_.notify_all();
    });
}

// The caller must hold roleMutex_, as this takes no lock. An entry blocks only if its time has
// come and it is not finished: at 1000, an open entry due at 900 gives false, while one due at
// 1500 is ignored.
bool ScriptedSdk::DueRoleEventsDone() const {
    const uint64_t now = win::NowMs();
    for (const auto& entry : delayedRoles_)
        if (!entry->done && entry->deadlineMs <= now) return false;
    return true;
}

// ----- device lists and pushes of the room device manager

void ScriptedSdk::SetNumberedDevices(int type, const std::string& prefix, int count) {
    // The count must not be negative, since the cast would turn it into a huge size. Numbering
    // starts at 1: prefix "cam" with 2 devices gives ids "cam-1" and "cam-2" and names "cam 1" and
    // "cam 2".
    std::vector<DeviceInfo> devices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::snprintf(devices[i].id, sizeof devices[i].id, "%s-%d", prefix.c_str(), i + 1);
        std::snprintf(devices[i].name, sizeof devices[i].name, "%s %d", prefix.c_str(), i + 1);
        devices[i].type = type;
    }
    SetDevices(type, std::move(devices));
}

void ScriptedSdk::OverstateDeviceCount(bool overstate) {
    std::lock_guard<std::mutex> lock(mutex_);
    overstateDevices_ = overstate;
}

void ScriptedSdk::ScriptStreamKey(std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Used for the next push only, as startPushStream clears it. An empty key means that the usual
    // numbered one is used.
    nextStreamKey_ = std::move(key);
}

// Runs the function on a fresh thread and waits for it, so callers may capture locals by
// reference. The caller must hold no lock that the function needs, or both would wait for each
// other. Two calls run on two different threads.
void ScriptedSdk::RunOnSdkThread(const std::function<void()>& fn) { std::thread(fn).join(); }

IMSender ScriptedSdk::Sender(const std::string& receivedId, const std::string& prefix) {
    IMSender sender{};
    // An id shorter than the prefix simply fails to match and is kept whole. With prefix "app_",
    // the id "app_42" gives userId "42", and userExtra keeps "app_42" in full.
    const bool prefixed = !prefix.empty() && receivedId.compare(0, prefix.size(), prefix) == 0;
    const std::string stripped = prefixed ? receivedId.substr(prefix.size()) : receivedId;
    std::snprintf(sender.userId, sizeof sender.userId, "%s", stripped.c_str());
    std::snprintf(sender.userExtra, sizeof sender.userExtra, "%s", receivedId.c_str());
    return sender;
}

bool ScriptedSdk::DeliverCustomMessage(const IMSender& sender, const std::string& data, const std::string& desc) {
    TVelkanExIMCallback* receiver = ImCallback();
    if (receiver == nullptr) return false;
    auto message = std::make_unique<IMCustomMsg>();
    std::memset(message.get(), 0, sizeof *message);
    // The message was zeroed and one byte of each array is left out of the copy, so data and desc
    // end with a NUL even when longer input is cut to fit.
    std::memcpy(message->data, data.data(), std::min(data.size(), sizeof message->data - 1));
    std::memcpy(message->desc, desc.data(), std::min(desc.size(), sizeof message->desc - 1));
    // The sender and the message are only lent for the call. The message is freed when this
    // function returns, so a receiver that wants to keep the text must copy it.
    RunOnSdkThread([&] { receiver->onCustomMessage(&sender, message.get()); });
    return true;
}

// Copies the pointer out under the lock and releases it before returning. The callers below can
// then invoke the listener without mutex_, which its own SDK calls will need.
ILiveRoomEvent* ScriptedSdk::RoomListener() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return roomListener_;
}

ILiveQuestionEvent* ScriptedSdk::QuestionListener() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return questionListener_;
}

SdkCompletion ScriptedSdk::DisconnectCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnect_;
}

DeviceChangeCallback ScriptedSdk::DeviceChangeFunction() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceFn_;
}

void* ScriptedSdk::DeviceChangeUserData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceUserData_;
}

std::pair<VideoFrameCallback, void*> ScriptedSdk::FrameCallback(const std::string& op, const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Keyed by operation and id together, as in "setCameraCallBack/cam-1", so one camera can have
    // a pre-treatment and a display callback side by side.
    auto it = frameCallbacks_.find(op + "/" + id);
    return it == frameCallbacks_.end() ? std::pair<VideoFrameCallback, void*>{nullptr, nullptr} : it->second;
}

void ScriptedSdk::KeepFrameCallback(const std::string& op, const char* id, VideoFrameCallback callback,
                                    void* userData) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later registration for the same operation and id replaces the earlier one. A null callback
    // is stored too, which has the effect of unregistering.
    frameCallbacks_[op + "/" + S(id)] = {callback, userData};
}

// Answers the oldest waiting request on the caller's thread. The request leaves the queue before
// the callback runs, so the callback may ask for another token. A request made with a null
// callback is used up and still counts as answered.
bool ScriptedSdk::AnswerUploadToken(const UploadTokenInfo* token) {
    std::pair<UploadTokenCallback, void*> request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tokenRequests_.empty()) return false;
        request = tokenRequests_.front();
        tokenRequests_.erase(tokenRequests_.begin());
    }
    if (request.first) request.first(token, request.second);
    return true;
}

std::vector<VKLivePlayerDouble*> ScriptedSdk::LivePlayers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The list is a copy but the players are not. Each pointer is good until DestroyMediaPlayer or
    // Reset deletes that player.
    return players_;
}

void ScriptedSdk::FailMediaPlayers(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failPlayers_ = fail;
}

void ScriptedSdk::ScriptPlayerOpen(VKLivePlayerDouble::OpenAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Handed to each player when it is created, so players that already exist keep the answer they
    // were given.
    playerOpen_ = answer;
}

std::vector<std::string> ScriptedSdk::PlayerOpens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playerOpens_;
}

// ----- remote streams

RoomStreamInfo ScriptedSdk::StreamRecord(const std::string& userId, const std::string& streamId, int streamtype,
                                         int levels, int switchLM) {
    RoomStreamInfo info;
    std::snprintf(info.userId, sizeof info.userId, "%s", userId.c_str());
    std::snprintf(info.streamId, sizeof info.streamId, "%s", streamId.c_str());
    info.streamtype = streamtype;
    // The size is fixed; a test that needs another one changes the returned record.
    info.width = 1280;
    info.height = 720;
    info.levels = levels;
    info.switchLM = switchLM;
    return info;
}

void ScriptedSdk::RaiseStreamUpdate(RoomStreamUpdateType type, const std::string& roomId,
                                    const std::vector<RoomStreamInfo>& streams) {
    RunOnSdkThread([&] {
        if (ILiveRoomEvent* listener = RoomListener())
            listener->OnStreamUpdated(type, roomId.c_str(), streams.data(), static_cast<int>(streams.size()));
    });
}

std::pair<PlayVideoCallback, void*> ScriptedSdk::PlayVideoCallbackOf(const std::string& streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = playCallbacks_.find(streamId);
    return it == playCallbacks_.end() ? std::pair<PlayVideoCallback, void*>{nullptr, nullptr} : it->second;
}

bool ScriptedSdk::RenderPlayFrame(const PlayFrame& frame) {
    const auto [callback, userData] = PlayVideoCallbackOf(frame.streamId);
    if (callback == nullptr) return false;
    // Four bytes per pixel, worked out in 64 bits so that large test sizes do not overflow int:
    // 1280x720 gives 3,686,400.
    const int64_t full = int64_t{frame.width} * frame.height * 4;
    // A negative dataLength asks for the full picture, while zero or a positive number sets the
    // buffer's length exactly.
    const int64_t length = frame.dataLength < 0 ? full : frame.dataLength;
    std::vector<uint8_t> pixels(static_cast<size_t>(std::max<int64_t>(length, 0)), frame.fill);
    VideoFrame record;
    record.format = VIDEO_FORMAT_ARGB32;
    record.width = frame.width;
    record.height = frame.height;
    record.sourceKind = frame.sourceKind;
    // The size told to the callback can be set apart from the real buffer length, which lets a
    // test hand over a record whose fields disagree.
    record.size = frame.sizeField ? *frame.sizeField : static_cast<int32_t>(length);
    record.data = frame.nullData ? nullptr : pixels.data();
    // The names from the structured binding are copied by init-capture, since before C++20 a
    // lambda cannot capture such names directly.
    RunOnSdkThread([&, callback = callback, userData = userData] {
        callback(frame.userId.c_str(), frame.streamId.c_str(), &record, userData);
    });
    return true;
}

void ScriptedSdk::ScriptRoomPullStreams(const std::string& roomId, std::vector<RoomStreamInfo> streams) {
    std::lock_guard<std::mutex> lock(mutex_);
    pullListRoom_ = roomId;
    pullList_ = std::move(streams);
}

bool ScriptedSdk::AnswerRoomPullStreams() {
    std::string room;
    std::vector<RoomStreamInfo> streams;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each successful GetRoomPullStreams call can be answered once. Without an open request
        // nothing is raised and the result is false.
        if (pullListRequests_ == 0) return false;
        --pullListRequests_;
        room = pullListRoom_;
        streams = pullList_;
    }
    // Raised after the lock's block, because fetching the listener takes mutex_ again. The
    // scripted list was copied, not moved, so it also answers the next request.
    RaiseStreamUpdate(ROOM_STREAM_ADDED, room, streams);
    return true;
}

// ----- join-live, live messages, custom messages and IM

TVelkanExIMCallback* ScriptedSdk::ImCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return imCallback_;
}

TVelkanIMForceOfflineCallBack* ScriptedSdk::ForceOfflineCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return forceOffline_;
}

TIMConnCallBack* ScriptedSdk::ConnCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return conn_;
}

void ScriptedSdk::RaiseJoinLiveRespond(int code, const std::string& fromUserId) {
    // The user id is captured by value, as this function returns before the thread has used it.
    Spawn([this, code, fromUserId] {
        if (ILiveRoomEvent* listener = RoomListener()) listener->OnJoinLiveRespond(code, fromUserId.c_str());
    });
}

void ScriptedSdk::RaiseLiveMessage(const std::optional<std::string>& bytes, int size,
                                   const std::optional<std::string>& streamId) {
    std::unique_ptr<char[]> buffer;
    if (bytes) {
        // The buffer is exactly as long as the bytes and has no NUL after them. The size passed on
        // is the caller's number and need not match, and without bytes the listener gets a null
        // pointer.
        buffer = std::make_unique<char[]>(bytes->size());
        std::memcpy(buffer.get(), bytes->data(), bytes->size());
    }
    RunOnSdkThread([this, &buffer, size, &streamId] {
        ILiveQuestionEvent* listener = QuestionListener();
        if (listener == nullptr) return;
        // The presence of a stream id, even an empty one, decides which of the two listener
        // functions is called.
        if (streamId) {
            listener->OnReceiveStreamLiveMessage(streamId->c_str(), buffer.get(), size, nullptr);
        } else {
            listener->OnReceiveLiveMessage(buffer.get(), size, nullptr);
        }
    });
}

// While held, custom sends are recorded and then block inside the SDK call. Letting go wakes all
// of them, and for that the flag must change before the notify.
void ScriptedSdk::HoldCustomSends(bool hold) {
    {
        std::lock_guard<std::mutex> lock(customMutex_);
        holdCustom_ = hold;
    }
    customWake_.notify_all();
}

int ScriptedSdk::CustomSendsInside() const {
    std::lock_guard<std::mutex> lock(customMutex_);
    return customInside_;
}

int ScriptedSdk::CustomSendsInsideAtRelease() const {
    std::lock_guard<std::mutex> lock(customMutex_);
    return customInsideAtRelease_;
}

void ScriptedSdk::WaitWhileCustomSendsHeld() {
    std::unique_lock<std::mutex> lock(customMutex_);
    // Counted even when nothing is held. The wait gives up customMutex_ while it sleeps, which
    // lets CustomSendsInside read the number and HoldCustomSends change the flag.
    ++customInside_;
    customWake_.wait(lock, [this] { return !holdCustom_; });
    --customInside_;
}

// ----- the SDK header

void ScriptedSdk::SetEnvMode(int env) { Rec("SetEnvMode", {N(env)}); }
int ScriptedSdk::getSdkState() { return Rec("getSdkState"); }
void ScriptedSdk::SetLogPath(const char* path) {
    Rec("SetLogPath", {S(path)});
    // Locked only after Rec has returned, since Rec takes mutex_ itself. The other functions that
    // both record and store follow the same order.
    std::lock_guard<std::mutex> lock(mutex_);
    logPath_ = S(path);
}
const char* ScriptedSdk::GetLogPath() {
    Rec("GetLogPath");
    std::lock_guard<std::mutex> lock(mutex_);
    // Points into the stored string, so the next SetLogPath can make the pointer invalid.
    return logPath_.c_str();
}
int ScriptedSdk::SetLogLevel(int level) {
    const int r = Rec("SetLogLevel", {N(level)});
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored whatever the scripted result is, so GetLogLevel reports the new level even after a
    // call that returned an error.
    logLevel_ = level;
    return r;
}
int ScriptedSdk::GetLogLevel() {
    Rec("GetLogLevel");
    std::lock_guard<std::mutex> lock(mutex_);
    return logLevel_;
}
void ScriptedSdk::SetIMCallback(TVelkanExIMCallback* callback) {
    Rec("SetIMCallback", {P(callback)});
    std::lock_guard<std::mutex> lock(mutex_);
    imCallback_ = callback;
}
void ScriptedSdk::SetDisConnectCallBack(SdkCompletion callback) {
    // The completion is an object, not a pointer, so its address stands in only to get "fn" or
    // "null" into the record.
    Rec("SetDisConnectCallBack", {P(callback ? &callback : nullptr)});
    std::lock_guard<std::mutex> lock(mutex_);
    disconnect_ = std::move(callback);
}
void ScriptedSdk::SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback) {
    Rec("SetForceOfflineCallback", {P(callback)});
    std::lock_guard<std::mutex> lock(mutex_);
    forceOffline_ = callback;
}
// Shows the pattern shared by the calls that return an int and take a completion: record, hand the
// completion to Complete, return the scripted result. The completion is answered even when that
// result is an error.
int ScriptedSdk::initSdk(const char* appId, const char* userId, const char*, const char* account, SdkCompletion done) {
    // The live token is a secret: the record keeps no copy.
    const int r = Rec("initSdk", {S(appId), S(userId), "***", S(account)});
    Complete("initSdk", std::move(done));
    return r;
}
int ScriptedSdk::unInitSdk(SdkCompletion done) {
    const int r = Rec("unInitSdk");
    Complete("unInitSdk", std::move(done));
    return r;
}
const char* ScriptedSdk::getVersion() {
    Rec("getVersion");
    return kVersion;
}
int ScriptedSdk::getDeviceList(int type, DeviceInfo* list, int* count) {
    const int r = Rec("getDeviceList", {N(type), count ? N(*count) : "null"});
    // Tested after the call was recorded, so a call with null arguments still appears in the list.
    // It fails whatever result is scripted.
    if (list == nullptr || count == nullptr) return SdkCode::kDeviceListFailed;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& devices = devices_[type];
    // On entry *count is the room in the caller's array, on return the number of devices. With
    // room for 2 and 5 devices set, 2 are copied and *count becomes 2, or 5 if the count is
    // overstated, though still just 2 entries are filled.
    const int n = std::min<int>(*count, static_cast<int>(devices.size()));
    for (int i = 0; i < n; ++i) {
        std::memcpy(list[i].id, devices[i].id, sizeof list[i].id);
        std::memcpy(list[i].name, devices[i].name, sizeof list[i].name);
        std::memcpy(list[i].desc, devices[i].desc, sizeof list[i].desc);
        list[i].type = devices[i].type;
        list[i].numId = devices[i].numId;
    }
    *count = overstateDevices_ ? static_cast<int>(devices.size()) : n;
    return r;
}
int ScriptedSdk::getDeviceInfo(const char* deviceId, DeviceInfo*) { return Rec("getDeviceInfo", {S(deviceId)}); }
int ScriptedSdk::getDeviceState(const char* deviceId) { return Rec("getDeviceState", {S(deviceId)}); }
int ScriptedSdk::openCameraPreview(const char* id, WindowHandle view) {
    return Rec("openCameraPreview", {S(id), N(static_cast<long long>(view))});
}
int ScriptedSdk::closeCameraPreview(const char* id) { return Rec("closeCameraPreview", {S(id)}); }
int ScriptedSdk::openCamera(const char* id, WindowHandle view) {
    return Rec("openCamera", {S(id), N(static_cast<long long>(view))});
}
int ScriptedSdk::closeCamera(const char* id) { return Rec("closeCamera", {S(id)}); }
int ScriptedSdk::openMic(const char* id) { return Rec("openMic", {S(id)}); }
int ScriptedSdk::closeMic(const char* id) { return Rec("closeMic", {S(id)}); }
int ScriptedSdk::openSpeaker(const char* id) { return Rec("openSpeaker", {S(id)}); }
int ScriptedSdk::closeSpeaker(const char* id) { return Rec("closeSpeaker", {S(id)}); }
int ScriptedSdk::openScreenShare(const char* id, int left, int top, int right, int bottom, int fps) {
    return Rec("openScreenShare", {S(id), N(left), N(top), N(right), N(bottom), N(fps)});
}
int ScriptedSdk::closeScreenShare(const char* id) { return Rec("closeScreenShare", {S(id)}); }
int ScriptedSdk::openWindowShare(WindowHandle window, int fps) { return Rec("openWindowShare", {H(window), N(fps)}); }
int ScriptedSdk::closeWindowShare(WindowHandle window) { return Rec("closeWindowShare", {H(window)}); }
int ScriptedSdk::openWindow(WindowHandle window, int flag, int fps) {
    return Rec("openWindow", {H(window), N(flag), N(fps)});
}
int ScriptedSdk::closeWindow(WindowHandle window) { return Rec("closeWindow", {H(window)}); }
void ScriptedSdk::startPushStream(const char* deviceIds, int count, char* streamKey, SdkCompletion done) {
    // The function returns nothing, so a result scripted with ScriptResult has no effect here. A
    // failed start is scripted through ScriptAnswer.
    Rec("startPushStream", {S(deviceIds), N(count)});
    std::string key;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The number goes up even when a scripted key replaces it: if the first push uses a
        // scripted key, the second is named "push-2".
        key = "push-" + std::to_string(++pushCount_);
        if (!nextStreamKey_.empty()) key = std::move(nextStreamKey_);
        // Cleared explicitly because a moved-from string has no guaranteed content, and a leftover
        // would name the next push.
        nextStreamKey_.clear();
        key.resize(std::min<size_t>(key.size(), kStreamKeySize));
        // Keeps a copy for BreakPush, while the original is moved into Complete below. The entry
        // is made whatever the answer to the start will be.
        pushes_[key] = done;
    }
    // The caller's buffer holds 1024 bytes: a key of that length fills it without a NUL.
    if (streamKey) std::memcpy(streamKey, key.c_str(), std::min(key.size() + 1, kStreamKeySize));
    Complete("startPushStream", std::move(done));
}
int ScriptedSdk::stopPushStream(const char* streamId, SdkCompletion done) {
    const int r = Rec("stopPushStream", {S(streamId)});
    Complete("stopPushStream", std::move(done));
    return r;
}
bool ScriptedSdk::LoopbackMic(const char* micId, bool loop) { return RecBool("LoopbackMic", {S(micId), B(loop)}); }
int ScriptedSdk::GetMicVolume(const char* micId) {
    const int r = Rec("GetMicVolume", {S(micId)});
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = micVolumes_.find(S(micId));
    // A scripted result wins, then the value last set for this microphone, then r, which is 0
    // without a script. Scripted reads the table without locking, so the lock above has to be held
    // here.
    return Scripted("GetMicVolume") || it == micVolumes_.end() ? r : it->second;
}
void ScriptedSdk::setMicVolume(const char* micId, int value) {
    Rec("setMicVolume", {S(micId), N(value)});
    std::lock_guard<std::mutex> lock(mutex_);
    micVolumes_[S(micId)] = value;
}
void ScriptedSdk::SetMicMute(const char* micId, bool mute) { Rec("SetMicMute", {S(micId), B(mute)}); }
void ScriptedSdk::SetSpeakerVolume(const char* playerId, int value) {
    Rec("SetSpeakerVolume", {S(playerId), N(value)});
}
int ScriptedSdk::GetSpeakerVolume(const char* playerId) { return Rec("GetSpeakerVolume", {S(playerId)}); }
int ScriptedSdk::setScreenCallBack(const char* id, VideoFrameCallback callback, void* userData) {
    const int r = Rec("setScreenCallBack", {S(id), P(reinterpret_cast<void*>(callback))});
    // A registration that is scripted to fail is recorded but not kept, so the callback from an
    // earlier success stays in use. The camera, window and media file setters work the same way.
    if (r == 0) KeepFrameCallback("setScreenCallBack", id, callback, userData);
    return r;
}
int ScriptedSdk::setCameraCallBack(const char* id, VideoFrameCallback callback, void* userData) {
    const int r = Rec("setCameraCallBack", {S(id), P(reinterpret_cast<void*>(callback))});
    if (r == 0) KeepFrameCallback("setCameraCallBack", id, callback, userData);
    return r;
}
int ScriptedSdk::setCameraPreTreatmentCallBack(const char* id, VideoFrameCallback callback, void* userData) {
    const int r = Rec("setCameraPreTreatmentCallBack", {S(id), P(reinterpret_cast<void*>(callback))});
    if (r == 0) KeepFrameCallback("setCameraPreTreatmentCallBack", id, callback, userData);
    return r;
}
int ScriptedSdk::setWindowCallBack(const char* id, VideoFrameCallback callback, void* userData) {
    const int r = Rec("setWindowCallBack", {S(id), P(reinterpret_cast<void*>(callback))});
    if (r == 0) KeepFrameCallback("setWindowCallBack", id, callback, userData);
    return r;
}
int ScriptedSdk::Reserved41(int, int, int, int) { return Rec("Reserved41"); }
int ScriptedSdk::Reserved42() { return Rec("Reserved42"); }
void ScriptedSdk::Reserved43(int, int) { Rec("Reserved43"); }
void ScriptedSdk::SetDeviceChangeCallback(DeviceChangeCallback callback, void* userData) {
    Rec("SetDeviceChangeCallback", {P(reinterpret_cast<void*>(callback))});
    std::lock_guard<std::mutex> lock(mutex_);
    deviceFn_ = callback;
    deviceUserData_ = userData;
}
int ScriptedSdk::StartPullStream(const char* streamId, ELiveStreamTC level) {
    return Rec("StartPullStream", {S(streamId), N(level)});
}
int ScriptedSdk::StopPullStream(const char* streamId) { return Rec("StopPullStream", {S(streamId)}); }
void ScriptedSdk::SetLiveRoomEventCallback(ILiveRoomEvent* callback) {
    Rec("SetLiveRoomEventCallback", {P(callback)});
    std::lock_guard<std::mutex> lock(mutex_);
    roomListener_ = callback;
}
void ScriptedSdk::RespondJoinLiveRequest(const char* userId, int result) {
    Rec("RespondJoinLiveRequest", {S(userId), N(result)});
}
void ScriptedSdk::startJoinLive() { Rec("startJoinLive"); }
int ScriptedSdk::RequestJoinLive() { return Rec("RequestJoinLive"); }
int ScriptedSdk::RequestUnJoinLive() { return Rec("RequestUnJoinLive"); }
int ScriptedSdk::SendCustomMessage(const IMCustomMsg* msg, int sendValue) {
    // The length is bounded by the array, so a message that fills it without a NUL is read no
    // further than its end. The desc is kept beside the call text and not in it.
    const int r = Rec("SendCustomMessage",
                      {msg ? std::string(msg->data, strnlen(msg->data, sizeof msg->data)) : "null", N(sendValue)},
                      msg ? std::string(msg->desc, strnlen(msg->desc, sizeof msg->desc)) : "");
    // Comes after the recording, so a test can see the call in the list while the sending thread
    // is still blocked here.
    WaitWhileCustomSendsHeld();
    return r;
}
int ScriptedSdk::SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int sendValue) {
    const int r =
        Rec("SendC2CCustomMessage",
            {S(userId), msg ? std::string(msg->data, strnlen(msg->data, sizeof msg->data)) : "null", N(sendValue)},
            msg ? std::string(msg->desc, strnlen(msg->desc, sizeof msg->desc)) : "");
    WaitWhileCustomSendsHeld();
    return r;
}
int ScriptedSdk::SendC2CMessage(const char* userId, const char* text, int sendValue) {
    return Rec("SendC2CMessage", {S(userId), S(text), N(sendValue)});
}
int ScriptedSdk::SendGroupMessage(const char* text, int sendValue) {
    return Rec("SendGroupMessage", {S(text), N(sendValue)});
}
int ScriptedSdk::entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId,
                           const char* phone, const char* companyId, const char* companyName, const char* liveSubject,
                           SdkCompletion done) {
    const int r = Rec("entryRoom", {S(roomId), N(type), N(flag), N(needRecord), S(userId), S(phone), S(companyId),
                                    S(companyName), S(liveSubject)});
    Complete("entryRoom", std::move(done));
    return r;
}
int ScriptedSdk::leaveRoom(const char* roomId, SdkCompletion done) {
    const int r = Rec("leaveRoom", {S(roomId)});
    Complete("leaveRoom", std::move(done));
    return r;
}
bool ScriptedSdk::OpenVideoDeviceTest(const char* deviceName, WindowHandle window) {
    return RecBool("OpenVideoDeviceTest", {S(deviceName), H(window)});
}
bool ScriptedSdk::CloseVideoDeviceTest() { return RecBool("CloseVideoDeviceTest"); }
bool ScriptedSdk::OpenAudioDeviceTest(const char* deviceName) {
    const bool ok = RecBool("OpenAudioDeviceTest", {S(deviceName)});
    std::lock_guard<std::mutex> lock(mutex_);
    // The audio test opens only between startDeviceTest and stopDeviceTest. Otherwise it returns
    // false even if the scripted result is success, and the device stored before is left alone.
    if (!ok || !inDeviceTest_) return false;
    audioTestDevice_ = S(deviceName);
    return true;
}
bool ScriptedSdk::CloseAudioDeviceTest() {
    const bool ok = RecBool("CloseAudioDeviceTest");
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgets the device even when the call is scripted to report failure.
    audioTestDevice_.clear();
    return ok;
}
bool ScriptedSdk::Reserved62(int) {
    Rec("Reserved62");
    // Fixed at false; a scripted result has no effect.
    return false;
}
bool ScriptedSdk::Reserved63() {
    Rec("Reserved63");
    return false;
}
int ScriptedSdk::startDeviceTest(void* callback, void*) {
    const int r = Rec("startDeviceTest", {P(callback)});
    // A scripted failure returns before the state is touched, so a running test goes on. Stopping
    // follows the same rule.
    if (r != 0) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    if (inDeviceTest_) {
        // As the library: a start while the test runs ends the test and fails.
        inDeviceTest_ = false;
        audioTestDevice_.clear();
        return -1;
    }
    inDeviceTest_ = true;
    return 0;
}
int ScriptedSdk::stopDeviceTest(void* callback, void*) {
    const int r = Rec("stopDeviceTest", {P(callback)});
    if (r != 0) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    inDeviceTest_ = false;
    audioTestDevice_.clear();
    return 0;
}
const LocalVideoInfo* ScriptedSdk::GetLocalVideoInfo(const char* deviceId) {
    Rec("GetLocalVideoInfo", {S(deviceId)});
    // Points to a member of this object, which the caller must not free. GetVideoOutPutInfo
    // returns the same record, and the audio pair shares one likewise.
    return &videoInfo_;
}
const LocalAudioInfo* ScriptedSdk::GetLocalAudioInfo(const char* deviceId) {
    Rec("GetLocalAudioInfo", {S(deviceId)});
    return &audioInfo_;
}
const RemoteVideoInfo* ScriptedSdk::GetRemoteVideoInfo(const char* streamId) {
    Rec("GetRemoteVideoInfo", {S(streamId)});
    // Null whatever is scripted, as for the remote audio info below, so callers run their path for
    // missing statistics.
    return nullptr;
}
const RemoteAudioInfo* ScriptedSdk::GetRemoteAudioInfo(const char* streamId) {
    Rec("GetRemoteAudioInfo", {S(streamId)});
    return nullptr;
}
const LocalVideoInfo* ScriptedSdk::GetVideoOutPutInfo(const char* deviceId) {
    Rec("GetVideoOutPutInfo", {S(deviceId)});
    return &videoInfo_;
}
const LocalAudioInfo* ScriptedSdk::GetAudioOutPutInfo(const char* deviceId) {
    Rec("GetAudioOutPutInfo", {S(deviceId)});
    return &audioInfo_;
}
int ScriptedSdk::GetVideoEncodeMS(const char* streamId) { return Rec("GetVideoEncodeMS", {S(streamId)}); }
int ScriptedSdk::GetAudioEncodeMS(const char* streamId) { return Rec("GetAudioEncodeMS", {S(streamId)}); }
int ScriptedSdk::GetPushBandwidth(const char* streamId) { return Rec("GetPushBandwidth", {S(streamId)}); }
int ScriptedSdk::GetPushStreamStat(const char* streamId) { return Rec("GetPushStreamStat", {S(streamId)}); }
void ScriptedSdk::GetSysStatusInfo(int* systemCpu, int* reserved1, int* processCpu, int* reserved2) {
    const int r = Rec("GetSysStatusInfo", {P(systemCpu), P(reserved1), P(processCpu), P(reserved2)});
    // One scripted number fills both CPU values. The reserved outputs are recorded but not
    // written.
    if (systemCpu) *systemCpu = r;
    if (processCpu) *processCpu = r;
}
double ScriptedSdk::GetDroppedFramesPercent(const char* streamId) {
    Rec("GetDroppedFramesPercent", {S(streamId)});
    return ScriptedDouble("GetDroppedFramesPercent");
}
int ScriptedSdk::setRcInfo(int value) { return Rec("setRcInfo", {N(value)}); }
void ScriptedSdk::EnableStreamRecord(const char* streamId, bool enable) {
    Rec("EnableStreamRecord", {S(streamId), B(enable)});
}
int ScriptedSdk::SetMediaFilePosition(const char* fileName, int position) {
    return Rec("SetMediaFilePosition", {S(fileName), N(position)});
}
int ScriptedSdk::ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback callback, void* userData) {
    const int r = Rec("ShareMediaFile", {S(fileName), B(loop), P(reinterpret_cast<void*>(callback))});
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored only on success, under the prefix that RaiseMediaStatus looks for.
    if (r == 0) statusCallbacks_["ShareMediaFile/" + S(fileName)] = {callback, userData};
    return r;
}
int ScriptedSdk::CloseMediaFile(const char* fileName) { return Rec("CloseMediaFile", {S(fileName)}); }
bool ScriptedSdk::PauseShareMediaFile() { return RecBool("PauseShareMediaFile"); }
bool ScriptedSdk::ResumeShareMediaFile() { return RecBool("ResumeShareMediaFile"); }
int ScriptedSdk::GetMediaFileBitrate() { return Rec("GetMediaFileBitrate"); }
bool ScriptedSdk::SeekSharedMediaFile(int seconds) { return RecBool("SeekSharedMediaFile", {N(seconds)}); }
int ScriptedSdk::GetMediaFileDuration() { return Rec("GetMediaFileDuration"); }
int ScriptedSdk::GetMediaFilePosition() { return Rec("GetMediaFilePosition"); }
bool ScriptedSdk::SetMediaFileVolume(float volume) {
    // Recorded as whole percent with the fraction cut off: 0.5 gives 50 and 0.255 gives 25.
    return RecBool("SetMediaFileVolume", {N(static_cast<long long>(volume * 100))});
}
float ScriptedSdk::GetMediaFileVolume() {
    Rec("GetMediaFileVolume");
    return static_cast<float>(ScriptedDouble("GetMediaFileVolume"));
}
int ScriptedSdk::setMediaFileVideoFrameCallBack(const char* fileName, VideoFrameCallback callback, void* userData) {
    const int r = Rec("setMediaFileVideoFrameCallBack", {S(fileName), P(reinterpret_cast<void*>(callback))});
    if (r == 0) KeepFrameCallback("setMediaFileVideoFrameCallBack", fileName, callback, userData);
    return r;
}
int ScriptedSdk::SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback callback, void*) {
    return Rec("SetMediaFileAudioFrameCallback", {S(fileName), P(reinterpret_cast<void*>(callback))});
}
int ScriptedSdk::SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback callback,
                                                void* userData) {
    const int r = Rec("SetMediaFilePlayStatusCallback", {S(fileName), P(reinterpret_cast<void*>(callback))});
    std::lock_guard<std::mutex> lock(mutex_);
    if (r == 0) statusCallbacks_["SetMediaFilePlayStatusCallback/" + S(fileName)] = {callback, userData};
    return r;
}
int ScriptedSdk::StartRecord(const char* roomId, const char* streamIds, SdkCompletion done) {
    const int r = Rec("StartRecord", {S(roomId), S(streamIds)});
    Complete("StartRecord", std::move(done));
    return r;
}
int ScriptedSdk::endRecord(const char* roomId, const char* streamIds, SdkCompletion done) {
    const int r = Rec("endRecord", {S(roomId), S(streamIds)});
    Complete("endRecord", std::move(done));
    return r;
}
int ScriptedSdk::GetRecordInfos(RecordInfo*) { return Rec("GetRecordInfos"); }
bool ScriptedSdk::MonitorAudience(const char* appId, const char* userId, const char* roomId, SdkCompletion done) {
    const bool ok = RecBool("MonitorAudience", {S(appId), S(userId), S(roomId)});
    // Unlike the calls that return an int, a refused call drops its completion without answering
    // it, so the false result is the only sign of failure.
    if (ok) Complete("MonitorAudience", std::move(done));
    return ok;
}
bool ScriptedSdk::StopMonitorAudience(const char* userId, const char* roomId, const char* audienceId,
                                      SdkCompletion done) {
    const bool ok = RecBool("StopMonitorAudience", {S(userId), S(roomId), S(audienceId)});
    if (ok) Complete("StopMonitorAudience", std::move(done));
    return ok;
}
void ScriptedSdk::SetJoinLiveInfo(const char* server) { Rec("SetJoinLiveInfo", {S(server)}); }
void ScriptedSdk::changeRole(int role) {
    Rec("changeRole", {N(role)});
    RoleAnswer answer;
    {
        std::lock_guard<std::mutex> lock(roleMutex_);
        // Copied so that roleMutex_ is free again below: DelayRoleEvent takes it, and std::mutex
        // cannot be taken twice by one thread.
        answer = roleAnswer_;
    }
    // Tested before the delay, so an answer marked never raises no event whatever its delay says.
    if (answer.never) return;
    // With no delay the event goes through Spawn, and WaitIdle joins it. Any other delay gets an
    // absolute deadline: 200 ms asked for at 5000 gives 5200.
    if (answer.delayMs == 0) {
        RaiseRoleEvent(answer.code);
        return;
    }
    DelayRoleEvent(answer.code, win::NowMs() + answer.delayMs);
}
void ScriptedSdk::saveSlave(const char* slaveUserId, bool flag) { Rec("saveSlave", {S(slaveUserId), B(flag)}); }
bool ScriptedSdk::SetPlayVideoCallback(const char* streamId, int format, PlayVideoCallback callback, void* userData) {
    const bool ok = RecBool("SetPlayVideoCallback", {S(streamId), N(format), P(reinterpret_cast<void*>(callback))});
    if (!ok) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Null unregisters the stream, provided the call was not scripted to fail; a failed call
    // leaves the earlier callback in place.
    if (callback == nullptr) {
        playCallbacks_.erase(S(streamId));
    } else {
        playCallbacks_[S(streamId)] = {callback, userData};
    }
    return true;
}
bool ScriptedSdk::SetPlayVideoStatusCallback(const char* streamId, PlayVideoStatusCallback callback, void*) {
    return RecBool("SetPlayVideoStatusCallback", {S(streamId), P(reinterpret_cast<void*>(callback))});
}
bool ScriptedSdk::SetPullStreamRender(const char* streamId, WindowHandle window) {
    return RecBool("SetPullStreamRender", {S(streamId), H(window)});
}
bool ScriptedSdk::SetPullStreamVolume(float volume) {
    return RecBool("SetPullStreamVolume", {N(static_cast<long long>(volume * 100))});
}
float ScriptedSdk::GetPullStreamVolume() {
    Rec("GetPullStreamVolume");
    return static_cast<float>(ScriptedDouble("GetPullStreamVolume"));
}
void ScriptedSdk::Reserved107(int) { Rec("Reserved107"); }
void ScriptedSdk::SetConnCallback(TIMConnCallBack* callback) {
    Rec("SetConnCallback", {P(callback)});
    std::lock_guard<std::mutex> lock(mutex_);
    conn_ = callback;
}
void ScriptedSdk::Reserved109(int) { Rec("Reserved109"); }
int ScriptedSdk::ChangeRoleWhenRound(bool anchor, SdkCompletion done) {
    const int r = Rec("ChangeRoleWhenRound", {B(anchor)});
    Complete("ChangeRoleWhenRound", std::move(done));
    return r;
}
bool ScriptedSdk::OpenAccompany() { return RecBool("OpenAccompany"); }
bool ScriptedSdk::CloseAccompany() { return RecBool("CloseAccompany"); }
int ScriptedSdk::SetJoinActionFlag() { return Rec("SetJoinActionFlag"); }
void ScriptedSdk::StartSlaveJoinLive() { Rec("StartSlaveJoinLive"); }
void ScriptedSdk::OnRelease(std::function<void()> stop) {
    std::lock_guard<std::mutex> lock(customMutex_);
    onRelease_ = std::move(stop);
}

int ScriptedSdk::Release() {
    std::function<void()> stop;
    {
        std::lock_guard<std::mutex> lock(customMutex_);
        // Taken before the stop function runs, because that function may let the blocked senders
        // go. The number shows how many threads were still inside a custom send when Release was
        // entered.
        customInsideAtRelease_ = customInside_;
        stop = onRelease_;
    }
    // Runs on a copy and without customMutex_, so it can call HoldCustomSends, which needs that
    // lock. The stored function remains for a later Release.
    if (stop) stop();
    // Recorded last, so calls made by the stop function stand before "Release()" in the list.
    return Rec("Release");
}
int ScriptedSdk::pausePushStream(const char* streamId, int flag) {
    return Rec("pausePushStream", {S(streamId), N(flag)});
}
int ScriptedSdk::resumePushStream(const char* streamId, int flag) {
    return Rec("resumePushStream", {S(streamId), N(flag)});
}
int ScriptedSdk::pausePullStream(const char* streamId, int flag) {
    return Rec("pausePullStream", {S(streamId), N(flag)});
}
int ScriptedSdk::resumePullStream(const char* streamId, int flag) {
    return Rec("resumePullStream", {S(streamId), N(flag)});
}
void ScriptedSdk::Reserved120(int, int, int, int) { Rec("Reserved120"); }
void ScriptedSdk::SetIMSDK(const char*, const char* bizNo, const char* accountType, const char* imAppId) {
    // The IM signature is a secret: the record keeps no copy.
    Rec("SetIMSDK", {"***", S(bizNo), S(accountType), S(imAppId)});
}
void ScriptedSdk::SetBizType(int type) { Rec("SetBizType", {N(type)}); }
IVKLivePlayer* ScriptedSdk::CreateMediaPlayer() {
    Rec("CreateMediaPlayer");
    std::lock_guard<std::mutex> lock(mutex_);
    // Failure is scripted through FailMediaPlayers; a result set with ScriptResult is not looked
    // at.
    if (failPlayers_) return nullptr;
    auto* player = new VKLivePlayerDouble;
    player->ScriptOpen(playerOpen_);
    // The observer locks mutex_ when a player opens a file, so a player must not be told to open
    // one while this object holds that lock.
    player->SetOpenObserver([this](const std::string& file) {
        std::lock_guard<std::mutex> opened(mutex_);
        playerOpens_.push_back(file);
    });
    players_.push_back(player);
    return player;
}
void ScriptedSdk::DestroyMediaPlayer(IVKLivePlayer* player) {
    Rec("DestroyMediaPlayer");
    if (player == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = players_.begin(); it != players_.end(); ++it) {
        // Compared as interface pointers, as that is what the caller holds. A pointer that is not
        // in the list is left alone, so destroying a player twice does not delete it twice.
        if (static_cast<IVKLivePlayer*>(*it) != player) continue;
        delete *it;
        players_.erase(it);
        // Leaves at once, since the erase has made the iterator invalid.
        return;
    }
}
bool ScriptedSdk::GetRoomPullStreams() {
    const bool ok = RecBool("GetRoomPullStreams");
    if (!ok) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The list does not arrive on its own. The request is only counted until the test calls
    // AnswerRoomPullStreams.
    ++pullListRequests_;
    return true;
}
double ScriptedSdk::GetPingLatency(int* grade) {
    Rec("GetPingLatency", {P(grade)});
    if (grade) *grade = 1;
    return ScriptedDouble("GetPingLatency");
}
int ScriptedSdk::SetConfigValue(int value) { return Rec("SetConfigValue", {N(value)}); }
bool ScriptedSdk::GetFileUploadToken(UploadTokenCallback callback, void* userData) {
    const bool ok = RecBool("GetFileUploadToken", {P(reinterpret_cast<void*>(callback))});
    if (!ok) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued until AnswerUploadToken takes it, in the order of the requests.
    tokenRequests_.emplace_back(callback, userData);
    return true;
}
int ScriptedSdk::ChangePullStreamQuality(const char* streamId, ELiveStreamTC level) {
    return Rec("ChangePullStreamQuality", {S(streamId), N(level)});
}
void ScriptedSdk::SetLiveQuestionCallback(ILiveQuestionEvent* callback, void*) {
    Rec("SetLiveQuestionCallback", {P(callback)});
    // Null is recorded but does not unregister: the earlier listener keeps receiving live
    // messages. SetLiveRoomEventCallback differs, as it stores null.
    if (callback == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    questionListener_ = callback;
}
void ScriptedSdk::sendLiveMessage(const char* userdata, int datasize) {
    // The text is read up to its first NUL whatever the size says, so the data must contain one.
    // The size is recorded as its own argument.
    Rec("sendLiveMessage", {S(userdata), N(datasize)});
}
void ScriptedSdk::UpLoadSDKLogs() { Rec("UpLoadSDKLogs"); }

}  // namespace NS_VelkanliveSdk
