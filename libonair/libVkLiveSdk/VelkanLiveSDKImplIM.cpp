// The core-library engine as the IM manager's receiver: login, logout, group and kick results move the user state and
// finish the pending init, entry and exit; messages reach the client; live system messages keep the stream table and
// raise room events; the anchor's join-live agreement logs the guest into the core library's room. Also the IM sends,
// setRcInfo and SetJoinLiveInfo.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/IMManager.h"
#include "libim/IMRoomCommand.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Status events.
#define TXT_STATUS_MSG "sdk:Im status msg status:%d msg:'%s'"
#define TXT_STATUS_LOGIN "sdk:Im status login initCb=%s fps='%s' msg='%s'"
#define TXT_AV_INIT_SUCCESS "core sdk av init success."
#define TXT_AV_INIT_FAIL "core sdk av init fail."
#define TXT_AV_INIT_FAIL_STATE "sdk:Im login. av init failed NOTLOGIN|NOTENTERLIVE = sdkstate:0x%X"
#define TXT_STATUS_LOGOUT "sdk:Im status logout, NOTLOGIN|NOTENTERLIVE = sdkstate:0x%X ei:'%s'"
#define TXT_STATUS_ENTER "sdk:Im status enter room. sdkstate:0x%X ei:'%s'"
#define TXT_STATUS_EXIT "sdk:Im status exit room. sdkstate:0x%X ei:'%s'"
#define TXT_STATUS_SEND "sdk:Im status send msg. sdkstate:0x%X ei:'%s'"
#define TXT_STATUS_KICK "sdk:Im status kickoff, sdkstate:0x%X ei:'%s'"
#define TXT_STATUS_IM_ERROR "onStatus IM_ERROR msg=%s"
#define TXT_STATUS_CONNECTION "sdk:Im connection %s, sdkstate:0x%X ei:'%s'"
#define TXT_STATUS_DEFAULT "sdk:Im status default. sdkstate:0x%X ei:'%s'"
#define TXT_ENTER_STREAMS "enter room has '%d' stream and will update. eventCb:0x%X"
#define TXT_STREAM_ADD "cb ui stream updated (add). idx:%d/%d T:%X '%s'/%d/'%s'"
// Error events.
#define TXT_ERROR_MSG "sdk:Im error msg status:%d msg:'%s'"
#define TXT_ERROR_LOGIN "sdk:Im error login. sdkstate:0x%X ei:'%s'"
#define TXT_LARGE_AV_INIT "core sdk Manager::Instance()->Init  success."
#define TXT_ERROR_LOGIN_STATE "sdk:Im error login. NOTLOGIN|NOTENTERLIVE = sdkstate:0x%X"
#define TXT_ERROR_LOGOUT "sdk:Im error logout. sdkstate old:0x%X  new:0x%X(NOTLOGIN|NOTENTERLIVE) ei:'%s'"
#define TXT_ERROR_ENTER "sdk:Im error enter room. sdkstate 0x%X ei:'%s'"
#define TXT_ERROR_EXIT "sdk:Im error exit room. sdkstate 0x%X ei:'%s'"
#define TXT_ERROR_SEND "sdk:Im error send msg. sdkstate 0x%X ei:'%s'"
#define TXT_ERROR_KICK "sdk:Im error kickoff. ei:'%s'"
#define TXT_ERROR_COMMON "sdk:Im error msg:'%s'"
#define TXT_ERROR_DEFAULT "sdk:Im error default. sdkstate 0x%X ei:'%s'"
// Messages.
#define TXT_TEXT_MSG "sdk:Im text msg sender:'%s'/'%s' msg:'%s'"
#define TXT_CUSTOM_MSG "sdk:Im custom msg sender:'%s'/'%s' data:'%s'/'%s' "
#define TXT_GROUP_REPORT "IM:onGroupReportMessage. eventType:%d:roomID:'%s'"
// Live system messages.
#define TXT_SYS_MSG "sdk:ImSysMsg u:'%s'(%s) cmd=%d ver:%d"
#define TXT_START_PUSH "sys msg[startPush]. st:%u sId:%d/'%s' pId:'%s'/'%s' if(self:%d (push:%d WillPush:%d) mix:%d)"
#define TXT_START_PUSH_UNNAMED "sys msg[startPush] from '%s' names no stream ('%s') or anchor ('%s'): refused"
#define TXT_SECOND_ANCHOR_WARN "####7####recv second anchor's  startpush cmd "
#define TXT_SECOND_ANCHOR_INFO "*******7*******recv anchor's  startpush cmd"
#define TXT_STREAM_ADD_ONE "cb ui stream updated (add). idx:0/1 T:%X '%s'/%d/'%s'"
#define TXT_STREAM_DEL "cb ui stream updated (del). idx:0/1 T:%X '%s'/%d/'%s',pushBreak->action = %d"
#define TXT_PLAY_STOP "sdk:Im playStop[107] ignored: the command names no stream"
#define TXT_JOIN_REQUEST "cb ui request join live. rId:'%s' aId:'%s' uId:'%s'"
#define TXT_JOIN_RESULT "join live result. ret:"
#define TXT_JOIN_PUSHER " pusher:("
#define TXT_JOIN_YES "'Yes'"
#define TXT_JOIN_NOT "'Not' --> "
#define TXT_JOIN_WAIT " wait for 'Respond join live[108]'"
#define TXT_STREAM_BREAK "sdk:Im streamBreak cb ui stream updated (del). idx:0/1 T:%X '%s'/%d/'%s'"
#define TXT_BREAK_DISCONNECT "SCMD_PUSH_STREAM_BREAK disconnect"
#define TXT_STREAM_DISCONNECTED "stream disconnected"
#define TXT_STREAM_RESUME "sdk:Im streamResume cb ui stream updated (add). idx:0/1 T:%X '%s'/%d/'%s'"
#define TXT_PUSH_STOP "sdk:Im pushStop. roomCB:0x%p"
#define TXT_RESPOND_JOIN "sdk:Im onRespondJoinLive[108] rId:'%s', sender:'%s'/%d"
#define TXT_ROUND "sdk:Im Round. roomCB:0x%p"
#define TXT_STOP_PULL_ALL "sdk:Im stopPullAll stream and will update."
#define TXT_STOP_PULL_ALL_DEL "sdk:Im stopPullAll cb ui stream updated (del). idx:%d/%d '%s'"
// Join-live agreement flow.
#define TXT_APPLY "*******2*******sdk:applyPushStream"
#define TXT_APPLY_RET "*******3*******sdk:applyPushStream ret"
#define TXT_APPLY_INFO "sdk:Im onRespondJoinLive[108] req stream info ec:%d(%s)"
#define TXT_APPLY_FAILED "sdk:Im onRespondJoinLive[108] no push stream (ec:%d, streams:%d) and no mic-link stream"
#define TXT_HAS_STREAM "sdk:Im onRespondJoinLive[108] has req stream info AVCore login room. rId:'%s' sId:%u/'%s'"
#define TXT_CORE_LOGIN "*******4*******sdk:AVCORE::LoginRoom"
#define TXT_CORE_LOGIN_RET "sdk:Im onRespondJoinLive[108] AVCore login room:'%s'/%d"
#define TXT_HAS_LOGIN "sdk:Im onRespondJoinLive[108]. AVCore has login room rId:%d/'%s'"
#define TXT_AGREE "cb ui anchor respone(agree) join live. LM(%d/%d) --> (%d/%d)"
#define TXT_ON_LOGIN "AVC.handle room:%u login. ec:%d joining:%d roomCB:0x%p"
#define TXT_ON_LOGIN_RET "*******5*******sdk:AVCORE::LoginRoom ret"
// Sends and setters.
#define TXT_SET_LM_IP "set lm ip:'%s'"

