// The merge proxy: selection of the vendor adapter, forwarding, the answers without one, and the init and uninit
// joins.
#include "liveMerge/proxy/CVKLiveAPI.h"

#include "common/WhenAllTask.h"
#include "liveMerge/proxy/MergeAdapterFactory.h"
#include "util/OnairLog.h"

// The proxy's log texts. They are literals, since the log macros join them with their prefix at compile time.
#define TXT_SELECT "select merge:%d"
#define TXT_SELECT_NO_SUPPORT "select merge:%d no support."
#define TXT_INIT_PARAM_ERR "Merge init faild param err"
#define TXT_INIT "merge Init sdk nCount:%d"
#define TXT_INIT_SKIP "merge init skip record type:%d adapter:%p"
#define TXT_UNINIT "merge uninit sdk nCount:%d"
#define TXT_NO_MERGE "no select merge is nullptr"
#define TXT_OPEN_SCREEN "merge open Screen faild strId:%s"
#define TXT_CLOSE_SCREEN "merge closeScreen no select merge is nullptr"
#define TXT_OPEN_WINDOW "merge open Window no select merge is nullptr"
#define TXT_CLOSE_WINDOW "merge close Window not select merge is nullptr"
#define TXT_START_PUBLISH "merge start publish m_pCurrApi:%p, device size:%d, streamId:%s"
#define TXT_LOG_PATH "merge log path:%s"
#define TXT_LOG_LEVEL "merge log level:%d"
#define TXT_FRAME_CALLBACK "merge %s fn:%p user:%p"
#define TXT_NOT_IMPLEMENTED " The method or operation is not implemented."
// A self-answered operation's WARN line, with the operation's name in front.
#define MERGE_NOT_IMPLEMENTED(name) ONAIR_LOGW(name TXT_NOT_IMPLEMENTED)

namespace VKLiveMergeProxy {

using VKLIVE_COMMON::WhenAllTask;
using VKLiveMerge::kMergeNone;
using VKLiveMerge::kMergeZego;

namespace {

// The error text login completes with when no adapter is selected; enterRoom reports the same case
// with an empty text.
constexpr char kCurrApiNull[] = "curr api is null";

// A text argument as IMergeCallback takes it: never null.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// The adapter may be null, and every use of it below checks for that. Shared is held by shared_ptr
// because the completions of the joins keep a reference to it and may run after the proxy is gone.
CVKLiveAPI::CVKLiveAPI() : adapter_(MakeMergeAdapter()), shared_(std::make_shared<Shared>()) {}

// The order matters: the selection goes first, so no operation picks up the adapter; then the
// callback, so a completion that arrives while the adapter is torn down finds null and raises
// nothing; then the adapter, and the joins it may still report to last.
CVKLiveAPI::~CVKLiveAPI() {
    m_pCurrApi.store(nullptr);
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->callback = nullptr;
        shared_->preFn = nullptr;
        shared_->preUser = nullptr;
        shared_->logPath.clear();
    }
    adapter_.reset();
    std::lock_guard<std::mutex> lock(joinsMutex_);
    joins_.clear();
}

// Takes the state rather than the proxy, so a join's completion can call it without touching a
// CVKLiveAPI. The lock is released on return, so the callback is invoked unlocked and may itself
// call setCallback or other operations that take this mutex.
IMergeCallback* CVKLiveAPI::CallbackOf(const Shared& shared) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.callback;
}

// ---------------------------------------------------------------------------------------------------------------
// Selection

void CVKLiveAPI::selectMerge(int type) {
    // An unsupported type leaves the earlier selection in force. Selecting Zego when there is no
    // adapter stores null, which has the same effect as selecting none.
    if (type == kMergeNone) {
        m_pCurrApi.store(nullptr);
    } else if (type == kMergeZego) {
        m_pCurrApi.store(adapter_.get());
    } else {
        ONAIR_LOGE(TXT_SELECT_NO_SUPPORT, type);
    }
    ONAIR_LOGI(TXT_SELECT, type);
}

