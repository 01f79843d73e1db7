// The SDK object the client program receives, and the library's exported way to it: construction, the routing rule,
// the init and uninit joins of the two engines, room entry and leave, the object's own operations and room events,
// and the room engine's VKLiveHandler reports.
#include "libVKLive_qb/impl/CVKLiveQb.h"

#include <cstring>
#include <utility>
#include <vector>

#include "common/WhenAllTask.h"
#include "libVKLive/impl/CVKLive.h"
#include "libim/IMManager.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {
namespace {

constexpr int kEngineAdaptMode = 1;       // the room engine leaves video pre-processing to this object
constexpr int kInitParamInvalid = -1001;  // the room engine's answer to an init record it cannot take
// Code and text that onDisconnect passes to the client's completion, whatever the cause was.
constexpr int kDisconnectCode = 8209;
constexpr char kDisconnectText[] = "stream disconnected";
// This text reaches the client's completion as it stands, so changing its spelling changes what
// clients receive.
constexpr char kEnterFailed[] = "faild";
constexpr char kEnterSucceeded[] = "succ";
constexpr char kJoinSucceeded[] = "success";
constexpr int kStreamsAdded = 1;
constexpr int kAnchorRole = 1;
// The client's role and the room engine's type are separate numberings. Role 1 maps to type 1 and
// every other role to type 2, so role 0 becomes 2.
constexpr int kEngineAnchor = 1;
constexpr int kEngineViewer = 2;

// Constructing a std::string from null, or printing null with %s, is undefined, so nullable client
// texts pass through here first.
const char* Safe(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The process's object

VelkanLiveSDK* VelkanLiveSDK::getInstance() {
    // Function-local statics are initialised once, even with several threads calling. The object
    // is built first, and the second static then runs SetProcessObject exactly once on the
    // finished object.
    static CVKLiveQb instance;
    static const bool marked = (VelkanLiveSDKImpl::SetProcessObject(&instance), true);
    (void)marked;
    return &instance;
}

// The leading :: picks the global getInstance(), which gives the room engine. Without it the name
// would find the class's own getInstance().
CVKLiveQb::CVKLiveQb() : CVKLiveQb(::getInstance()) {}

// `live` must not be null, as it is dereferenced straight away. This object registers itself as
// live and device handler here; the room and signal handlers follow only when the client sets the
// matching callback.
CVKLiveQb::CVKLiveQb(VKLIVE_COMMON::CVKLive* live) : m_pLive(live) {
    m_switchGuard->self = this;
    liveApi().setLiveHandler(this);
    liveApi().setDeviceHandler(this);
    liveApi().setAdaptMode(kEngineAdaptMode);
}

CVKLiveQb::~CVKLiveQb() {
    // The roll-back task uses both engines through this object, so it has to end while all members
    // are still in place.
    m_rollBacks.Stop();  // a failed init's stop, still running, ends first
    // A merge change of the core road that runs on the room engine's worker ends first; later ones do nothing.
    m_switchGuard->Close();
    // The worker is stopped before the handlers are taken off below.
    stopJoinWorker(true);
    // The room engine outlives this object: it must not report to it any more.
    liveApi().setLiveHandler(nullptr);
    liveApi().setDeviceHandler(nullptr);
    // The room and signal handlers are cleared only if this object registered them, in
    // SetLiveRoomEventCallback and SetIMCallback.
    if (m_bRoomHandlerGiven.load()) liveApi().setRoomHandler(nullptr);
    if (m_bSignalHandlerGiven.load()) door().setSignalCallback(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// The routing rule

bool CVKLiveQb::vendorSelected() const { return m_pLive->isMergeSelected(); }

// True while the counter is above zero, in which case the operation `op` is named in the log.
// entryRoom sets the counter back to 0.
bool CVKLiveQb::joinLivePending(const char* op) const {
    const int pending = m_bRequestingLianmainew.load();
    if (pending <= 0) return false;
    ONAIR_LOGI("%s m_bRequestingLianmainew:%d", op, pending);
    return true;
}

// liveApi(), door() and roomSwitch() give the same m_pLive as three different interfaces, so a
// call through one acts on the same engine as a call through the others.
VKLIVE::IVKLive& CVKLiveQb::liveApi() const { return *m_pLive; }

VKLIVE_COMMON::IAdaptQb& CVKLiveQb::door() const { return *m_pLive; }

VKLIVE_COMMON::IEnterRoomSwitch& CVKLiveQb::roomSwitch() const { return *m_pLive; }

// Only the pointer is read under m_lock. The caller uses it after the lock is released, so a
// client callback can call back into this object without blocking on m_lock.
ILiveRoomEvent* CVKLiveQb::roomEventSink() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pLiveRoomEvent;
}

std::string CVKLiveQb::mediaFile() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sMediaFile;
}

void CVKLiveQb::setMediaFile(std::string file) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sMediaFile = std::move(file);
}

// ---------------------------------------------------------------------------------------------------------------
// Settings (0-8, 11)

void CVKLiveQb::SetEnvMode(int env) {
    ONAIR_LOGI("SetEnvMode env=%d", env);
    liveApi().setEnvMode(env);
    VelkanLiveSDKImpl::SetEnvMode(env);
}

void CVKLiveQb::SetLogPath(const char* path) {
    ONAIR_LOGI("SetLogPath path='%s'", Safe(path));
    liveApi().setLogPath(path);
    VelkanLiveSDKImpl::SetLogPath(path);
}

const char* CVKLiveQb::GetLogPath() {
    if (vendorSelected()) return liveApi().getLogPath();
    return VelkanLiveSDKImpl::GetLogPath();
}

int CVKLiveQb::SetLogLevel(int level) {
    ONAIR_LOGI("SetLogLevel level=%d", level);
    liveApi().setLogLevel(level);
    // The client sees the core engine's answer; the room engine's is not looked at.
    return VelkanLiveSDKImpl::SetLogLevel(level);
}

int CVKLiveQb::GetLogLevel() {
    if (vendorSelected()) return liveApi().getLogLevel();
    return VelkanLiveSDKImpl::GetLogLevel();
}

void CVKLiveQb::SetIMCallback(TVelkanExIMCallback* callback) {
    ONAIR_LOGI("SetIMCallback callback=%p", static_cast<void*>(callback));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pIMCallback = callback;
    }
    // Set before the registration, so that the destructor knows it has to take the signal handler
    // off again.
    m_bSignalHandlerGiven.store(true);
    door().setSignalCallback(this);
    VelkanLiveSDKImpl::SetIMCallback(callback);
}

