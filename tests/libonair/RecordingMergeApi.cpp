// A scripted vendor adapter: records operations, returns scripted results, holds or answers completions.
#include "RecordingMergeApi.h"

#include <utility>

namespace onair_test {
namespace {

using VKLiveMerge::MergeCompletion;

// A null text is turned into a marker first, because building a std::string from a null pointer is
// undefined behaviour.
std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }
// The address goes through uintptr_t so that it prints as a plain decimal integer. A test that
// expects a certain pointer has to format it the same way to compare.
std::string Ptr(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
// Narrower integers and bool widen to 64 bits on the way in, so one helper serves them all; true
// is recorded as "1" and false as "0".
std::string Num(int64_t v) { return std::to_string(v); }

}  // namespace

// Completions still held at this point are destroyed with the map without being called.
RecordingMergeApi::~RecordingMergeApi() = default;

// Hands out a copy made under the lock, so later records or ClearCalls do not disturb what the
// test is looking at.
std::vector<RecordingMergeApi::Call> RecordingMergeApi::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> RecordingMergeApi::CallNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const Call& c : calls_) {
        names.push_back(c.name);
    }
    return names;
}

// The name must match exactly, including case. Matches keep the order in which they were recorded,
// and no match gives an empty vector.
std::vector<RecordingMergeApi::Call> RecordingMergeApi::CallsOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Call> out;
    for (const Call& c : calls_) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

// Empties the log alone. Scripted results, devices, held completions, hooks and registered
// callbacks all stay as they were.
void RecordingMergeApi::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// Values queue up per operation and Result takes them from the front: scripting 5 and then 7 makes
// the next two calls return 5 and 7, and the third returns 0 again.
void RecordingMergeApi::ScriptResult(const std::string& name, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[name].push_back(value);
}

// Replaces the whole list of that kind; the lists of other kinds are untouched.
void RecordingMergeApi::SetDevices(int kind, std::vector<VKLiveMerge::MergeDeviceItem> items) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[kind] = std::move(items);
}

// TakePending has already released the lock when the completion runs here. The completion may
// therefore call back into this object, for example start a login from the completion of init,
// without deadlocking on the non-recursive mutex.
bool RecordingMergeApi::Complete(const std::string& name, int code, const std::string& text) {
    MergeCompletion completion = TakePending(name);
    // An empty completion can only mean that nothing waits, because Hold does not queue empty
    // ones.
    if (!completion) {
        return false;
    }
    completion(code, text);
    return true;
}

// Applies to later calls, and to each of them until HoldAnswers. Completions already waiting in
// the queue stay there and still need Complete. A second use for the same name replaces the code
// and text.
void RecordingMergeApi::AnswerAtOnce(const std::string& name, int code, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    atOnce_[name] = {code, text};
}

// Does nothing when the operation was not set to answer at once.
void RecordingMergeApi::HoldAnswers(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    atOnce_.erase(name);
}

// Looks the name up with find, since operator[] would insert an entry and is not available in a
// const method.
size_t RecordingMergeApi::Pending(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(name);
    return it == pending_.end() ? 0 : it->second.size();
}

// Passes the completion to the caller without calling it, so a test can run it later, on another
// thread, or drop it.
MergeCompletion RecordingMergeApi::TakePending(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(name);
    // Both checks are needed: once the last completion has been taken, the name stays in the map
    // with an empty queue, and front() on that is undefined.
    if (it == pending_.end() || it->second.empty()) {
        return nullptr;
    }
    // Moved out before pop_front, which destroys the element.
    MergeCompletion completion = std::move(it->second.front());
    it->second.pop_front();
    return completion;
}

// Returns the pointer from the latest setCallback, null before the first one. This class does not
// call it; a test fetches it here to raise events itself.
VKLiveMerge::IMergeCallback* RecordingMergeApi::MergeCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callback_;
}

// A setter that has not been called yet yields a pair of null pointers.
std::pair<VKLiveMerge::MergeFrameCallback, void*> RecordingMergeApi::FrameCallback(const std::string& setter) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frameCallbacks_.find(setter);
    return it == frameCallbacks_.end() ? std::pair<VKLiveMerge::MergeFrameCallback, void*>{} : it->second;
}