bool CVKLiveAPI::isMergeSelected() const { return Current() != nullptr; }

// ---------------------------------------------------------------------------------------------------------------
// Init and uninit

WhenAllTask* CVKLiveAPI::MakeJoin(int count, void (IMergeCallback::*raise)(int)) {
    // The flag is shared by the completion and the Join entry, so neither depends on the other's
    // lifetime.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Captures the shared state and not `this`, so a late completion does not reach into a
    // destroyed proxy.
    auto complete = [shared = shared_, done, raise](int code, const std::string&) {
        if (IMergeCallback* cb = CallbackOf(*shared)) {
            (cb->*raise)(code);
        }
        // Set after the callback has returned; set earlier, ReapJoins on another thread could
        // delete the join while its callback is still running.
        done->store(true);
    };
    auto task = std::make_unique<WhenAllTask>(complete, true, count, false);
    // Taken before the move below, which leaves `task` empty.
    WhenAllTask* made = task.get();
    std::lock_guard<std::mutex> lock(joinsMutex_);
    joins_.push_back({std::move(task), std::move(done)});
    return made;
}

// Frees the joins whose completion has run. It is called at the start of init and uninit, so a
// finished join stays in memory until the next of these calls or the destructor.
void CVKLiveAPI::ReapJoins() {
    // Declared before the lock guard so that it is destroyed after it: the finished tasks are
    // deleted once joinsMutex_ is free.
    std::vector<Join> finished;
    std::lock_guard<std::mutex> lock(joinsMutex_);
    for (auto it = joins_.begin(); it != joins_.end();) {
        if (it->done->load()) {
            finished.push_back(std::move(*it));
            it = joins_.erase(it);
        } else {
            ++it;
        }
    }
}

// Starts the adapter once per usable record and raises onInit once for the whole batch. Each
// record must produce exactly one report: with three records, one of them of another type, the
// adapter gets two init calls and the loop itself files the third report, which makes up the count
// of 3.
void CVKLiveAPI::init(const std::vector<MergeInitRecord>& records) {
    ReapJoins();
    const auto count = static_cast<unsigned>(records.size());
    if (count == 0) {
        ONAIR_LOGE(TXT_INIT_PARAM_ERR);
        // An empty batch is answered at once, without a join, and the count from an earlier init
        // is kept.
        if (IMergeCallback* cb = Callback()) {
            cb->onInit(-1);
        }
        return;
    }
    ONAIR_LOGI(TXT_INIT, static_cast<int>(count));
    // uninit reads this to tell whether an init with records has taken place.
    nCount_.store(count);
    // A copy of the report function: it shares the join's state, so the join may finish (and be reaped) meanwhile.
    WhenAllTask::ReportFunc report = MakeJoin(static_cast<int>(count), &IMergeCallback::onInit)->taskDoneFunc();
    for (const MergeInitRecord& record : records) {
        if (record.mergeType != kMergeZego || !adapter_) {
            // Reported, so the join completes (with -1) instead of waiting for a result that never comes.
            ONAIR_LOGE(TXT_INIT_SKIP, record.mergeType, static_cast<void*>(adapter_.get()));
            report(-1, "");
            continue;
        }
        // Each call gets its own copy of the report function, so the adapter may answer during the
        // call or later from another thread. For that reason the join is created before the first
        // init call.
        adapter_->init(record, [report](int code, std::string text) { report(code, text); });
    }
}

void CVKLiveAPI::uninit() {
    ReapJoins();
    const unsigned count = nCount_.load();
    ONAIR_LOGI(TXT_UNINIT, static_cast<int>(count));
    {
        // The stored preview callback is dropped first, so an openCamera after this hands the
        // adapter a null one until SetPreVideoCallback is called again.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->preFn = nullptr;
        shared_->preUser = nullptr;
    }
    if (count == 0) {
        // Nothing was started: one report, and the adapter is still told to stop.
        if (IMergeCallback* cb = Callback()) {
            cb->onUnInit(-1);
        }
        if (adapter_) {
            // The result is thrown away, because onUnInit has already been raised and must not be
            // raised twice.
            adapter_->uninit([](int, std::string) {});
        }
        return;
    }
    // One uninit call, so one result to wait for.
    WhenAllTask::ReportFunc report = MakeJoin(1, &IMergeCallback::onUnInit)->taskDoneFunc();
    if (!adapter_) {
        report(-1, "");
        return;
    }
    adapter_->uninit([report](int code, std::string text) { report(code, text); });
}