void CVKLiveQb::SetDisConnectCallBack(SdkCompletion callback) {
    ONAIR_LOGI("SetDisConnectCallBack callback=%s", callback ? "ok" : "NULL");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copied here first, because the parameter is moved into the core engine below.
        // onDisconnect uses this copy for the room engine's report.
        m_fnDisconnect = callback;
    }
    VelkanLiveSDKImpl::SetDisConnectCallBack(std::move(callback));
}

void CVKLiveQb::SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback) {
    ONAIR_LOGI("SetForceOfflineCallback callback=%p", static_cast<void*>(callback));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pForceOfflineCallback = callback;
    }
    // The core engine gets the callback directly; the copy kept above serves onForceOffline, the
    // room engine's way to the same client callback.
    VelkanLiveSDKImpl::SetForceOfflineCallback(callback);
}

const char* CVKLiveQb::getVersion() {
    if (vendorSelected()) return liveApi().getVersion();
    return VelkanLiveSDKImpl::getVersion();
}

// ---------------------------------------------------------------------------------------------------------------
// Initialisation and uninitialisation of both engines (9, 10)

struct CVKLiveQb::EngineJoin {
    // Guards `finished` and `waiting`. Where m_lock is needed too, it is taken first, as in
    // initSdk and unInitSdk.
    std::mutex mutex;
    // Goes from false to true once, in the step that also empties `waiting`, so a completion is
    // either on the list before that or refused by AddWaiter.
    bool finished = false;
    std::vector<SdkCompletion> waiting;  // the client completions the joined result goes to
    // Owned by the join, so the join must live until both results are in. The engine callbacks
    // that capture the join see to that.
    std::unique_ptr<VKLIVE_COMMON::WhenAllTask> task;
    VKLIVE_COMMON::WhenAllTask::ReportFunc report;
};