// Logs the call, then runs the hook for that name if there is one. Operations call this before
// they touch Result or Hold, so a hook can still script the result, or choose AnswerAtOnce, for
// the very call that is in progress.
void RecordingMergeApi::Record(const std::string& name, std::vector<std::string> args) {
    std::function<void(const Call&)> hook;
    // The hook receives this local object rather than the element in calls_, whose reference would
    // dangle if the hook cleared the log or caused further records.
    Call call{name, std::move(args)};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        auto it = hooks_.find(name);
        // Copied so that it can run after the lock is gone, and stays alive even if OnCall
        // replaces it meanwhile.
        if (it != hooks_.end()) hook = it->second;
    }
    if (hook) hook(call);
}

// One hook per operation: a new one replaces the old, and an empty function switches it off.
void RecordingMergeApi::OnCall(const std::string& name, std::function<void(const Call&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_[name] = std::move(hook);
}

// Consumes one scripted value per call. Callers narrow it themselves: int operations cast it, and
// bool operations treat anything but 0 as true.
int64_t RecordingMergeApi::Result(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = results_.find(name);
    if (it == results_.end() || it->second.empty()) {
        return 0;
    }
    const int64_t value = it->second.front();
    it->second.pop_front();
    return value;
}

// Called last by the operations that take a completion. An empty completion is dropped, so Pending
// counts callable ones only.
void RecordingMergeApi::Hold(const std::string& name, MergeCompletion completion) {
    if (!completion) {
        return;
    }
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = atOnce_.find(name);
        if (it == atOnce_.end()) {
            pending_[name].push_back(std::move(completion));
            return;
        }
        // The answer is copied under the lock, because the map entry may be changed or erased as
        // soon as the lock is released.
        answer = it->second;
    }
    // Reached only when the completion was not moved into the queue. It runs before the operation
    // returns, so the caller sees its completion fire inside its own call.
    completion(answer.code, answer.text);
}

void RecordingMergeApi::StoreFrameCallback(const std::string& setter, VKLiveMerge::MergeFrameCallback callback,
                                           void* user) {
    // Record takes the mutex itself, so it must come before the lock below. A hook on the setter
    // therefore still sees the previous registration through FrameCallback.
    Record(setter, {Ptr(reinterpret_cast<const void*>(callback)), Ptr(user)});
    std::lock_guard<std::mutex> lock(mutex_);
    frameCallbacks_[setter] = {callback, user};
}

void RecordingMergeApi::init(const VKLiveMerge::MergeInitRecord& record, MergeCompletion completion) {
    // The completion is tested here, before the next statement moves it away; the other operations
    // with a completion keep the same order.
    Record("init", {Num(record.mergeType), Num(record.env), record.userId, record.userName, record.appId, record.appKey,
                    completion ? "set" : "null"});
    Hold("init", std::move(completion));
}

// Resets nothing in this object: completions held for other operations, such as login, keep
// waiting.
void RecordingMergeApi::uninit(MergeCompletion completion) {
    Record("uninit", {completion ? "set" : "null"});
    Hold("uninit", std::move(completion));
}

void RecordingMergeApi::SetLogPath(const char* path) { Record("SetLogPath", {Text(path)}); }
void RecordingMergeApi::SetLogLevel(int level) { Record("SetLogLevel", {Num(level)}); }

// Accepted at any time. Nothing here checks that init came first, so a test that cares about the
// order has to read it from CallNames.
void RecordingMergeApi::login(MergeCompletion completion) {
    Record("login", {completion ? "set" : "null"});
    Hold("login", std::move(completion));
}

void RecordingMergeApi::logout(MergeCompletion completion) {
    Record("logout", {completion ? "set" : "null"});
    Hold("logout", std::move(completion));
}

// The void device operations only leave a record; no open or closed state is kept, so repeated
// opens or a close without an open are logged like any other call.
void RecordingMergeApi::openCamera(const char* id, void* view) { Record("openCamera", {Text(id), Ptr(view)}); }
void RecordingMergeApi::closeCamera(const char* id) { Record("closeCamera", {Text(id)}); }
void RecordingMergeApi::openMic(const char* id) { Record("openMic", {Text(id)}); }
void RecordingMergeApi::closeMic(const char* id) { Record("closeMic", {Text(id)}); }
void RecordingMergeApi::openSpeaker(const char* id) { Record("openSpeaker", {Text(id)}); }
void RecordingMergeApi::closeSpeaker(const char* id) { Record("closeSpeaker", {Text(id)}); }