#define TXT_SUCCESS "success"
#define TXT_AV_INIT_FAILED "av init failed"
#define TXT_LOGIN_FAIL "onError login fail"
#define TXT_ENTER_SUCC "enter live room succ"
#define TXT_ENTER_FAIL "onError enter live room fail"
#define TXT_LEAVE_SUCC "leave live room succ"
#define TXT_LEAVE_FAIL "on error leave live room fail"

// Codes the client sees. 8002 and 7004 reach the init completion, 8014 the entry completion, 8102
// the leave completion and 8209 the push status callback; 8000, 8001 and -1 are return values of
// the send methods.
constexpr int kCodeAvInitFailed = 8002;
constexpr int kCodeLoginFail = 7004;
constexpr int kCodeEnterFail = 8014;
constexpr int kCodeLeaveFail = 8102;
constexpr int kCodeStreamDisconnected = 8209;
constexpr int kCodeNotInitialised = 8000;
constexpr int kCodeNotLoggedIn = 8001;
constexpr int kCodeBadArgument = -1;

// setRcInfo hands this one value straight back: it is neither stored nor passed to the core
// library.
constexpr int kRcNotForwarded = -208897;
constexpr size_t kMinJoinLiveServerLength = 7;
constexpr int kLargeLive = 1;
constexpr int kMixedStream = 7001;
constexpr int kActionSwitchLM = 4;
constexpr int kActionPause = 2;
constexpr int kStateBroken = 3;
constexpr int kStateResumed = 1002;
constexpr uint64_t kJoinLiveStreamKinds = 2;
constexpr int kCoreLoginMode = 2;
// Values of m_joinStep; 0 means that no join flow is under way. onJoinLiveStream reads the step
// when it picks the role for the core login: step 1 gives role 2, any other step gives role 3.
constexpr int kJoinStepAgreement = 1;
constexpr int kJoinStepRound = 2;
constexpr int kRoleAgreement = 2;
constexpr int kRoleOther = 3;

// Status and error event types.
enum ImEvent {
    // onStatus and onError share these numbers, so 2 means "entered" in one and "entry failed" in
    // the other. The two connection events are handled in onStatus only; in onError they would
    // fall to the default case.
    kLogin = 0,
    kLogout = 1,
    kEnterGroup = 2,
    kLeaveGroup = 3,
    kSend = 4,
    kKick = 5,
    kImError = 6,
    kConnectionLost = 7,
    kConnected = 8
};

// Passing null for a %s placeholder is undefined behaviour, so texts that may be null go through
// here before they are logged.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// Copies a zero-terminated text of at most `size` - 1 bytes into `dest`, always terminated.
void CopyBounded(char* dest, const char* src, size_t size) {
    // strnlen never looks past size - 1 bytes, so the source need not be terminated within that
    // span. With size 4, "hello" becomes "hel" plus the terminator. The size must be at least 1,
    // because 0 - 1 wraps to the largest size_t, and neither pointer may be null.
    const size_t length = strnlen(src, size - 1);
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

template <typename Record>
const Record* As(const IMLiveSysMsg* msg) {
    // The cast gives null both for a null message and for a record whose real type does not belong
    // to its command number. Callers must therefore test the result before they read a field.
    return dynamic_cast<const Record*>(msg);
}

}  // namespace

RoomStreamInfo VelkanLiveSDKImpl::ToRoomStream(const PushStreamInfo& info) {
    RoomStreamInfo room;
    info.fillStreamInfo(room);
    return room;
}

// Three failures end in the same false: no engine object, an Init that refuses, and an Init that
// throws. Catching everything here keeps an exception from escaping through the IM callback, and
// lets both login paths finish the pending init with an error code.
bool VelkanLiveSDKImpl::startLocalEngine() {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return false;
    const AV_PARMS params = avParams();
    try {
        return engine->Init(&params);
    } catch (...) {
        return false;
    }
}