// Builds a join that waits for two results, one per engine, and then calls the client completions
// with the joined code. `done` is the first of these; AddWaiter can add more until the join has
// finished.
std::shared_ptr<CVKLiveQb::EngineJoin> CVKLiveQb::MakeJoin(bool uninit, SdkCompletion done) {
    auto join = std::make_shared<EngineJoin>();
    join->waiting.push_back(std::move(done));
    // The join owns the task and the task owns this function, so a shared pointer here would form
    // a cycle and the join would never be freed.
    std::weak_ptr<EngineJoin> weak = join;
    auto finished = [weak, uninit](int code, const std::string& text) {
        if (uninit) {
            ONAIR_LOGI("CVKLiveQb::unInitSdk. ec:%d(%s)", code, text.c_str());
        } else {
            ONAIR_LOGI("CVKLiveQb::initSdk. ec:%d(%s)", code, text.c_str());
        }
        std::vector<SdkCompletion> waiting;
        if (std::shared_ptr<EngineJoin> owner = weak.lock()) {
            std::lock_guard<std::mutex> lock(owner->mutex);
            owner->finished = true;
            // The list is taken out under the lock and called after it is released. A client that
            // starts a new init from its completion goes through Waiting(), which locks this same
            // mutex and now finds the join finished.
            waiting.swap(owner->waiting);
        }
        // Success gets one fixed text whatever the engines said. A failure such as -1001 keeps the
        // text that came with it.
        const std::string shown = code == 0 ? kJoinSucceeded : text;
        for (const SdkCompletion& client : waiting) {
            // An empty completion is allowed, for a client that does not want the result.
            if (client) client(code, shown.c_str());
        }
    };
    // Held by its join and waited for by nobody: the results come in from any thread.
    join->task = std::make_unique<VKLIVE_COMMON::WhenAllTask>(std::move(finished), true, 2, false);
    join->report = join->task->taskDoneFunc();
    return join;
}

// A null join, as before the first init, counts as not waiting, so that init is let through.
bool CVKLiveQb::Waiting(const std::shared_ptr<EngineJoin>& join) {
    if (!join) return false;
    std::lock_guard<std::mutex> lock(join->mutex);
    return !join->finished;
}

bool CVKLiveQb::AddWaiter(const std::shared_ptr<EngineJoin>& join, SdkCompletion done) {
    if (!join) return false;
    std::lock_guard<std::mutex> lock(join->mutex);
    // Test and insertion happen under one lock. Otherwise the join could finish between them, and
    // the added completion would never be called.
    if (join->finished) return false;
    join->waiting.push_back(std::move(done));
    return true;
}

// A null join is ignored, which covers a report from the room engine that comes before an init or
// uninit was asked for. A null text becomes an empty one.
void CVKLiveQb::Report(const std::shared_ptr<EngineJoin>& join, int code, const char* text) {
    if (join) join->report(code, Safe(text));
}

// Starts both engines and answers through `done` when both have reported: the core engine through
// the callback given to it, the room engine through onInit. The return value is 0 on every path,
// so it tells nothing about the outcome.
int CVKLiveQb::initSdk(const char* appId, const char* userId, const char* token, const char* account,
                       SdkCompletion done) {
    std::shared_ptr<EngineJoin> join;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Test and replacement of m_pInitTask are done under one m_lock, so of two simultaneous
        // calls only one starts the engines. The refused one leaves m_sUserId unchanged.
        if (Waiting(m_pInitTask)) {
            join = nullptr;
        } else {
            m_sUserId = Safe(userId);
            // A failed init leaves neither engine half started: both are stopped before the client hears of it, so
            // a later init starts from the beginning. A repeated init of a started object changes nothing.
            m_pInitTask = MakeJoin(false, [this, done](int code, const char* text) {
                if (code == 0 || code == SdkCode::kRepeatInit) {
                    if (done) done(code, text);
                    return;
                }
                rollBackInit(code, Safe(text), done);
            });
            // The local copy ties the core engine's callback to this very join. onInit reads
            // m_pInitTask instead, so the member must be set before initEx is called.
            join = m_pInitTask;
        }
    }
    if (!join) {
        // An init of both engines is still under way: answered as the core engine answers an init in progress.
        ONAIR_LOGE("CVKLiveQb::initSdk while an init is under way: %s", SdkCode::kTextInitEnvParam);
        if (done) done(SdkCode::kInitEnvParam, SdkCode::kTextInitEnvParam);
        return 0;
    }
    // Captures the join by value, which keeps it alive until the core engine has answered.
    VelkanLiveSDKImpl::initSdk(appId, userId, token, account,
                               [join](int code, const char* text) { Report(join, code, text); });

    VKLIVE::EngineInitParam param;
    const std::string app = Safe(appId);
    const std::string user = Safe(userId);
    // An id that exactly fills the array is refused too, so at least one byte always remains after
    // the copied characters.
    if (app.size() >= sizeof param.aId || user.size() >= sizeof param.uId) {
        // A longer id would be cut: the room engine is not asked, and its half fails as it fails an invalid record.
        char text[64];
        std::snprintf(text, sizeof text, "init param(%p) is invalid.", static_cast<const void*>(&param));
        ONAIR_LOGE("%s app id %zu, user id %zu characters", text, app.size(), user.size());
        // The core engine has already been asked, so the join still needs a second result. Without
        // this report it would stay unfinished, and later inits would be refused as under way.
        Report(join, kInitParamInvalid, text);
        return 0;
    }
    std::memcpy(param.aId, app.data(), app.size());
    std::memcpy(param.uId, user.data(), user.size());
    // Points into the caller's text, or to an empty one for null. Neither the token nor the
    // record, which is a local, is kept alive here beyond the initEx call.
    param.token = Safe(token);
    param.tokenLength = static_cast<int>(std::strlen(param.token));
    door().initEx(&param);
    return 0;
}