// ---------------------------------------------------------------------------------------------------------------
// Handed to the adapter whether or not it is selected

void CVKLiveAPI::SetLogPath(const char* path) {
    // A null path is ignored and the earlier one kept; an empty path is stored and passed on.
    if (path == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->logPath = path;
    }
    // Outside the lock, so the adapter is free to call back into the proxy.
    if (adapter_) {
        adapter_->SetLogPath(path);
    }
}

std::string CVKLiveAPI::getLogPath() {
    // Copied under the lock and logged afterwards, so the text cannot change while it is being
    // formatted.
    std::string path;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        path = shared_->logPath;
    }
    ONAIR_LOGI(TXT_LOG_PATH, path.c_str());
    return path;
}

void CVKLiveAPI::SetLogLevel(int level) {
    ONAIR_LOGI(TXT_LOG_LEVEL, level);
    if (adapter_) {
        adapter_->SetLogLevel(level);
    }
}

// The answer tells whether the adapter received the callback, not whether it was stored. Null is
// accepted and silences the proxy's own reports, since each place that raises one checks the
// pointer first.
int CVKLiveAPI::setCallback(IMergeCallback* callback) {
    {
        // Kept without an adapter too: the proxy's own failure reports (init, uninit) still reach the engine.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->callback = callback;
    }
    if (!adapter_) {
        ONAIR_LOGE(TXT_NO_MERGE);
        return -1;
    }
    adapter_->setCallback(callback);
    return 0;
}

// Unlike the four setters below, this one does not reach the adapter: the pair is only stored
// here, and openCamera installs it. A callback set while a camera is open therefore takes effect
// at the next openCamera.
void CVKLiveAPI::SetPreVideoCallback(MergeFrameCallback callback, void* user) {
    ONAIR_LOGI(TXT_FRAME_CALLBACK, "SetPreVideoCallback", reinterpret_cast<void*>(callback), user);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->preFn = callback;
    shared_->preUser = user;
}

void CVKLiveAPI::SetLocalVideoCallback(MergeFrameCallback callback, void* user) {
    ONAIR_LOGI(TXT_FRAME_CALLBACK, "SetLocalVideoCallback", reinterpret_cast<void*>(callback), user);
    if (adapter_) {
        adapter_->SetLocalVideoCallback(callback, user);
    }
}

void CVKLiveAPI::SetLocalAudioCallback(MergeFrameCallback callback, void* user) {
    ONAIR_LOGI(TXT_FRAME_CALLBACK, "SetLocalAudioCallback", reinterpret_cast<void*>(callback), user);
    if (adapter_) {
        adapter_->SetLocalAudioCallback(callback, user);
    }
}

void CVKLiveAPI::SetRemoteVideoCallback(MergeFrameCallback callback, void* user) {
    ONAIR_LOGI(TXT_FRAME_CALLBACK, "SetRemoteVideoCallback", reinterpret_cast<void*>(callback), user);
    if (adapter_) {
        adapter_->SetRemoteVideoCallback(callback, user);
    }
}