void VelkanLiveSDKImpl::failInit(int code, const char* text) {
    // The completion comes last on purpose: when the client's callback runs, the state already
    // reads logged out and the core library is already down, so the client can react from inside
    // the callback.
    sdkState.assign(SdkUserState::kLoggedOut);
    ONAIR_LOGE(TXT_AV_INIT_FAIL_STATE, sdkState.get());
    // The core library started for this init: a later initSdk starts it afresh.
    VKL::AVCORE::UnInit();
    completeInit(code, text);
}

// ---- Status events.

void VelkanLiveSDKImpl::onStatus(int type, const char* text) {
    const char* ei = Text(text);
    ONAIR_LOGW(TXT_STATUS_MSG, type, ei);
    // The cases that change the user state do so before they call the client, so a client that
    // queries the SDK from its callback sees the new state.
    switch (type) {
        case kLogin: {
            ONAIR_LOGI(TXT_STATUS_LOGIN, m_listeners.has(ClientListeners::Slot::Init) ? "ok" : "null",
                       avParams().camera.fps.c_str(), ei);
            // An IM login alone does not complete the init. The local engine must start as well;
            // if it does not, the client gets 8002 although the IM login itself succeeded.
            if (!startLocalEngine()) {
                ONAIR_LOGE(TXT_AV_INIT_FAIL);
                failInit(kCodeAvInitFailed, TXT_AV_INIT_FAILED);
                return;
            }
            ONAIR_LOGI(TXT_AV_INIT_SUCCESS);
            m_initSdk.store(true);
            sdkState.clear(LOGINIMINPROCESS_USERSTATE);
            sdkState.set(HADLOGIN_USERSTATE);
            completeInit(0, TXT_SUCCESS);
            return;
        }
        case kLogout:
            sdkState.assign(SdkUserState::kLoggedOut);
            ONAIR_LOGI(TXT_STATUS_LOGOUT, sdkState.get(), ei);
            return;
        case kEnterGroup: {
            ONAIR_LOGI(TXT_STATUS_ENTER, sdkState.get(), ei);
            // Only an entry that is still in progress may complete. The next line clears the bit,
            // so a repeated or late confirmation stops here and the client is not told twice.
            if (!sdkState.has(ENTERINGLIVE_USERSTATE)) return;
            sdkState.clear(ENTERINGLIVE_USERSTATE);
            sdkState.set(HADENTERLIVE_USERSTATE);
            // In large live without entry mode the state still moves to "entered", but neither the
            // entry completion nor the stream report is made from here. onError treats the same
            // combination in the same way.
            if (m_downFlag.load() == kLargeLive && !m_entryMode.load()) return;
            SdkCompletion entered = m_listeners.peek(ClientListeners::Slot::EnterRoom);
            if (entered) entered(0, TXT_ENTER_SUCC);
            // The streams follow the entry completion, so the client knows that it is in the room
            // before it hears what is in it. Only a down flag of 0 leads to this report.
            if (m_downFlag.load() == 0) reportRoomStreams();
            return;
        }
        case kLeaveGroup: {
            ONAIR_LOGI(TXT_STATUS_EXIT, sdkState.get(), ei);
            // Unlike the entry case there is no guard: both bits are cleared whatever the state
            // was, so the user ends up outside the room even if no leave was in progress.
            sdkState.clear(LEAVINGLIVE_USERSTATE);
            sdkState.clear(HADENTERLIVE_USERSTATE);
            sdkState.set(NOTENTERLIVE_USERSTATE);
            SdkCompletion left = m_listeners.take(ClientListeners::Slot::LeaveRoom);
            if (left) left(0, TXT_LEAVE_SUCC);
            return;
        }
        case kSend:
            ONAIR_LOGI(TXT_STATUS_SEND, sdkState.get(), ei);
            return;
        case kKick: {
            ONAIR_LOGI(TXT_STATUS_KICK, sdkState.get(), ei);
            // A kick for a user who is already logged out is ignored. The state is assigned before
            // logout() is called, so a second kick that arrives meanwhile stops at this test.
            if (sdkState.has(NOTLOGIN_USERSTATE)) return;
            sdkState.assign(SdkUserState::kLoggedOut);
            IMManager::getInstance()->logout();
            // Raised before the client is told, so that calls the client makes from OnForceOffline
            // already find it set.
            m_kicked.store(true);
            if (TVelkanIMForceOfflineCallBack* offline = m_listeners.forceOffline()) offline->OnForceOffline();
            return;
        }
        case kImError:
            ONAIR_LOGE(TXT_STATUS_IM_ERROR, ei);
            return;
        // Losing or regaining the connection leaves sdkState alone: the user still counts as
        // logged in and in the room, and the change is only passed on to the connection listener.
        case kConnectionLost:
        case kConnected: {
            ONAIR_LOGI(TXT_STATUS_CONNECTION, type == kConnected ? "back" : "lost", sdkState.get(), ei);
            TIMConnCallBack* conn = m_listeners.conn();
            if (conn == nullptr) return;
            if (type == kConnected)
                conn->OnConnected();
            else
                conn->OnDisconnected();
            return;
        }
        default:
            ONAIR_LOGI(TXT_STATUS_DEFAULT, sdkState.get(), ei);
            return;
    }
}