void CVKLiveQb::rollBackInit(int code, std::string text, SdkCompletion done) {
    // The join finishes on whichever engine thread answered last (an IM or vendor thread): the engines are stopped
    // on a library thread instead, as a client's uninit stops them.
    auto rollBack = [this, code, text = std::move(text), done] {
        ONAIR_LOGI("CVKLiveQb::initSdk failed (ec:%d): both engines stopped", code);
        door().uninitEx();
        VelkanLiveSDKImpl::unInitSdk(nullptr);
        if (done) done(code, text.c_str());
    };
    // Passed without being moved, so the function is still usable if Start refuses it. The
    // roll-back then runs on the current thread, and the client still gets its answer.
    if (!m_rollBacks.Start(rollBack)) rollBack();
}

// Asks both engines to stop and answers through `done` once both have reported. The return value
// is always 0.
int CVKLiveQb::unInitSdk(SdkCompletion done) {
    ONAIR_LOGI("unInitSdk");
    std::shared_ptr<EngineJoin> join;
    {
        // `done` is copied here, not moved, because the next line still needs it when there is no
        // running uninit to join.
        std::lock_guard<std::mutex> lock(m_lock);
        // A second uninit while both engines are still stopping gets that uninit's result.
        if (AddWaiter(m_pUninitTask, done)) return 0;
        // Stored before uninitEx is called, since onUnInit looks the join up in this member.
        m_pUninitTask = MakeJoin(true, std::move(done));
        join = m_pUninitTask;
    }
    door().uninitEx();
    VelkanLiveSDKImpl::unInitSdk([join](int code, const char* text) { Report(join, code, text); });
    return 0;
}

// The room engine's half of the init result. The join is copied under m_lock and reported to
// outside it, because the last report can run client completions, and those may call methods that
// take m_lock.
void CVKLiveQb::onInit(int code, const char* text) {
    std::shared_ptr<EngineJoin> join;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        join = m_pInitTask;
    }
    Report(join, code, text);
}

// The room engine's half of the uninit result. Before the first unInitSdk there is no join, and
// Report then does nothing; that is the case when the roll-back of a failed first init stops the
// engine.
void CVKLiveQb::onUnInit(int code, const char* text) {
    std::shared_ptr<EngineJoin> join;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        join = m_pUninitTask;
    }
    Report(join, code, text);
}

// ---------------------------------------------------------------------------------------------------------------
// VKLiveHandler's other reports

void CVKLiveQb::onDisconnect() {
    // A copy is called rather than the member, so the client may set another completion from
    // inside this one.
    SdkCompletion disconnect;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        disconnect = m_fnDisconnect;
    }
    if (disconnect) disconnect(kDisconnectCode, kDisconnectText);
}

void CVKLiveQb::onForceOffline() {
    TVelkanIMForceOfflineCallBack* callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The pointer is read under the lock and called outside it. The object stays the client's,
        // which must keep it valid while it is set.
        callback = m_pForceOfflineCallback;
    }
    if (callback != nullptr) callback->OnForceOffline();
}

// ---------------------------------------------------------------------------------------------------------------
// Rooms (56, 57)