void RecordingMergeApi::openScreen(const char* id, const win::RECT* region, void* view) {
    std::string rect = "null";
    if (region != nullptr) {
        // The rectangle becomes one argument, for example "0,0,1920,1080". Its values are read
        // during the call, so the caller's struct need not outlive it.
        rect = Num(region->left) + "," + Num(region->top) + "," + Num(region->right) + "," + Num(region->bottom);
    }
    Record("openScreen", {Text(id), rect, Ptr(view)});
}

void RecordingMergeApi::closeScreen(const char* id) { Record("closeScreen", {Text(id)}); }

void RecordingMergeApi::openWindow(const char* id, win::HWND window, int windowMethod, void* view) {
    Record("openWindow", {Text(id), Ptr(window), Num(windowMethod), Ptr(view)});
}

void RecordingMergeApi::closeWindow(const char* id) { Record("closeWindow", {Text(id)}); }

// Returns false unless a non-zero value was scripted, so a test that needs success must script 1
// for each call.
bool RecordingMergeApi::muteMic(const char* id, bool mute) {
    Record("muteMic", {Text(id), Num(mute)});
    return Result("muteMic") != 0;
}

void RecordingMergeApi::openMediaFile(const char* file, void* view) {
    Record("openMediaFile", {Text(file), Ptr(view)});
}
void RecordingMergeApi::closeMediaFile(const char* file) { Record("closeMediaFile", {Text(file)}); }
void RecordingMergeApi::pauseMediaFile(const char* file) { Record("pauseMediaFile", {Text(file)}); }
void RecordingMergeApi::resumeMediaFile(const char* file) { Record("resumeMediaFile", {Text(file)}); }

// Passes the scripted value on in full 64 bits, unlike the int operations, which cut it down.
int64_t RecordingMergeApi::getMediaDuration(const char* file) {
    Record("getMediaDuration", {Text(file)});
    return Result("getMediaDuration");
}

int64_t RecordingMergeApi::getMediaPos(const char* file) {
    Record("getMediaPos", {Text(file)});
    return Result("getMediaPos");
}

// Does not influence getMediaPos, which answers from its own script; the returned int is the
// scripted status, not the position.
int RecordingMergeApi::setMediaPos(const char* file, int64_t seconds) {
    Record("setMediaPos", {Text(file), Num(seconds)});
    return static_cast<int>(Result("setMediaPos"));
}

void RecordingMergeApi::openBGMusic(const char* file) { Record("openBGMusic", {Text(file)}); }
void RecordingMergeApi::closeBGMusic(const char* file) { Record("closeBGMusic", {Text(file)}); }
void RecordingMergeApi::pauseBGMusic(const char* file) { Record("pauseBGMusic", {Text(file)}); }
void RecordingMergeApi::resumeBGMusic(const char* file) { Record("resumeBGMusic", {Text(file)}); }

int64_t RecordingMergeApi::GetBGMusicDuration(const char* file) {
    Record("GetBGMusicDuration", {Text(file)});
    return Result("GetBGMusicDuration");
}

int64_t RecordingMergeApi::GetBGMusicPos(const char* file) {
    Record("GetBGMusicPos", {Text(file)});
    return Result("GetBGMusicPos");
}

int RecordingMergeApi::SetBGMusicPos(const char* file, int64_t position) {
    Record("SetBGMusicPos", {Text(file), Num(position)});
    return static_cast<int>(Result("SetBGMusicPos"));
}

int RecordingMergeApi::SetBGMusicVolume(const char* file, int volume) {
    Record("SetBGMusicVolume", {Text(file), Num(volume)});
    return static_cast<int>(Result("SetBGMusicVolume"));
}

bool RecordingMergeApi::openSystemAccompany(const char* path) {
    Record("openSystemAccompany", {Text(path)});
    return Result("openSystemAccompany") != 0;
}