void VelkanLiveSDKImpl::reportRoomStreams() {
    const std::vector<std::shared_ptr<PushStreamInfo>> list = m_liveRequest->streamInfoList();
    ILiveRoomEvent* event = m_listeners.roomEvent();
    const int count = static_cast<int>(list.size());
    // The format takes an unsigned int, so the pointer is cut to its low 32 bits; the value serves
    // the log line only.
    ONAIR_LOGI(TXT_ENTER_STREAMS, count, static_cast<unsigned>(reinterpret_cast<uintptr_t>(event)));
    if (event == nullptr || list.empty()) return;
    // The client receives the whole table as one array in one event. The array is a local, so the
    // pointer is valid only until OnStreamUpdated returns and the client must copy what it wants
    // to keep.
    std::vector<RoomStreamInfo> infos;
    infos.reserve(list.size());
    for (const auto& stream : list) {
        infos.push_back(ToRoomStream(*stream));
        const RoomStreamInfo& info = infos.back();
        // The entry has just been appended, so size() - 1 is its index: with two streams the log
        // shows 0/2 and then 1/2.
        ONAIR_LOGI(TXT_STREAM_ADD, static_cast<int>(infos.size()) - 1, count, static_cast<unsigned>(info.streamtype),
                   info.streamId, info.nStreamId, info.userId);
    }
    const std::string room = roomTextId();
    event->OnStreamUpdated(ROOM_STREAM_ADDED, room.c_str(), infos.data(), count);
}

// ---- Error events.

void VelkanLiveSDKImpl::onError(int type, const char* text) {
    const char* ei = Text(text);
    ONAIR_LOGE(TXT_ERROR_MSG, type, ei);
    // With down flag 1 and no entry mode the IM group is not required. The entry and leave cases
    // below then treat a group failure as success instead of reporting an error.
    const bool largeLiveNoEntry = m_downFlag.load() == kLargeLive && !m_entryMode.load();
    switch (type) {
        case kLogin: {
            ONAIR_LOGE(TXT_ERROR_LOGIN, sdkState.get(), ei);
            // In large live a failed IM login does not fail the init. The local engine is started
            // just as in onStatus, and the client gets code 0 unless the engine fails, which gives
            // 8002.
            if (m_downFlag.load() == kLargeLive) {
                if (!startLocalEngine()) {
                    ONAIR_LOGE(TXT_AV_INIT_FAIL);
                    failInit(kCodeAvInitFailed, TXT_AV_INIT_FAILED);
                    return;
                }
                ONAIR_LOGI(TXT_LARGE_AV_INIT);
                m_initSdk.store(true);
                sdkState.clear(LOGINIMINPROCESS_USERSTATE);
                sdkState.set(HADLOGIN_USERSTATE);
                completeInit(0, TXT_SUCCESS);
                return;
            }
            // With no init completion registered there is nobody to answer, so the error is only
            // logged and the state and the core library stay as they are.
            if (!m_listeners.has(ClientListeners::Slot::Init)) return;
            sdkState.assign(SdkUserState::kLoggedOut);
            ONAIR_LOGE(TXT_ERROR_LOGIN_STATE, sdkState.get());
            // Both steps precede the completion. From here on the send methods answer 8000, and
            // the client's callback already finds the SDK uninitialised.
            m_initSdk.store(false);
            VKL::AVCORE::UnInit();
            completeInit(kCodeLoginFail, TXT_LOGIN_FAIL);
            return;
        }
        case kLogout: {
            // Read before the assignment, because the log line shows the old state next to the new
            // one.
            const uint32_t old = sdkState.get();
            ONAIR_LOGE(TXT_ERROR_LOGOUT, old, SdkUserState::kLoggedOut, ei);
            sdkState.assign(SdkUserState::kLoggedOut);
            return;
        }
        case kEnterGroup: {
            ONAIR_LOGE(TXT_ERROR_ENTER, sdkState.get(), ei);
            // The user counts as entered despite the error, provided an entry was in progress.
            // This branch returns without calling the client and without giving up the push grant.
            if (largeLiveNoEntry) {
                if (!sdkState.has(ENTERINGLIVE_USERSTATE)) return;
                sdkState.clear(ENTERINGLIVE_USERSTATE);
                sdkState.set(HADENTERLIVE_USERSTATE);
                return;
            }
            sdkState.clear(ENTERINGLIVE_USERSTATE);
            sdkState.set(NOTENTERLIVE_USERSTATE);
            // Not in the room: its push grant goes, so the next entry obtains a new one.
            releaseOwnPush();
            SdkCompletion entered = m_listeners.peek(ClientListeners::Slot::EnterRoom);
            if (entered) entered(kCodeEnterFail, TXT_ENTER_FAIL);
            return;
        }
        case kLeaveGroup: {
            ONAIR_LOGE(TXT_ERROR_EXIT, sdkState.get(), ei);
            // The user ends up outside the room even though the leave failed, exactly as in
            // onStatus. Only the code differs: 0 in large live without entry mode, otherwise 8102.
            sdkState.clear(LEAVINGLIVE_USERSTATE);
            sdkState.clear(HADENTERLIVE_USERSTATE);
            sdkState.set(NOTENTERLIVE_USERSTATE);
            SdkCompletion left = m_listeners.take(ClientListeners::Slot::LeaveRoom);
            if (!left) return;
            if (largeLiveNoEntry) {
                left(0, TXT_LEAVE_SUCC);
            } else {
                left(kCodeLeaveFail, TXT_LEAVE_FAIL);
            }
            return;
        }
        case kSend:
            ONAIR_LOGE(TXT_ERROR_SEND, sdkState.get(), ei);
            return;
        case kKick:
            ONAIR_LOGE(TXT_ERROR_KICK, ei);
            return;
        case kImError:
            ONAIR_LOGE(TXT_ERROR_COMMON, ei);
            return;
        default:
            ONAIR_LOGE(TXT_ERROR_DEFAULT, sdkState.get(), ei);
            return;
    }
}

// ---- Messages.

void VelkanLiveSDKImpl::onTextMsg(const IMSender& sender, const char* text) {
    // Only the log line replaces a null text with an empty one; the listener gets the pointer as
    // it came.
    ONAIR_LOGD(TXT_TEXT_MSG, sender.userId, sender.userName, Text(text));
    TVelkanExIMCallback* listener = m_listeners.im();
    if (listener == nullptr) return;
    listener->onTextMessage(&sender, text);
}