int CVKLiveQb::entryRoom(const char* roomId, int type, int flag, int needRecord, const char* /*userId*/,
                         const char* /*phone*/, const char* /*companyId*/, const char* /*companyName*/,
                         const char* /*liveSubject*/, SdkCompletion done) {
    const std::string room = Safe(roomId);
    ONAIR_LOGI("entryRoom rId:'%s' type:%d flag:%d needRecord:%d", room.c_str(), type, flag, needRecord);
    VKLIVE_COMMON::EnterRoomRequest request;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fnEnterRoom = done;
        m_sRoomId = room;
        request.userId = m_sUserId;
    }
    // Both join-live marks are reset before the request goes out, so that nothing left from an
    // earlier room holds back operations in this one.
    m_bJoinLive.store(false);
    m_bRequestingLianmainew.store(0);
    // Only the request gets the engine's numbering. The completion below captures the client's own
    // `type` and passes it on as the role.
    request.type = type == kAnchorRole ? kEngineAnchor : kEngineViewer;
    request.flag = flag;
    request.needRecord = needRecord;
    request.liveId = room;
    roomSwitch().enterRoom(request, [this, type, room, done](int code, const VKLIVE_INTER::HttpEnterRoomResult& reply) {
        onEngineEntry(code, reply, type, room, done);
    });
    return 0;
}

// Second half of entryRoom, run with the room engine's answer. An error ends the entry; otherwise
// the road is read now, after the answer.
void CVKLiveQb::onEngineEntry(int code, const VKLIVE_INTER::HttpEnterRoomResult& reply, int role,
                              const std::string& roomId, const SdkCompletion& done) {
    if (code != 0) {
        ONAIR_LOGE("entryRoom rId:'%s' room engine ec:%d", roomId.c_str(), code);
        // The room engine's code is passed on unchanged, and the core engine is not asked at all.
        if (done) done(code, kEnterFailed);
        return;
    }
    if (vendorSelected()) {
        ONAIR_LOGI("entryRoom rId:'%s' on the media vendor", roomId.c_str());
        // The core engine stops reporting device changes and records the room without entering it.
        VelkanLiveSDKImpl::SetDeviceChangeCallback(nullptr, nullptr);
        // No completion is handed over, because the client is answered on the next line and would
        // otherwise hear of the entry twice.
        attachRoom(reply, role, roomId.c_str(), nullptr);
        if (done) done(0, kEnterSucceeded);
        // Streams already in the room are announced after the client's completion, so the client
        // knows it is in the room before the first stream shows up. An empty list is not
        // announced.
        if (!reply.pull.empty()) door().updateStream(kStreamsAdded, reply.pull);
        return;
    }
    ONAIR_LOGI("entryRoom rId:'%s' on the core engine", roomId.c_str());
    // Done before the core engine enters, so this object already receives messages when the entry
    // begins.
    becomeIMReceiver(reply.room.masterId);
    const KeptCallback<DeviceChangeCallback> deviceChange = kept(m_deviceChange);
    // Puts back the client's device-change callback, which an earlier entry on the vendor road may
    // have replaced with null.
    VelkanLiveSDKImpl::SetDeviceChangeCallback(deviceChange.callback, deviceChange.userData);
    // Here the core engine gets `done` and answers the client itself, unlike the vendor branch
    // above.
    entryRoomEx(reply, role, roomId.c_str(), done);
}

// Makes this object the receiver of IM messages, then installs the check with the anchor's id
// taken from the entry reply.
void CVKLiveQb::becomeIMReceiver(const std::string& anchor) {
    IMManager::setIMCallback(this);
    installAnchorCheck(anchor);
}

int CVKLiveQb::leaveRoom(const char* roomId, SdkCompletion done) {
    ONAIR_LOGI("leaveRoom rId:'%s'", Safe(roomId));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fnLeaveRoom = done;
    }
    // On the core road the core engine does the whole leave and calls `done` itself; the copy in
    // m_fnLeaveRoom serves only the vendor road below.
    if (!vendorSelected()) return VelkanLiveSDKImpl::leaveRoom(roomId, std::move(done));
    // Marks the leave as running until the room engine answers. The completion below clears the
    // mark whatever the code is.
    sdkState.set(LEAVINGLIVE_USERSTATE);
    roomSwitch().leaveRoom([this](int code, const std::string& text) {
        // The room engine left the room: the core engine's record of it goes too.
        resetRoomState();
        sdkState.clear(LEAVINGLIVE_USERSTATE);
        SdkCompletion leave;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Read when the answer arrives and copied under m_lock, so the client's completion
            // runs without the lock, after the room state is reset and the mark cleared.
            leave = m_fnLeaveRoom;
        }
        if (leave) leave(code, text.c_str());
    });
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Operations with an answer of their own on the vendor road