bool RecordingMergeApi::closeSystemAccompany() {
    Record("closeSystemAccompany", {});
    return Result("closeSystemAccompany") != 0;
}

bool RecordingMergeApi::setSystemAccompanyVolume(int volume) {
    Record("setSystemAccompanyVolume", {Num(volume)});
    return Result("setSystemAccompanyVolume") != 0;
}

// The setter's own name is the key under which FrameCallback finds the pair, so the five setters
// do not overwrite one another.
void RecordingMergeApi::SetPreVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    StoreFrameCallback("SetPreVideoCallback", callback, user);
}
void RecordingMergeApi::SetLocalVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    StoreFrameCallback("SetLocalVideoCallback", callback, user);
}
void RecordingMergeApi::SetLocalAudioCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    StoreFrameCallback("SetLocalAudioCallback", callback, user);
}
void RecordingMergeApi::SetRemoteVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    StoreFrameCallback("SetRemoteVideoCallback", callback, user);
}
void RecordingMergeApi::SetRemoteAudioCallback(VKLiveMerge::MergeFrameCallback callback, void* user) {
    StoreFrameCallback("SetRemoteAudioCallback", callback, user);
}

// Gives two independent answers: the count comes from SetDevices, the return value from
// ScriptResult. With two devices set and nothing scripted, the count is 2 and the return value 0.
int RecordingMergeApi::getDeviceCount(int kind, int* count) {
    Record("getDeviceCount", {Num(kind), count != nullptr ? "set" : "null"});
    size_t n = 0;
    {
        // The inner block ends the lock before Result is called, which locks the same mutex and
        // would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(kind);
        n = it == devices_.end() ? 0 : it->second.size();
    }
    if (count != nullptr) {
        *count = static_cast<int>(n);
    }
    return static_cast<int>(Result("getDeviceCount"));
}

int RecordingMergeApi::getDeviceList(int kind, std::vector<VKLiveMerge::MergeDeviceItem>* list) {
    Record("getDeviceList", {Num(kind), list != nullptr ? "set" : "null"});
    if (list != nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(kind);
        if (it != devices_.end()) {
            // Appends to what the list already holds: asking twice for a kind with two devices,
            // using the same vector, leaves four entries.
            list->insert(list->end(), it->second.begin(), it->second.end());
        }
    }
    return static_cast<int>(Result("getDeviceList"));
}

int RecordingMergeApi::getDeviceVolume(const char* id, int kind) {
    Record("getDeviceVolume", {Text(id), Num(kind)});
    return static_cast<int>(Result("getDeviceVolume"));
}

int RecordingMergeApi::setDeviceVolume(const char* id, int kind, int volume) {
    Record("setDeviceVolume", {Text(id), Num(kind), Num(volume)});
    return static_cast<int>(Result("setDeviceVolume"));
}

// The values are copied as text now, so later changes to the struct do not alter the record.
// Height comes first: 1280 by 720 at 30 with bitrate 2000 gives "720,1280,30,2000".
int RecordingMergeApi::setCameraEncParam(VKLiveMerge::MergeEncParam* param) {
    // The pointer, then height, width, frame rate and bitrate.
    Record("setCameraEncParam", {Ptr(param), param != nullptr ? Num(param->height) + "," + Num(param->width) + "," +
                                                                    Num(param->fps) + "," + Num(param->bitrate)
                                                              : "null"});
    return static_cast<int>(Result("setCameraEncParam"));
}

// Records only the address of the parameters, so a test can check which object was passed but not
// what it contained.
int RecordingMergeApi::setStreamEncParam(const char* streamId, VKLiveMerge::MergeEncParam* param) {
    Record("setStreamEncParam", {Text(streamId), Ptr(param)});
    return static_cast<int>(Result("setStreamEncParam"));
}

int RecordingMergeApi::reservedQuery(int value) {
    Record("reservedQuery", {Num(value)});
    return static_cast<int>(Result("reservedQuery"));
}