void VelkanLiveSDKImpl::onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) {
    // The bound keeps the log from running on if a field lacks its terminator. The temporary
    // strings last until the end of the full expression, which keeps their c_str() pointers valid
    // while the line is written.
    ONAIR_LOGD(TXT_CUSTOM_MSG, sender.userId, sender.userName, std::string(msg.data, strnlen(msg.data, 8191)).c_str(),
               std::string(msg.desc, strnlen(msg.desc, 8191)).c_str());
    TVelkanExIMCallback* listener = m_listeners.im();
    if (listener == nullptr) return;
    // The listener gets a copy whose two fields are certain to be terminated. The copy is freed
    // when this method returns, so the listener must not keep the pointer. The sizeof bounds are
    // right only as long as data and desc are arrays; for pointers they would give the pointer
    // size.
    auto copy = std::make_unique<IMCustomMsg>();
    CopyBounded(copy->data, msg.data, sizeof(copy->data));
    CopyBounded(copy->desc, msg.desc, sizeof(copy->desc));
    listener->onCustomMessage(&sender, copy.get());
}

void VelkanLiveSDKImpl::onGroupReportMessage(int reportType, const char* groupId, int reserved) {
    ONAIR_LOGI(TXT_GROUP_REPORT, reportType, Text(groupId));
    TVelkanExIMCallback* listener = m_listeners.im();
    if (listener == nullptr) return;
    listener->onGroupReportMessage(reportType, groupId, reserved);
}

void VelkanLiveSDKImpl::onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) {
    TVelkanExIMCallback* listener = m_listeners.im();
    if (listener == nullptr) return;
    // The listener takes a signed count, so larger values are capped rather than turned negative:
    // 3000000000 members are reported as 2147483647.
    const int count = static_cast<int>(std::min<unsigned int>(memberCount, INT_MAX));
    listener->onGroupTipsMessage(groupId, tipType, count);
}

// ---- Live system messages.