void CVKLiveQb::SetLiveRoomEventCallback(ILiveRoomEvent* callback) {
    ONAIR_LOGI("SetLiveRoomEventCallback callback=%p", static_cast<void*>(callback));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pLiveRoomEvent = callback;
    }
    // Set even for a null callback, because it is this object that is registered with the room
    // engine, not the client's callback.
    m_bRoomHandlerGiven.store(true);
    liveApi().setRoomHandler(this);
    VelkanLiveSDKImpl::SetLiveRoomEventCallback(callback);
}

// On the vendor road the core engine is not asked and the answer is null, so the client must be
// ready for null. The other local, remote and output info getters below work the same way.
const LocalVideoInfo* CVKLiveQb::GetLocalVideoInfo(const char* deviceId) {
    if (vendorSelected()) return nullptr;
    return VelkanLiveSDKImpl::GetLocalVideoInfo(deviceId);
}

const LocalAudioInfo* CVKLiveQb::GetLocalAudioInfo(const char* deviceId) {
    if (vendorSelected()) return nullptr;
    return VelkanLiveSDKImpl::GetLocalAudioInfo(deviceId);
}

const RemoteVideoInfo* CVKLiveQb::GetRemoteVideoInfo(const char* streamId) {
    if (vendorSelected()) return nullptr;
    return VelkanLiveSDKImpl::GetRemoteVideoInfo(streamId);
}

const RemoteAudioInfo* CVKLiveQb::GetRemoteAudioInfo(const char* streamId) {
    if (vendorSelected()) return nullptr;
    return VelkanLiveSDKImpl::GetRemoteAudioInfo(streamId);
}

const LocalVideoInfo* CVKLiveQb::GetVideoOutPutInfo(const char* deviceId) {
    if (vendorSelected()) return nullptr;
    return VelkanLiveSDKImpl::GetVideoOutPutInfo(deviceId);
}

const LocalAudioInfo* CVKLiveQb::GetAudioOutPutInfo(const char* deviceId) {
    if (vendorSelected()) return nullptr;
    return VelkanLiveSDKImpl::GetAudioOutPutInfo(deviceId);
}

// The vendor road answers 0 here, as do the figures that follow, so a 0 does not by itself mean a
// measured zero.
int CVKLiveQb::GetVideoEncodeMS(const char* streamId) {
    if (vendorSelected()) return 0;
    return VelkanLiveSDKImpl::GetVideoEncodeMS(streamId);
}

int CVKLiveQb::GetAudioEncodeMS(const char* streamId) {
    if (vendorSelected()) return 0;
    return VelkanLiveSDKImpl::GetAudioEncodeMS(streamId);
}

int CVKLiveQb::GetPushStreamStat(const char* streamId) {
    if (vendorSelected()) return 0;
    return VelkanLiveSDKImpl::GetPushStreamStat(streamId);
}

double CVKLiveQb::GetDroppedFramesPercent(const char* streamId) {
    if (vendorSelected()) return 0.0;
    return VelkanLiveSDKImpl::GetDroppedFramesPercent(streamId);
}

void CVKLiveQb::EnableStreamRecord(const char* streamId, bool enable) {
    ONAIR_LOGI("EnableStreamRecord streamId='%s' enable=%d", Safe(streamId), enable ? 1 : 0);
    // On the vendor road the request ends here, after being logged.
    if (vendorSelected()) return;
    VelkanLiveSDKImpl::EnableStreamRecord(streamId, enable);
}

bool CVKLiveQb::SetPlayVideoStatusCallback(const char* streamId, PlayVideoStatusCallback /*callback*/,
                                           void* /*userData*/) {
    ONAIR_LOGI("SetPlayVideoStatusCallback streamId='%s'", Safe(streamId));
    return true;
}

void CVKLiveQb::Reserved107(int /*value*/) {}

void CVKLiveQb::SetConnCallback(TIMConnCallBack* callback) {
    ONAIR_LOGI("SetConnCallback callback=%p", static_cast<void*>(callback));
    VelkanLiveSDKImpl::SetConnCallback(callback);
}