void CVKLiveAPI::SetRemoteAudioCallback(MergeFrameCallback callback, void* user) {
    ONAIR_LOGI(TXT_FRAME_CALLBACK, "SetRemoteAudioCallback", reinterpret_cast<void*>(callback), user);
    if (adapter_) {
        adapter_->SetRemoteAudioCallback(callback, user);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Forwarded operations

iVKLiveAPI* CVKLiveAPI::Selected(bool guard) const {
    // Read once into a local: another thread may change the selection, and a second read could
    // give null after the check.
    iVKLiveAPI* api = Current();
    if (api == nullptr || !guard) {
        ONAIR_LOGE(TXT_NO_MERGE);
        return nullptr;
    }
    return api;
}

// Reports a failed operation to the engine with code -1 and its id, a null id becoming an empty
// string. It serves the callback entries that take an id and a code; onExitRoom and onStartPublish
// have other parameters and are raised directly.
void CVKLiveAPI::Raise(void (IMergeCallback::*entry)(const char*, int), const char* id) const {
    if (IMergeCallback* cb = Callback()) {
        (cb->*entry)(Text(id), -1);
    }
}

void CVKLiveAPI::login(MergeCompletion completion) {
    if (iVKLiveAPI* api = Selected()) {
        // The completion is moved only on this path, so the other branch still has it whole to
        // report the failure.
        api->login(std::move(completion));
    } else if (completion) {
        completion(-1, kCurrApiNull);
    }
}

// Succeeds at once with code 0, with or without a selection, and tells the adapter nothing.
void CVKLiveAPI::logout(MergeCompletion completion) {
    if (completion) {
        completion(0, "");
    }
}

void CVKLiveAPI::enterRoom(MergeRoomRecord room, MergeCompletion completion) {
    if (iVKLiveAPI* api = Selected()) {
        api->EnterRoom(std::move(room), std::move(completion));
    } else if (completion) {
        completion(-1, "");
    }
}

void CVKLiveAPI::leaveRoom() {
    // With no adapter selected, onExitRoom(-1) is raised so that a caller waiting for the exit
    // still gets its answer.
    if (iVKLiveAPI* api = Selected()) {
        api->LeaveRoom();
    } else if (IMergeCallback* cb = Callback()) {
        cb->onExitRoom(-1);
    }
}

void CVKLiveAPI::openCamera(const char* deviceId, void* view) {
    iVKLiveAPI* api = Selected();
    if (api == nullptr) {
        Raise(&IMergeCallback::onOpenCamera, deviceId);
        return;
    }
    api->openCamera(deviceId, view);
    // The function and its user pointer are copied under one lock, so they belong together even
    // when SetPreVideoCallback runs at the same time. The adapter is called after the lock is
    // released. When nothing was set it receives nulls, which replace whatever it had.
    MergeFrameCallback fn = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        fn = shared_->preFn;
        user = shared_->preUser;
    }
    api->SetPreVideoCallback(fn, user);
}

void CVKLiveAPI::closeCamera(const char* deviceId) {
    iVKLiveAPI* api = Selected();
    if (api == nullptr) {
        Raise(&IMergeCallback::onCloseCamera, deviceId);
        return;
    }
    api->closeCamera(deviceId);
    // Only the adapter's copy is cleared; the stored pair stays, so the next openCamera installs
    // it again.
    api->SetPreVideoCallback(nullptr, nullptr);
}

void CVKLiveAPI::openMic(const char* deviceId) {
    if (iVKLiveAPI* api = Selected()) {
        api->openMic(deviceId);
    } else {
        Raise(&IMergeCallback::onOpenMic, deviceId);
    }
}

void CVKLiveAPI::closeMic(const char* deviceId) {
    if (iVKLiveAPI* api = Selected()) {
        api->closeMic(deviceId);
    } else {
        Raise(&IMergeCallback::onCloseMic, deviceId);
    }
}

// A failure here is only logged: neither speaker operation raises a callback when no adapter is
// selected.
void CVKLiveAPI::openSpeaker(const char* deviceId) {
    if (iVKLiveAPI* api = Selected()) {
        api->openSpeaker(deviceId);
    }
}

void CVKLiveAPI::closeSpeaker(const char* deviceId) {
    if (iVKLiveAPI* api = Selected()) {
        api->closeSpeaker(deviceId);
    }
}

void CVKLiveAPI::openScreen(const char* deviceId, const win::RECT* region, void* view) {
    // Uses Current instead of Selected so that the failure is logged with this operation's own
    // text. A null device id counts as a failure and is reported as an empty id; region and view
    // go to the adapter unchecked.
    iVKLiveAPI* api = Current();
    if (api == nullptr || deviceId == nullptr) {
        ONAIR_LOGE(TXT_OPEN_SCREEN, Text(deviceId));
        Raise(&IMergeCallback::onOpenScreen, deviceId);
        return;
    }
    api->openScreen(deviceId, region, view);
}

void CVKLiveAPI::closeScreen(const char* deviceId) {
    iVKLiveAPI* api = Current();
    if (api == nullptr) {
        ONAIR_LOGE(TXT_CLOSE_SCREEN);
        Raise(&IMergeCallback::onCloseScreen, deviceId);
        return;
    }
    api->closeScreen(deviceId);
}

void CVKLiveAPI::openWindow(const char* deviceId, win::HWND window, int windowMethod, void* view) {
    iVKLiveAPI* api = Current();
    if (api == nullptr || deviceId == nullptr) {
        ONAIR_LOGE(TXT_OPEN_WINDOW);
        Raise(&IMergeCallback::onOpenWindow, deviceId);
        return;
    }
    api->openWindow(deviceId, window, windowMethod, view);
}

void CVKLiveAPI::closeWindow(const char* deviceId) {
    iVKLiveAPI* api = Current();
    if (api == nullptr || deviceId == nullptr) {
        ONAIR_LOGE(TXT_CLOSE_WINDOW);
        Raise(&IMergeCallback::onCloseWindow, deviceId);
        return;
    }
    api->closeWindow(deviceId);
}

bool CVKLiveAPI::muteMic(const char* deviceId, bool mute) {
    iVKLiveAPI* api = Selected();
    // False stands both for no selection and for a refusal by the adapter; the && keeps the call
    // from going through a null pointer.
    return api != nullptr && api->muteMic(deviceId, mute);
}

int CVKLiveAPI::getDeviceCount(int kind, int* count) {
    iVKLiveAPI* api = Selected();
    if (api == nullptr) {
        return -1;
    }
    // Starts at 0, so an adapter that writes nothing yields a count of 0; its own return value is
    // not used. The count goes out twice, as the result and through count, which may be null.
    // Without a selection the result is -1 and *count is left untouched.
    int written = 0;
    api->getDeviceCount(kind, &written);
    if (count != nullptr) {
        *count = written;
    }
    return written;
}

int CVKLiveAPI::getDeviceList(int kind, std::vector<MergeDeviceItem>* list) {
    iVKLiveAPI* api = Selected();
    // Without a selection the list is left as the caller passed it.
    return api != nullptr ? api->getDeviceList(kind, list) : -1;
}

int CVKLiveAPI::getDeviceVolume(const char* deviceId, int kind) {
    iVKLiveAPI* api = Selected();
    return api != nullptr ? api->getDeviceVolume(deviceId, kind) : -1;
}

int CVKLiveAPI::setDeviceVolume(const char* deviceId, int kind, int volume) {
    iVKLiveAPI* api = Selected();
    return api != nullptr ? api->setDeviceVolume(deviceId, kind, volume) : -1;
}

bool CVKLiveAPI::openSystemAccompany(const char* path) {
    iVKLiveAPI* api = Selected();
    return api != nullptr && api->openSystemAccompany(path);
}

bool CVKLiveAPI::closeSystemAccompany() {
    iVKLiveAPI* api = Selected();
    return api != nullptr && api->closeSystemAccompany();
}

bool CVKLiveAPI::setSystemAccompanyVolume(int volume) {
    iVKLiveAPI* api = Selected();
    return api != nullptr && api->setSystemAccompanyVolume(volume);
}

// A null name takes the failure branch like a missing selection, and onOpenMediaFile then receives
// an empty name with -1. The close, pause and resume operations follow the same pattern with their
// own entries.
void CVKLiveAPI::openMediaFile(const char* fileName, void* view) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->openMediaFile(fileName, view);
    } else {
        Raise(&IMergeCallback::onOpenMediaFile, fileName);
    }
}