void VelkanLiveSDKImpl::onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) {
    if (msg == nullptr) return;
    ONAIR_LOGD(TXT_SYS_MSG, sender.userId, sender.userName, msg->cmd, msg->version);
    // The listener, the room text and the large-live flag are read once, so a single command is
    // handled with the same values throughout.
    ILiveRoomEvent* event = m_listeners.roomEvent();
    const std::string room = roomTextId();
    const bool largeLive = m_downFlag.load() == kLargeLive;
    switch (static_cast<IMRoomCommand>(msg->cmd)) {
        case IMRoomCommand::kPushStart: {
            const auto* record = As<LiveSysMsgPushStart>(msg);
            // Without a room listener the command is dropped whole. The cases that change the
            // stream table or the room information share this rule, so those do not move while
            // nobody listens.
            if (event == nullptr || record == nullptr) return;
            // A copy, because the message is const and sid may be replaced below. The replacement
            // has to come before roomInfoUpdate and streamInfoAdd so that both work with the same
            // value.
            PushStreamInfo stream = record->stream;
            if (stream.sn.empty() || stream.mid.empty()) {
                // Nothing to pull and no anchor to install: the room's stream table and anchor stay as they are.
                ONAIR_LOGW(TXT_START_PUSH_UNNAMED, sender.userId, stream.sn.c_str(), stream.mid.c_str());
                return;
            }
            if (largeLive) stream.sid = stream.st;
            // Done before the test for the user's own stream: one's own push start still updates
            // the room information, though it is neither added to the table here nor reported.
            m_liveRequest->roomInfoUpdate(stream);
            const bool own = stream.uid == m_userId;
            bool pushing = false;
            {
                // The lock covers only the emptiness test. It is released before the table and the
                // client are called, so pushing is a snapshot and may be out of date by then.
                std::lock_guard<std::mutex> lock(m_pusherListLock);
                pushing = !m_pusherList.empty();
            }
            const bool mixed = stream.st == kMixedStream;
            ONAIR_LOGD(TXT_START_PUSH, static_cast<unsigned>(stream.st), stream.sid, stream.sn.c_str(),
                       stream.uid.c_str(), m_userId.c_str(), own ? 1 : 0, pushing ? 1 : 0, WillPush.load() ? 1 : 0,
                       mixed ? 1 : 0);
            if (own) return;
            // A mixed stream (st 7001) is skipped while this user pushes or is about to. With an
            // empty pusher list and WillPush true it stops here, whereas a stream with another st
            // goes on to the table and the client.
            if ((pushing || WillPush.load()) && mixed) return;
            m_secondAnchorFrame.store(true);
            ONAIR_LOGW(TXT_SECOND_ANCHOR_WARN);
            ONAIR_LOGI(TXT_SECOND_ANCHOR_INFO);
            std::shared_ptr<PushStreamInfo> added = m_liveRequest->streamInfoAdd(stream);
            // If streamInfoAdd returns no entry, the local copy is reported instead, so the client
            // hears of the stream in either case.
            const RoomStreamInfo info = ToRoomStream(added ? *added : stream);
            ONAIR_LOGI(TXT_STREAM_ADD_ONE, static_cast<unsigned>(info.streamtype), info.streamId, info.nStreamId,
                       info.userId);
            event->OnStreamUpdated(ROOM_STREAM_ADDED, room.c_str(), &info, 1);
            return;
        }
        case IMRoomCommand::kPushEnd: {
            const auto* record = As<LiveSysMsgPushEndPause>(msg);
            if (event == nullptr || record == nullptr) return;
            // No entry returned means there is nothing to report, so an end command for an unknown
            // stream raises no event.
            std::shared_ptr<PushStreamInfo> removed = m_liveRequest->streamInfoDel(record->streamNameText, true);
            if (!removed) return;
            RoomStreamInfo info = ToRoomStream(*removed);
            // Action 4 gives switchLM 1. Action 2 gives 2, but only while LM is not 0. In all
            // other cases switchLM keeps what ToRoomStream put there.
            if (record->action == kActionSwitchLM) {
                info.switchLM = 1;
            } else if (record->action == kActionPause && LM.load() != 0) {
                info.switchLM = 2;
            }
            ONAIR_LOGI(TXT_STREAM_DEL, static_cast<unsigned>(info.streamtype), info.streamId, info.nStreamId,
                       info.userId, record->action);
            event->OnStreamUpdated(ROOM_STREAM_REMOVED, room.c_str(), &info, 1);
            return;
        }
        case IMRoomCommand::kStopPlay:
            ONAIR_LOGI(TXT_PLAY_STOP);
            return;
        case IMRoomCommand::kJoinLiveRequest: {
            if (event == nullptr || room.empty()) return;
            // The two flags are reset only while LM is 0, and before the event, so that an answer
            // given from inside OnJoinLiveRequest finds them ready. The event itself is raised
            // whatever LM is.
            if (LM.load() == 0) {
                m_hasComplete.exchange(false);
                reqLM.store(true);
            }
            ONAIR_LOGI(TXT_JOIN_REQUEST, room.c_str(), m_liveRequest->getMasterId().c_str(), sender.userId);
            event->OnJoinLiveRequest(sender.userId, room.c_str());
            return;
        }
        case IMRoomCommand::kJoinLiveAnswer: {
            const auto* record = As<LiveSysMsgJoinLive>(msg);
            if (event == nullptr || room.empty() || record == nullptr) return;
            // The log line is built in pieces. Answer 0 with WillPush false, LM 0 and a mic-link
            // number of 2 gives "join live result. ret:0 pusher:('Not' --> 'Yes' LM(0/2)".
            std::string line = TXT_JOIN_RESULT + std::to_string(record->answer) + TXT_JOIN_PUSHER +
                               (WillPush.load() ? TXT_JOIN_YES : TXT_JOIN_NOT);
            // A non-zero answer is not passed to the client yet. Only the step is noted; the
            // client hears of it once command 108 has arrived and announceJoinLiveAgreement runs.
            if (record->answer != 0) {
                line += TXT_JOIN_WAIT;
                ONAIR_LOGI("%s", line.c_str());
                m_joinStep.store(kJoinStepAgreement);
                return;
            }
            // From now on the push-start case skips mixed streams, since it tests this flag.
            WillPush.store(true);
            line += std::string(TXT_JOIN_YES) + " LM(" + std::to_string(LM.load() != 0 ? 1 : 0) + "/" +
                    std::to_string(m_micLinkNumber.load()) + ")";
            ONAIR_LOGI("%s", line.c_str());
            const std::string anchor = m_liveRequest->getMasterId();
            event->OnJoinLiveRespond(0, anchor.c_str());
            return;
        }
        case IMRoomCommand::kPushBreak: {
            const auto* record = As<LiveSysMsgStreamBreak>(msg);
            if (event == nullptr || record == nullptr) return;
            std::shared_ptr<PushStreamInfo> stream = m_liveRequest->streamInfoGet(record->streamName, false);
            // A break for a stream that is not in the table goes to the push status callback with
            // 8209 instead of becoming a room event.
            if (!stream) {
                ONAIR_LOGI(TXT_BREAK_DISCONNECT);
                SdkCompletion status;
                {
                    // The callback is copied under the lock and called outside it. std::mutex is
                    // not recursive, so a client that sets a new callback from inside this one
                    // would otherwise deadlock.
                    std::lock_guard<std::mutex> lock(m_pushStatusLock);
                    status = m_pushStatusCallback;
                }
                if (status) status(kCodeStreamDisconnected, TXT_STREAM_DISCONNECTED);
                return;
            }
            stream->setStreamState(kStateBroken);
            const RoomStreamInfo info = ToRoomStream(*stream);
            ONAIR_LOGI(TXT_STREAM_BREAK, static_cast<unsigned>(info.streamtype), info.streamId, info.nStreamId,
                       info.userId);
            event->OnStreamUpdated(ROOM_STREAM_BROKEN, room.c_str(), &info, 1);
            return;
        }
        case IMRoomCommand::kPushResume: {
            const auto* record = As<LiveSysMsgStreamBreak>(msg);
            if (event == nullptr || record == nullptr) return;
            std::shared_ptr<PushStreamInfo> stream = m_liveRequest->streamInfoGet(record->streamName, false);
            if (!stream) return;
            stream->setStreamState(kStateResumed);
            const RoomStreamInfo info = ToRoomStream(*stream);
            ONAIR_LOGI(TXT_STREAM_RESUME, static_cast<unsigned>(info.streamtype), info.streamId, info.nStreamId,
                       info.userId);
            // The client sees a resumed stream as an added one; there is no separate event kind
            // for it in this case. An unknown stream was dropped above.
            event->OnStreamUpdated(ROOM_STREAM_ADDED, room.c_str(), &info, 1);
            return;
        }
        case IMRoomCommand::kStopPush:
            ONAIR_LOGD(TXT_PUSH_STOP, static_cast<void*>(event));
            if (event != nullptr) event->OnPushStop();
            return;
        case IMRoomCommand::kJoinLiveAgree:
            ONAIR_LOGV(TXT_RESPOND_JOIN, room.c_str(), sender.userId, static_cast<int>(sender.serverTime));
            if (event == nullptr || room.empty()) return;
            onJoinLiveAgree();
            return;
        case IMRoomCommand::kRound: {
            ONAIR_LOGD(TXT_ROUND, static_cast<void*>(event));
            const auto* record = As<LiveSysMsgRound>(msg);
            if (event == nullptr || record == nullptr) return;
            m_liveRequest->roomInfoUpdate(record->sid);
            // A round that names another user moves the step to 2. If that happens while a push
            // stream request is pending, onJoinLiveStream then logs in with role 3 instead of 2.
            if (record->sid != m_userId) m_joinStep.store(kJoinStepRound);
            event->OnRound(0);
            return;
        }
        case IMRoomCommand::kStopAllPulls:
            stopAllPulls();
            return;
        case IMRoomCommand::kAnchorSet: {
            const auto* record = As<LiveSysMsgAnchor>(msg);
            if (event != nullptr && record != nullptr) m_liveRequest->roomInfoUpdate(record->mid);
            return;
        }
        case IMRoomCommand::kAnchorCleared:
            if (event != nullptr) m_liveRequest->roomInfoUpdate(std::string());
            return;
        case IMRoomCommand::kMonitor: {
            const auto* record = As<LiveSysMsgMonitor>(msg);
            if (event != nullptr && record != nullptr) event->OnMonitor(record->pushUrl.c_str());
            return;
        }
        case IMRoomCommand::kExceptionLogSend:
            // The log and analytics commands, and the custom one below, work without a room
            // listener.
            uploadLogFiles(true);
            return;
        case IMRoomCommand::kAnalyticsOn:
            m_liveRequest->setAnalyticsUpload2(1);
            return;
        case IMRoomCommand::kAnalyticsOff:
            m_liveRequest->setAnalyticsUpload2(0);
            return;
        case IMRoomCommand::kExceptionLogOn:
            m_exceptionLog.store(true);
            return;
        case IMRoomCommand::kExceptionLogOff:
            m_exceptionLog.store(false);
            return;
        case IMRoomCommand::kCustom: {
            const auto* record = As<LiveSysMsgCustomCMD>(msg);
            // A value of 0 is ignored. Going through setRcInfo keeps its rule about the one value
            // that is not forwarded.
            if (record != nullptr && record->customCmd != 0) setRcInfo(static_cast<int>(record->customCmd));
            return;
        }
        default:
            return;
    }
}