void CVKLiveQb::Reserved109(int /*value*/) {}

int CVKLiveQb::Release() {
    ONAIR_LOGI("CVKLiveQb::Release()");
    return VelkanLiveSDKImpl::Release();
}

void CVKLiveQb::SetBizType(int type) {
    ONAIR_LOGI("SetBizType type=%d", type);
    // Given to both engines regardless of the road.
    door().setBizType(type);
    VelkanLiveSDKImpl::SetBizType(type);
}

int CVKLiveQb::SetConfigValue(int value) {
    ONAIR_LOGI("SetConfigValue value=%d", value);
    // On the vendor road the value is handed straight back and the core engine is not changed.
    if (vendorSelected()) return value;
    return VelkanLiveSDKImpl::SetConfigValue(value);
}

void CVKLiveQb::SetLiveQuestionCallback(ILiveQuestionEvent* callback, void* userData) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Callback and user data are written under one lock, so a reader that takes m_lock gets a
        // pair that belongs together. The core engine gets the same pair.
        m_questionCallback = callback;
        m_questionUserData = userData;
    }
    VelkanLiveSDKImpl::SetLiveQuestionCallback(callback, userData);
}

void CVKLiveQb::UpLoadSDKLogs() {
    ONAIR_LOGI("UpLoadSDKLogs");
    VelkanLiveSDKImpl::UpLoadSDKLogs();
}

// ---------------------------------------------------------------------------------------------------------------
// The object's own room events (133-139)

void CVKLiveQb::onCompleteJoinLive(int result) {
    ONAIR_LOGI("--LM---onCompleteJoinLive rId:%s uId:%s result:%d", roomId().c_str(), userId().c_str(), result);
    if (ILiveRoomEvent* sink = vendorSink()) sink->OnCompleteJoinLive(result);
}

void CVKLiveQb::onChangeRoleJoinLive(int result) {
    ONAIR_LOGI("--LM---onChangeRoleJoinLive rId:%s uId:%s result:%d", roomId().c_str(), userId().c_str(), result);
    if (ILiveRoomEvent* sink = vendorSink()) sink->OnChangeRoleJoinLive(result);
}

void CVKLiveQb::onRoomEvent5(int a, int b) {
    if (ILiveRoomEvent* sink = vendorSink()) sink->OnReserved5(a, b);
}

void CVKLiveQb::onRoomEvent6(int a, int b) {
    if (ILiveRoomEvent* sink = vendorSink()) sink->OnReserved6(a, b);
}

void CVKLiveQb::onJoinLiveRequest(const char* fromUserId, const char* roomId) {
    // The parameter hides the method of the same name, so the object's own room id has to be read
    // through this->. The two ids are logged separately.
    ONAIR_LOGI("--LM---onJoinLiveRequest rId:%s uId:%s from:%s room:%s", this->roomId().c_str(), userId().c_str(),
               Safe(fromUserId), Safe(roomId));
    // The client receives the original pointers, null included; Safe() is applied for the log
    // only.
    if (ILiveRoomEvent* sink = vendorSink()) sink->OnJoinLiveRequest(fromUserId, roomId);
}

void CVKLiveQb::onJoinLiveRespond(int result, const char* fromUserId) {
    ONAIR_LOGI("--LM---onJoinLiveRespond rId:%s uId:%s result:%d from:%s", roomId().c_str(), userId().c_str(), result,
               Safe(fromUserId));
    if (ILiveRoomEvent* sink = vendorSink()) sink->OnJoinLiveRespond(result, fromUserId);
}

void CVKLiveQb::onRound(int value) {
    if (ILiveRoomEvent* sink = vendorSink()) sink->OnRound(value);
}

// Null has two causes, the core road or no client callback set, and the callers treat both as
// nobody to tell.
ILiveRoomEvent* CVKLiveQb::vendorSink() const {
    if (!vendorSelected()) return nullptr;
    return roomEventSink();
}

// Returns a copy, so the text stays valid while another thread enters a room and replaces the
// member. A c_str() of the result lives only until the end of the calling statement.
std::string CVKLiveQb::roomId() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sRoomId;
}

std::string CVKLiveQb::userId() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sUserId;
}

// ---------------------------------------------------------------------------------------------------------------
// RoomEventHandler: room entry and leave reach nobody

void CVKLiveQb::onEnterRoom(int /*code*/, const char* /*text*/) {}