void CVKLiveAPI::closeMediaFile(const char* fileName) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->closeMediaFile(fileName);
    } else {
        Raise(&IMergeCallback::onCloseMediaFile, fileName);
    }
}

void CVKLiveAPI::pauseMediaFile(const char* fileName) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->pauseMediaFile(fileName);
    } else {
        Raise(&IMergeCallback::onPauseMediaFile, fileName);
    }
}

void CVKLiveAPI::resumeMediaFile(const char* fileName) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->resumeMediaFile(fileName);
    } else {
        Raise(&IMergeCallback::onResumeMediaFile, fileName);
    }
}

// 0 is also the answer for a null name or no selection, so it does not by itself mean an empty
// file. getMediaPos does the same.
int64_t CVKLiveAPI::getMediaDuration(const char* fileName) {
    iVKLiveAPI* api = Selected(fileName != nullptr);
    return api != nullptr ? api->getMediaDuration(fileName) : 0;
}

int64_t CVKLiveAPI::getMediaPos(const char* fileName) {
    iVKLiveAPI* api = Selected(fileName != nullptr);
    return api != nullptr ? api->getMediaPos(fileName) : 0;
}

int CVKLiveAPI::setMediaPos(const char* fileName, int64_t seconds) {
    iVKLiveAPI* api = Selected(fileName != nullptr);
    return api != nullptr ? api->setMediaPos(fileName, seconds) : 0;
}