void VelkanLiveSDKImpl::stopAllPulls() {
    const std::vector<std::shared_ptr<PushStreamInfo>> list = m_liveRequest->streamInfoList();
    ONAIR_LOGI(TXT_STOP_PULL_ALL);
    ILiveRoomEvent* event = m_listeners.roomEvent();
    // The listener is tested here because the dispatcher calls this method without checking for
    // one.
    if (list.empty() || event == nullptr) return;
    const std::string room = roomTextId();
    std::vector<RoomStreamInfo> infos;
    infos.reserve(list.size());
    const int count = static_cast<int>(list.size());
    for (const auto& stream : list) {
        infos.push_back(ToRoomStream(*stream));
        ONAIR_LOGI(TXT_STOP_PULL_ALL_DEL, static_cast<int>(infos.size()) - 1, count, infos.back().streamId);
    }
    event->OnStreamUpdated(ROOM_STREAM_REMOVED, room.c_str(), infos.data(), count);
}

// ---- Join-live agreement flow (command 108).

void VelkanLiveSDKImpl::onJoinLiveAgree() {
    // The step is set before the request goes out, because the answer reads it and may arrive
    // before applyPushStream returns. The lambda holds a bare this, so the engine must outlive the
    // request.
    m_joinStep.store(kJoinStepAgreement);
    ONAIR_LOGI(TXT_APPLY);
    m_liveRequest->applyPushStream(
        roomTextId(), kJoinLiveStreamKinds,
        [this](int code, const char* text, const std::vector<RequestStreamInfo>& push,
               const std::vector<std::shared_ptr<PushStreamInfo>>&) { onJoinLiveStream(code, text, push); });
}

void VelkanLiveSDKImpl::onJoinLiveStream(int code, const char* text, const std::vector<RequestStreamInfo>& push) {
    ONAIR_LOGI(TXT_APPLY_RET);
    if (code == 0) {
        ONAIR_LOGI(TXT_APPLY_INFO, code, Text(text));
    } else {
        ONAIR_LOGE(TXT_APPLY_INFO, code, Text(text));
    }
    const std::string room = roomTextId();
    const LiveRoomInfo roomInfo = m_liveRequest->getRoomInfo();
    std::shared_ptr<StreamInfoEx> stream;
    bool fresh = false;
    {
        // The test and the store share one lock, so of two answers arriving together only one
        // finds the slot empty and becomes the fresh one that logs in. Exactly one granted stream
        // counts: with none or with two, an existing mic-link stream is used or the flow ends.
        std::lock_guard<std::mutex> lock(m_micLinkLock);
        stream = m_micLinkStreamInfo;
        if (code == 0 && push.size() == 1 && !stream) {
            stream = GrantedStream(push[0]);
            m_micLinkStreamInfo = stream;
            fresh = true;
        }
    }
    if (!stream) {
        // Nothing was granted and no mic-link login exists: the agreement cannot go on.
        ONAIR_LOGE(TXT_APPLY_FAILED, code, static_cast<int>(push.size()));
        m_joinStep.store(0);
        return;
    }
    // A mic-link stream from before means the core library is not logged in a second time. The
    // agreement is announced directly, and this also holds when the new request failed.
    if (!fresh) {
        if (code == 0 && push.size() == 1) {
            ONAIR_LOGI(TXT_HAS_STREAM, room.c_str(), static_cast<unsigned>(stream->streamId),
                       stream->streamName.c_str());
        }
        // announceJoinLiveAgreement does nothing unless it finds this flag raised.
        joining.store(true);
        ONAIR_LOGI(TXT_HAS_LOGIN, roomInfo.roomId, room.c_str());
        announceJoinLiveAgreement();
        return;
    }
    applyMediaServer();
    // Raised before LoginRoom, because onLogin may run before that call returns and announces the
    // agreement only if joining is already true.
    joining.store(true);
    // Usually the step is still 1 from onJoinLiveAgree, which gives role 2; a round for another
    // user in between has set it to 2, which gives role 3.
    const int role = m_joinStep.load() == kJoinStepAgreement ? kRoleAgreement : kRoleOther;
    ONAIR_LOGI(TXT_CORE_LOGIN);
    const int ret = VKL::AVCORE::LoginRoom(static_cast<uint32_t>(roomInfo.roomId),
                                           static_cast<uint32_t>(stream->streamId), kCoreLoginMode, role);
    if (ret == 0) {
        ONAIR_LOGI(TXT_CORE_LOGIN_RET, room.c_str(), roomInfo.roomId);
    } else {
        ONAIR_LOGE(TXT_CORE_LOGIN_RET, room.c_str(), roomInfo.roomId);
    }
}