void CVKLiveQb::onLeaveRoom(int /*code*/, const char* /*text*/) {}

void CVKLiveQb::onSEI(VKLIVE::SeiMessage* message) {
    // An empty message is dropped, so deliverLiveMessage gets a real pointer and a length of at
    // least 1.
    if (message == nullptr || message->data == nullptr || message->size <= 0) return;
    // The size goes along because SEI data is bytes and may contain zeros. When the message comes
    // from CPlay::onSei, its buffer lives only for this call. A missing stream id is passed as an
    // empty text.
    deliverLiveMessage(message->streamId != nullptr ? message->streamId : "",
                       reinterpret_cast<const char*>(message->data), message->size);
}

// Gives the client's pointer as it is now, possibly null; ownership stays with the client.
TVelkanExIMCallback* CVKLiveQb::imCallback() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pIMCallback;
}

// ---------------------------------------------------------------------------------------------------------------
// Operations that run the core engine's operation on both roads

int CVKLiveQb::getSdkState() { return VelkanLiveSDKImpl::getSdkState(); }

bool CVKLiveQb::LoopbackMic(const char* micId, bool loop) { return VelkanLiveSDKImpl::LoopbackMic(micId, loop); }

int CVKLiveQb::Reserved41(int a, int b, int c, int d) { return VelkanLiveSDKImpl::Reserved41(a, b, c, d); }

int CVKLiveQb::Reserved42() { return VelkanLiveSDKImpl::Reserved42(); }

void CVKLiveQb::Reserved43(int a, int b) { VelkanLiveSDKImpl::Reserved43(a, b); }

bool CVKLiveQb::OpenVideoDeviceTest(const char* deviceName, WindowHandle window) {
    return VelkanLiveSDKImpl::OpenVideoDeviceTest(deviceName, window);
}

bool CVKLiveQb::CloseVideoDeviceTest() { return VelkanLiveSDKImpl::CloseVideoDeviceTest(); }

bool CVKLiveQb::OpenAudioDeviceTest(const char* deviceName) {
    return VelkanLiveSDKImpl::OpenAudioDeviceTest(deviceName);
}

bool CVKLiveQb::CloseAudioDeviceTest() { return VelkanLiveSDKImpl::CloseAudioDeviceTest(); }

bool CVKLiveQb::Reserved62(int value) { return VelkanLiveSDKImpl::Reserved62(value); }

bool CVKLiveQb::Reserved63() { return VelkanLiveSDKImpl::Reserved63(); }

// Both pointers are opaque here and go to the core engine unchanged, as they do in stopDeviceTest.
int CVKLiveQb::startDeviceTest(void* callback, void* userData) {
    return VelkanLiveSDKImpl::startDeviceTest(callback, userData);
}

int CVKLiveQb::stopDeviceTest(void* callback, void* userData) {
    return VelkanLiveSDKImpl::stopDeviceTest(callback, userData);
}

int CVKLiveQb::setRcInfo(int value) { return VelkanLiveSDKImpl::setRcInfo(value); }

bool CVKLiveQb::SetPullStreamRender(const char* streamId, WindowHandle window) {
    return VelkanLiveSDKImpl::SetPullStreamRender(streamId, window);
}

void CVKLiveQb::SetIMSDK(const char* szImToken, const char* szBizNo, const char* szAccountType, const char* szImAppId) {
    VelkanLiveSDKImpl::SetIMSDK(szImToken, szBizNo, szAccountType, szImAppId);
}

// The core engine creates the player on both roads, so DestroyMediaPlayer hands it back to that
// same engine without asking which road is selected.
IVKLivePlayer* CVKLiveQb::CreateMediaPlayer() { return VelkanLiveSDKImpl::CreateMediaPlayer(); }

void CVKLiveQb::DestroyMediaPlayer(IVKLivePlayer* player) { VelkanLiveSDKImpl::DestroyMediaPlayer(player); }

// `grade` is an output pointer handed on unchecked, so whether it may be null is up to the core
// engine.
double CVKLiveQb::GetPingLatency(int* grade) { return VelkanLiveSDKImpl::GetPingLatency(grade); }

bool CVKLiveQb::GetFileUploadToken(UploadTokenCallback callback, void* userData) {
    return VelkanLiveSDKImpl::GetFileUploadToken(callback, userData);
}

}  // namespace NS_VelkanliveSdk