void CVKLiveAPI::openBGMusic(const char* fileName) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->openBGMusic(fileName);
    } else {
        Raise(&IMergeCallback::onOpenBGMusic, fileName);
    }
}

void CVKLiveAPI::closeBGMusic(const char* fileName) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->closeBGMusic(fileName);
    } else {
        Raise(&IMergeCallback::onCloseBGMusic, fileName);
    }
}

// Pausing and resuming background music raise no failure callback, unlike opening and closing it;
// a call that is not forwarded leaves just the log line.
void CVKLiveAPI::pauseBGMusic(const char* fileName) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->pauseBGMusic(fileName);
    }
}

void CVKLiveAPI::resumeBGMusic(const char* fileName) {
    if (iVKLiveAPI* api = Selected(fileName != nullptr)) {
        api->resumeBGMusic(fileName);
    }
}

int CVKLiveAPI::setCameraEncParam(MergeEncParam* param) {
    iVKLiveAPI* api = Selected();
    return api != nullptr ? api->setCameraEncParam(param) : -1;
}

int CVKLiveAPI::setStreamEncParam(const char* streamId, MergeEncParam* param) {
    iVKLiveAPI* api = Selected();
    return api != nullptr ? api->setStreamEncParam(streamId, param) : -1;
}

void CVKLiveAPI::startPublish(std::vector<std::string> deviceIds, const char* streamId) {
    iVKLiveAPI* api = Current();
    // Any one of the three stops the publish: no adapter, an empty device list or a null stream
    // id. The log line carries all three values, so it shows which one was missing.
    if (api == nullptr || deviceIds.empty() || streamId == nullptr) {
        ONAIR_LOGE(TXT_START_PUBLISH, static_cast<void*>(api), static_cast<int>(deviceIds.size()), Text(streamId));
        if (IMergeCallback* cb = Callback()) {
            // onStartPublish takes an extra text between the id and the code, so Raise cannot
            // deliver it; that text is empty here.
            cb->onStartPublish(Text(streamId), "", -1);
        }
        return;
    }
    api->startPublish(std::move(deviceIds), streamId);
}

void CVKLiveAPI::stopPublish(const char* streamId) {
    if (iVKLiveAPI* api = Selected(streamId != nullptr)) {
        api->stopPublish(streamId);
    } else {
        Raise(&IMergeCallback::onStopPublish, streamId);
    }
}