bool VelkanLiveSDKImpl::announceJoinLiveAgreement(const char* line) {
    ILiveRoomEvent* event = m_listeners.roomEvent();
    // The listener is checked before the flag is consumed. With no listener joining stays raised,
    // so a later call can still make the announcement.
    if (event == nullptr) return false;
    // The exchange reads and lowers the flag in one step, so two threads arriving together produce
    // one announcement for each time it was raised.
    if (!joining.exchange(false)) return false;
    const int oldLM = LM.load();
    const int number = m_micLinkNumber.load();
    // LM only goes from 0 to 1 here; another value is kept. With LM 0 and a mic-link number of 2
    // the log shows (0/2) --> (1/2).
    if (oldLM == 0) LM.store(1);
    ONAIR_LOGI(TXT_AGREE, oldLM, number, LM.load(), number);
    if (line != nullptr) ONAIR_LOGI("%s", line);
    const std::string anchor = m_liveRequest->getMasterId();
    event->OnJoinLiveRespond(1, anchor.c_str());
    return true;
}

void VelkanLiveSDKImpl::onLogin(int errorCode, uint32_t roomId) {
    if (errorCode != 0) {
        // A failed mic-link login is no agreement: the flow ends here, LM stays as it was and the client hears nothing.
        ONAIR_LOGE(TXT_ON_LOGIN, roomId, errorCode, joining.exchange(false) ? 1 : 0,
                   static_cast<void*>(m_listeners.roomEvent()));
        m_joinStep.store(0);
        return;
    }
    ONAIR_LOGI(TXT_ON_LOGIN, roomId, errorCode, joining.load() ? 1 : 0, static_cast<void*>(m_listeners.roomEvent()));
    // A successful login that no join flow was waiting for finds joining false and announces
    // nothing.
    announceJoinLiveAgreement(TXT_ON_LOGIN_RET);
}

// ---- Sends (slots 52-55).

namespace {

// 8000 before the SDK is initialised, 8001 before the IM login, else 0.
int SendGate(bool initialised, const SdkUserState& state) {
    // The order decides which code wins: before initialisation the answer is 8000 even though the
    // IM login is missing as well.
    if (!initialised) return kCodeNotInitialised;
    if (!state.has(HADLOGIN_USERSTATE)) return kCodeNotLoggedIn;
    return 0;
}

}  // namespace

int VelkanLiveSDKImpl::SendCustomMessage(const IMCustomMsg* msg, int /*sendValue*/) {
    // A non-zero gate code is returned before the arguments are looked at, so a null message sent
    // before login gives 8001 and not -1. The other sends keep the same order.
    if (const int refused = SendGate(m_initSdk.load(), sdkState)) return refused;
    if (msg == nullptr) return kCodeBadArgument;
    IMManager::getInstance()->sendGroupCustom(roomTextId(), *msg, 0, 0);
    // 0 means that the message was handed to the IM manager, not that it arrived. Send results
    // come back as kSend events, which onStatus and onError only log.
    return 0;
}

int VelkanLiveSDKImpl::SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int /*sendValue*/) {
    if (const int refused = SendGate(m_initSdk.load(), sdkState)) return refused;
    if (userId == nullptr || msg == nullptr) return kCodeBadArgument;
    IMManager::getInstance()->sendC2CCustom(userId, *msg, 0, 0);
    return 0;
}

int VelkanLiveSDKImpl::SendC2CMessage(const char* userId, const char* text, int /*sendValue*/) {
    if (const int refused = SendGate(m_initSdk.load(), sdkState)) return refused;
    if (userId == nullptr || text == nullptr) return kCodeBadArgument;
    IMManager::getInstance()->sendC2CText(userId, text, 0, 0);
    return 0;
}

int VelkanLiveSDKImpl::SendGroupMessage(const char* text, int /*sendValue*/) {
    if (const int refused = SendGate(m_initSdk.load(), sdkState)) return refused;
    if (text == nullptr) return kCodeBadArgument;
    // The target is the room at the moment of the call; the C2C sends name their receiver instead.
    IMManager::getInstance()->sendGroupText(roomTextId(), text, 0, 0);
    return 0;
}

// ---- Slots 78 and 99.

int VelkanLiveSDKImpl::setRcInfo(int value) {
    if (value == kRcNotForwarded) return value;
    // The value is stored before the core library is asked, so m_rcValue keeps it whatever the
    // call returns.
    m_rcValue.store(value);
    return VKL::AVCORE::setRcInfo(value);
}

void VelkanLiveSDKImpl::SetJoinLiveInfo(const char* server) {
    // The null test must come first, since strlen needs a valid text. Seven characters are refused
    // and eight accepted; a refused text leaves the earlier server in place.
    if (server == nullptr || std::strlen(server) <= kMinJoinLiveServerLength) return;
    {
        // The lock guards only the stored string. The log line uses the caller's pointer, so it
        // can stay outside.
        std::lock_guard<std::mutex> lock(m_joinLiveServerLock);
        m_joinLiveServer = server;
    }
    ONAIR_LOGD(TXT_SET_LM_IP, server);
}

}  // namespace NS_VelkanliveSdk