void RecordingMergeApi::startPublish(std::vector<std::string> deviceIds, const char* streamId) {
    std::string ids;
    for (const std::string& id : deviceIds) {
        // The comma is added only once something is already in the text: "cam" and "mic" become
        // "cam,mic", and an empty list gives an empty text.
        ids += (ids.empty() ? "" : ",") + id;
    }
    Record("startPublish", {ids, Text(streamId)});
}

void RecordingMergeApi::stopPublish(const char* streamId) { Record("stopPublish", {Text(streamId)}); }

int RecordingMergeApi::pausePublish(const char* streamId, int type) {
    Record("pausePublish", {Text(streamId), Num(type)});
    return static_cast<int>(Result("pausePublish"));
}

int RecordingMergeApi::resumePublish(const char* streamId, int type) {
    Record("resumePublish", {Text(streamId), Num(type)});
    return static_cast<int>(Result("resumePublish"));
}

void RecordingMergeApi::startPublishCDN(const VKLiveMerge::MergeStreamRecord* target) {
    if (target == nullptr) {
        // A null target leaves a single argument instead of four, so a test should check the
        // number of arguments before reading the later ones.
        Record("startPublishCDN", {"null"});
        return;
    }
    Record("startPublishCDN", {target->relayConfig1, target->relayConfig2, target->url, target->streamId});
}

void RecordingMergeApi::stopPublishCDN(const char* streamId) { Record("stopPublishCDN", {Text(streamId)}); }

int RecordingMergeApi::startPlay(const char* streamId, const char* streamInfo) {
    Record("startPlay", {Text(streamId), Text(streamInfo)});
    return static_cast<int>(Result("startPlay"));
}

// Records the stream info alone, which corresponds to the second argument of a startPlay record,
// not the first.
void RecordingMergeApi::stopPlay(const char* streamInfo) { Record("stopPlay", {Text(streamInfo)}); }

int RecordingMergeApi::pausePlay(const char* streamId, int type) {
    Record("pausePlay", {Text(streamId), Num(type)});
    return static_cast<int>(Result("pausePlay"));
}

int RecordingMergeApi::resumePlay(const char* streamId, int type) {
    Record("resumePlay", {Text(streamId), Num(type)});
    return static_cast<int>(Result("resumePlay"));
}

int RecordingMergeApi::switchResolution() {
    Record("switchResolution", {});
    return static_cast<int>(Result("switchResolution"));
}

int RecordingMergeApi::sendCustomData(const char* data) {
    Record("sendCustomData", {Text(data)});
    return static_cast<int>(Result("sendCustomData"));
}

// The payload is kept by length, so zero bytes inside it survive in the recorded string. Null data
// or a size of 0 or less is recorded as "null", followed by the size exactly as given.
int RecordingMergeApi::sendSEIMsg(const void* data, int size, int repeatCount) {
    std::string bytes = "null";
    // The size check also keeps a negative value from turning into a huge size_t in the copy
    // below.
    if (data != nullptr && size > 0) {
        bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    Record("sendSEIMsg", {bytes, Num(size), Num(repeatCount)});
    return static_cast<int>(Result("sendSEIMsg"));
}

void RecordingMergeApi::reservedNotify(int value) { Record("reservedNotify", {Num(value)}); }
void RecordingMergeApi::reservedSet(int value) { Record("reservedSet", {Num(value)}); }

// Stored after recording, so a hook on this operation still gets the previous pointer from
// MergeCallback. The object is not owned, and passing null clears the registration.
void RecordingMergeApi::setCallback(VKLiveMerge::IMergeCallback* callback) {
    Record("setCallback", {Ptr(callback)});
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
}

// The completion waits under "EnterRoom" until the test answers it, unless that name is set to
// answer at once.
void RecordingMergeApi::EnterRoom(VKLiveMerge::MergeRoomRecord room, MergeCompletion completion) {
    Record("EnterRoom", {room.appId, room.roomId, room.userId, room.appKey, room.extra1, room.extra2,
                         Num(room.extraValue), completion ? "set" : "null"});
    Hold("EnterRoom", std::move(completion));
}

// Takes no completion and leaves any held EnterRoom completion waiting, so a test can still answer
// an entry after the room was left.
void RecordingMergeApi::LeaveRoom() { Record("LeaveRoom", {}); }

}  // namespace onair_test