int CVKLiveAPI::pausePublish(const char* streamId, int type) {
    iVKLiveAPI* api = Selected();
    return api != nullptr ? api->pausePublish(streamId, type) : -1;
}

int CVKLiveAPI::resumePublish(const char* streamId, int type) {
    iVKLiveAPI* api = Selected();
    return api != nullptr ? api->resumePublish(streamId, type) : -1;
}

// The target is passed on unchecked, even when null, and a missing selection is only logged.
void CVKLiveAPI::startPublishCDN(const MergeStreamRecord* target) {
    if (iVKLiveAPI* api = Selected()) {
        api->startPublishCDN(target);
    }
}

void CVKLiveAPI::stopPublishCDN(const char* streamId) {
    if (iVKLiveAPI* api = Selected(streamId != nullptr)) {
        api->stopPublishCDN(streamId);
    }
}

int CVKLiveAPI::startPlay(const char* streamId, const char* streamInfo) {
    // Both texts are required. stopPlay later takes the stream info alone, so a caller has to keep
    // that text to end the play.
    if (iVKLiveAPI* api = Selected(streamId != nullptr && streamInfo != nullptr)) {
        return api->startPlay(streamId, streamInfo);
    }
    return -1;
}

void CVKLiveAPI::stopPlay(const char* streamInfo) {
    if (iVKLiveAPI* api = Selected(streamInfo != nullptr)) {
        api->stopPlay(streamInfo);
    }
}

int CVKLiveAPI::sendSEIMsg(const void* data, int size, int repeatCount) {
    // Only the data pointer is checked; size and repeatCount reach the adapter as given, including
    // zero or negative values.
    iVKLiveAPI* api = Selected(data != nullptr);
    return api != nullptr ? api->sendSEIMsg(data, size, repeatCount) : -1;
}

void CVKLiveAPI::reservedSet(int value) {
    if (iVKLiveAPI* api = Selected()) {
        api->reservedSet(value);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Answered here

int CVKLiveAPI::pausePlay(const char*, int) {
    MERGE_NOT_IMPLEMENTED("pausePlay");
    return 0;
}

int CVKLiveAPI::resumePlay(const char*, int) {
    MERGE_NOT_IMPLEMENTED("resumePlay");
    return 0;
}

int CVKLiveAPI::switchResolution() {
    MERGE_NOT_IMPLEMENTED("switchResolution");
    return 0;
}

int CVKLiveAPI::sendCustomData(const char*) {
    MERGE_NOT_IMPLEMENTED("sendCustomData");
    return 0;
}

int64_t CVKLiveAPI::GetBGMusicDuration(const char*) {
    MERGE_NOT_IMPLEMENTED("GetBGMusicDuration");
    return 0;
}

int64_t CVKLiveAPI::GetBGMusicPos(const char*) {
    MERGE_NOT_IMPLEMENTED("GetBGMusicPos");
    return 0;
}

int CVKLiveAPI::SetBGMusicPos(const char*, int64_t) {
    MERGE_NOT_IMPLEMENTED("SetBGMusicPos");
    return 0;
}

int CVKLiveAPI::SetBGMusicVolume(const char*, int) {
    MERGE_NOT_IMPLEMENTED("SetBGMusicVolume");
    return 0;
}

// With no result to return, the warning is the only trace a call to this or the following
// operations leaves.
void CVKLiveAPI::setBeautyStyle(int32_t, int32_t, int32_t, int32_t) { MERGE_NOT_IMPLEMENTED("setBeautyStyle"); }

void CVKLiveAPI::setGreenScreenFile(int32_t, int32_t) { MERGE_NOT_IMPLEMENTED("setGreenScreenFile"); }

void CVKLiveAPI::ChangeRole(int) { MERGE_NOT_IMPLEMENTED("ChangeRole"); }

void CVKLiveAPI::startRecord() { MERGE_NOT_IMPLEMENTED("startRecord"); }

void CVKLiveAPI::stopRecord() { MERGE_NOT_IMPLEMENTED("stopRecord"); }

}  // namespace VKLiveMergeProxy
