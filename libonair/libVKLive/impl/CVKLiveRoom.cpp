// Entering and leaving a room on the room engine: the back end's entry, the vendor login, the IM group (after an IM
// sign-in when needed) and the vendor's room of a meeting room; leaving runs them back. Also the IM sign-in, the
// anchor change (startRound) and the anchor update.
#include <cstdio>
#include <cstring>
#include <utility>

#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

// A printf format, not a finished text: enterRoom fills in the pointer before the handler gets it.
constexpr char kParamInvalid[] = "enterRoom param(%p) is invalid.";
constexpr char kServerErrorEnter[] = "enterRoom server error ec:";
constexpr char kServerErrorLeave[] = "server error";
constexpr char kSuccess[] = "success";
constexpr char kFailed[] = "failed";
// Given to the handler for a null parameter. The public enterRoom turns every other failure into
// kErrServer, whatever code the failing step gave.
constexpr int kErrInvalid = -1001;
constexpr int kErrServer = -5000;
constexpr int kVendorFailure = -1;  // the vendor layer's own failure answer
constexpr int kRolePusher = 1;
constexpr int kRolePlayer = 2;

// Copies text into a fixed field and cuts what doesn't fit. With an 8-byte field and a
// 10-character text, 7 characters are kept and the last byte stays zero.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    // Zeroing the whole field first is what terminates the text, since the copy below stops at N -
    // 1 bytes and writes no terminator itself.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

// One entry attempt, handed from step to step.
struct CVKLive::EnterContext {
    // Filled by enterReplied before it looks at the code, so the completion gets the reply's
    // content on failure too. Later steps pass pointers to its push and pull parts to the store.
    VKLIVE_INTER::HttpEnterRoomResult result;
    // Called from finishEnter, where all paths of an entry attempt end. It may be empty.
    EnterCompletion completion;
};

// Empties a one-shot completion slot and hands its content to the caller, who runs it after the
// lock is released. A second event for the same slot finds it empty and does nothing. The
// completions lock m_mutex themselves, so running them under the lock would deadlock.
std::function<void(int)> CVKLive::takePending(std::function<void(int)> CVKLive::*slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::function<void(int)> pending = std::move(this->*slot);
    // A moved-from std::function has an unspecified state, so the slot is emptied explicitly.
    this->*slot = nullptr;
    return pending;
}

// ---------------------------------------------------------------------------------------------------------------
// IM sign-in

void CVKLive::signIn(const std::string& userId) {
    // Starts the IM login with the current token. The answer arrives in SignalLoginResult, which
    // runs m_fnSignalLogin, so that slot must be filled before this call, as enterGroup does.
    const VKLIVE_INTER::TokenInfo token = m_pBusiness->getToken();
    IMLoginInfo info;
    CopyField(info.appId, token.imAppId);
    CopyField(info.accType, token.at);
    // The IM identity is the token's bizNo followed by the user id: "77" and "bob" give "77bob".
    CopyField(info.identifier, token.bizNo + userId);
    CopyField(info.userSig, token.imToken);
    ONAIR_LOGI("signal.login aId:%s uId:%s accType:%s", info.appId, info.identifier, info.accType);
    // The engine's own pointer travels as the user argument, because the static callback has no
    // object of its own.
    m_pIMManager->loginEx(info, &CVKLive::SignalLoginResult, this);
}

void CVKLive::SignalLoginResult(int code, void* user) {
    ONAIR_LOGI("signal login cb ec:%d obj:%p", code, user);
    if (user == nullptr) return;
    auto* engine = static_cast<CVKLive*>(user);
    // Taking the slot makes a repeated login answer harmless: with nothing pending, the code is
    // just logged.
    std::function<void(int)> pending = engine->takePending(&CVKLive::m_fnSignalLogin);
    if (pending) pending(code);
}

// ---------------------------------------------------------------------------------------------------------------
// Entering

void CVKLive::enterRoom(const VKLIVE::RoomEnterParam* param) {
    // A null parameter is reported as kErrInvalid without asking the back end, and the current
    // room and user ids are dropped.
    if (param == nullptr) {
        ONAIR_LOGE("enterRoom param(%p) is invalid.", static_cast<const void*>(param));
        char text[64];
        std::snprintf(text, sizeof text, kParamInvalid, static_cast<const void*>(param));
        if (VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load()) handler->onEnterRoom(kErrInvalid, text);
        // Locked after the handler has returned, so a handler that calls back into the engine
        // doesn't meet a mutex this thread already holds.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sRoomId.clear();
        m_sUserId.clear();
        return;
    }
    EnterRoomRequest request;
    request.type = param->type;
    request.flag = param->flag;
    request.needRecord = param->needRecord;
    request.apply = 0;
    // The length is capped at the field's size, so an id that fills its array with no terminator
    // isn't read past the end.
    request.liveId.assign(param->roomId, strnlen(param->roomId, sizeof param->roomId));
    request.userId.assign(param->userId, strnlen(param->userId, sizeof param->userId));
    // A negative length would turn into a huge size_t in the cast, so extra stays empty unless the
    // length is positive.
    if (param->extra != nullptr && param->extraLength > 0) {
        request.extra.assign(param->extra, static_cast<size_t>(param->extraLength));
    }
    // Success isn't passed to the handler here. On failure the handler gets -5000 in place of the
    // real code, which goes to the log: an IM sign-in failing with 6012 is logged as 6012 but
    // reported as -5000.
    enterRoom(request, [this](int code, const VKLIVE_INTER::HttpEnterRoomResult&) {
        ONAIR_LOGE("enterRoom[in] ec:%d", code);
        if (code == 0) return;
        ONAIR_LOGE("%s", kServerErrorEnter);
        if (VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load())
            handler->onEnterRoom(kErrServer, kServerErrorEnter);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sRoomId.clear();
        m_sUserId.clear();
    });
}

// Starts an entry attempt in three moves: reset the state of the former room, drop waiting
// completions, then ask the back end. The remaining steps run from callbacks, so returning from
// here doesn't mean the room was entered.
void CVKLive::enterRoom(const EnterRoomRequest& request, EnterCompletion completion) {
    {
        // The ids, role, room data and stream maps change under one lock, so another thread that
        // takes it never sees the new room id beside the former room's data.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eCurrRole = kRolePlayer;
        m_sUserId = request.userId;
        m_sRoomId = request.liveId;
        ONAIR_LOGI("enterRoom[in] rId:%s uId:%s role:%d", m_sRoomId.c_str(), m_sUserId.c_str(), kRolePlayer);
        m_tRoomInfo.clear();
        m_mapStreamReports.clear();
        m_mapPublishKeys.clear();
    }
    // The completions an older attempt left are dropped outside the lock (they may hold what their caller holds).
    std::function<void(int)> login = takePending(&CVKLive::m_fnSignalLogin);
    std::function<void(int)> enter = takePending(&CVKLive::m_fnEnterGroup);
    std::function<void(int)> leave = takePending(&CVKLive::m_fnLeaveGroup);
    // This slot also takes a text, so its type doesn't fit takePending and it is emptied by hand
    // in the same way.
    std::function<void(int, const std::string&)> exit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        exit = std::move(m_fnMergeExitRoom);
        m_fnMergeExitRoom = nullptr;
    }
    // These are destroyed, not called: an attempt that was still waiting in one of the slots gets
    // no answer.
    login = nullptr;
    enter = nullptr;
    leave = nullptr;
    exit = nullptr;
    // Back to no vendor until the reply names one in enterReplied. Otherwise groupEntered could
    // take the former room's vendor for this room's.
    m_pMergeApi->selectMerge(0);

    // Shared, because the attempt outlives this call: the callback of whichever step is under way
    // holds the context and passes it on.
    auto context = std::make_shared<EnterContext>();
    context->completion = std::move(completion);
    m_pBusiness->enterRoom(request,
                           whileAlive([this, context](int code, const VKLIVE_INTER::HttpEnterRoomResult& result) {
                               enterReplied(context, code, result);
                           }));
}

// The common end of an entry. A failure wipes the ids and puts the role back to player; the
// completion then runs with the lock released, so it may use the engine.
void CVKLive::finishEnter(const EnterPtr& context, int code) {
    if (code != 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sRoomId.clear();
        m_sUserId.clear();
        m_eCurrRole = kRolePlayer;
    }
    if (context->completion) context->completion(code, context->result);
}

// Step A: the back end's reply.
void CVKLive::enterReplied(const EnterPtr& context, int code, const VKLIVE_INTER::HttpEnterRoomResult& result) {
    context->result = result;
    if (code != 0) {
        finishEnter(context, code);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sRoomId.clear();
        m_sUserId.clear();
        return;
    }
    // A pf of 0 means a room without a vendor: the login is skipped and the IM group comes next.
    // Other values select the vendor of that number.
    const int mergeType = result.room.pf;
    ONAIR_LOGI("enterRoom[in] using merge:%d obj:%p", mergeType, static_cast<void*>(this));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored before the later steps, because setAnchorId and startRound work on this record
        // once the room is running.
        m_tRoomInfo = result.room;
    }
    if (mergeType == 0) {
        m_pStore->updateStream(&context->result.push, &context->result.pull, true);
        enterGroup(context);
        return;
    }
    m_pMergeApi->selectMerge(mergeType);
    const uint64_t limit = vendorWaitMs();
    // Armed before login() because the login callback captures the ticket. Timeout and answer
    // compete for it: an answer whose settle() returns false is dropped, so a late one doesn't
    // continue an attempt that already ended.
    const uint64_t wait = m_initWatch.armWait(limit, [this, context, limit] {
        ONAIR_LOGE("enterRoom[in] merge.login no answer in %llu ms", static_cast<unsigned long long>(limit));
        // A timeout takes the same path as a refused login, with code -1, and ends the attempt in
        // finishEnter.
        vendorLoggedIn(context, kVendorFailure);
    });
    m_pMergeApi->login([this, context, wait](int loginCode, const std::string&) {
        if (!m_initWatch.settle(wait)) return;
        vendorLoggedIn(context, loginCode);
    });
}

// Step B: the vendor login's result.
void CVKLive::vendorLoggedIn(const EnterPtr& context, int code) {
    if (code != 0) {
        finishEnter(context, code);
        return;
    }
    // The store gets the streams after the login succeeded, so a refused vendor login leaves it
    // untouched by this room.
    m_pStore->updateStream(&context->result.push, &context->result.pull, true);
    enterGroup(context);
}

// Step C: the IM group, after a sign-in when the IM layer is not logged in.
void CVKLive::enterGroup(const EnterPtr& context) {
    // The group's answer arrives through onStatus and onError, so the engine takes the receiver's
    // place before it asks for anything.
    becomeImReceiver();
    std::string roomId;
    std::string userId;
    // Asked once and before locking: the same answer decides which slot is filled and which call
    // is made below, so the two can't disagree.
    const bool loggedIn = m_pIMManager->isLogin();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        roomId = m_sRoomId;
        userId = m_sUserId;
        // Just one slot is filled, and that happens before the IM call, because the answer could
        // come at once or on another thread and would otherwise find nothing pending.
        if (loggedIn) {
            m_fnEnterGroup = [this, context](int code) { groupEntered(context, code); };
        } else {
            m_fnSignalLogin = [this, context](int code) { signedIn(context, code); };
        }
    }
    if (loggedIn) {
        m_pIMManager->EntryChatGroup(roomId);
        return;
    }
    signIn(userId);
}

// Step D: the IM sign-in's result.
void CVKLive::signedIn(const EnterPtr& context, int code) {
    // A failed sign-in ends the attempt with the IM layer's code. After a good one, the group
    // entry goes on just as if the user had been logged in from the start.
    if (code != 0) {
        ONAIR_LOGE("enterRoom[in] signal login %s ec:%d", kFailed, code);
        finishEnter(context, code);
        return;
    }
    ONAIR_LOGI("enterRoom[in] signal login %s ec:%d", kSuccess, code);
    std::string roomId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        roomId = m_sRoomId;
        m_fnEnterGroup = [this, context](int entryCode) { groupEntered(context, entryCode); };
    }
    // Called with the lock released: if the answer came from inside this call, takePending would
    // need the same mutex.
    m_pIMManager->EntryChatGroup(roomId);
}

// Step E: the group entry's result; the vendor's room of a meeting room follows.
void CVKLive::groupEntered(const EnterPtr& context, int code) {
    const bool merge = m_pMergeApi->isMergeSelected();
    if (code == 0) {
        ONAIR_LOGI("enterRoom[in] signalEnter.cb isMerge(%d) %s ec:%d", merge ? 1 : 0, kSuccess, code);
    } else {
        ONAIR_LOGE("enterRoom[in] signalEnter.cb isMerge(%d) %s ec:%d", merge ? 1 : 0, kFailed, code);
    }
    const RoomSnapshot room = roomSnapshot();
    // The entry ends here when the group refused, the room is no meeting, no vendor is selected,
    // or the vendor's room is already entered. With code 0 and meeting 0, for example, the
    // completion gets 0 and the vendor isn't asked.
    if (code != 0 || room.meeting != 1 || !merge || m_bInMergeRoom.load()) {
        finishEnter(context, code);
        return;
    }
    VKLIVE_INTER::MergeConfig config;
    if (!m_pBusiness->getMergeConfig(config)) {
        ONAIR_LOGE("enterRoom[in] no merge config of merge:%d", room.mergeType);
        finishEnter(context, kErrServer);
        return;
    }
    VKLiveMerge::MergeRoomRecord record = mergeRoomRecord(config, room);
    ONAIR_LOGI("enterRoom[in] merge.enterRoom mrId:%s muId:%s maId:%s", record.roomId.c_str(), record.userId.c_str(),
               record.appId.c_str());
    const uint64_t limit = vendorWaitMs();
    // The same race as in the vendor login: whichever comes first, the answer or the timeout,
    // decides the result.
    const uint64_t wait = m_initWatch.armWait(limit, [this, context, limit] {
        ONAIR_LOGE("enterRoom[in] merge.enterRoom no answer in %llu ms", static_cast<unsigned long long>(limit));
        vendorRoomEntered(context, kVendorFailure);
    });
    // The record is moved away here, so the log of its fields has to stand above this call.
    m_pMergeApi->enterRoom(std::move(record), [this, context, wait](int roomCode, const std::string&) {
        if (!m_initWatch.settle(wait)) return;
        vendorRoomEntered(context, roomCode);
    });
}

// Step F: the vendor room's result.
void CVKLive::vendorRoomEntered(const EnterPtr& context, int code) {
    if (code == 0) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Entering makes the user a player even in the vendor's room. The role becomes pusher
            // in startRound, after the back end agrees.
            m_eCurrRole = kRolePlayer;
        }
        ONAIR_LOGI("m_eCurrRole=%d", kRolePlayer);
    }
    finishEnter(context, code);
}

// ---------------------------------------------------------------------------------------------------------------
// Leaving

void CVKLive::leaveRoom() {
    // The handler hears of a failure only, as kErrServer with a fixed text; the real code and text
    // go to the log.
    leaveRoom([this](int code, const std::string& text) {
        if (code == 0) {
            ONAIR_LOGI("leaveRoom httpApi.cb ec:%d/%s", code, text.c_str());
            return;
        }
        ONAIR_LOGE("leaveRoom httpApi.cb ec:%d/%s", code, text.c_str());
        if (VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load())
            handler->onLeaveRoom(kErrServer, kServerErrorLeave);
    });
}

// Asks the back end first. The vendor's room and the IM group are left after it has agreed, in
// leaveReplied and the steps behind it.
void CVKLive::leaveRoom(LeaveCompletion completion) {
    {
        const RoomSnapshot room = roomSnapshot();
        ONAIR_LOGI("leaveRoom[in] rId:%s uId:%s role:%d isMerge:%s", room.roomId.c_str(), room.userId.c_str(),
                   room.role, m_pMergeApi->isMergeSelected() ? kSuccess : kFailed);
    }
    m_pBusiness->leaveRoom(
        whileAlive([this, completion](int code, const std::string& text) { leaveReplied(completion, code, text); }));
}

void CVKLive::finishLeave(const LeaveCompletion& completion, int code, const std::string& text) {
    // A vendor still selected here means that vendorRoomLeft didn't reach selectMerge(0), as when
    // the back end or the vendor refused the leave.
    if (m_pMergeApi->isMergeSelected()) {
        const RoomSnapshot room = roomSnapshot();
        ONAIR_LOGW("leaveRoom[in] clear curr room status rId:%s uId:%s", room.roomId.c_str(), room.userId.c_str());
    }
    if (completion) completion(code, text);
}

// Step L1: the back end's reply.
void CVKLive::leaveReplied(const LeaveCompletion& completion, int code, const std::string& text) {
    const char* merge = m_pMergeApi->isMergeSelected() ? kSuccess : kFailed;
    // On a refusal neither the vendor's room nor the IM group is left, so the user stays in both.
    if (code != 0) {
        ONAIR_LOGE("leaveRoom[in] isMerge:%s ec:%d", merge, code);
        finishLeave(completion, code, text);
        return;
    }
    ONAIR_LOGI("leaveRoom[in] isMerge:%s ec:%d", merge, code);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored first because both ways on use it: the vendor's exit event, or the direct call
        // below when there is no vendor room to leave.
        m_fnMergeExitRoom = [this, completion](int exitCode, const std::string& exitText) {
            vendorRoomLeft(completion, exitCode, exitText);
        };
    }
    if (m_bInMergeRoom.load() && m_pMergeApi->isMergeSelected()) {
        m_pMergeApi->leaveRoom();  // onExitRoom takes m_fnMergeExitRoom
        return;
    }
    // No vendor room: the continuation is taken and run here as if the vendor had answered 0. It
    // can be empty if a new enterRoom cleared the slot in between.
    std::function<void(int, const std::string&)> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending = std::move(m_fnMergeExitRoom);
        m_fnMergeExitRoom = nullptr;
    }
    if (pending) pending(0, text);
}

// Step L2: the vendor's room left.
void CVKLive::vendorRoomLeft(const LeaveCompletion& completion, int code, const std::string& text) {
    // When the vendor fails, it stays selected and the IM group isn't quit.
    if (code != 0) {
        ONAIR_LOGE("leaveRoom[in] merge.leaveRoom ec:%d/%s", code, text.c_str());
        finishLeave(completion, code, text);
        return;
    }
    ONAIR_LOGI("leaveRoom[in] merge.leaveRoom ec:%d/%s", code, text.c_str());
    m_pMergeApi->selectMerge(0);
    // Without an IM login there is no group exit to wait for, so the leave ends here as a success.
    if (!m_pIMManager->isLogin()) {
        finishLeave(completion, 0, text);
        return;
    }
    std::string roomId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The leave steps don't clear m_sRoomId, so it still names the room whose group is to be
        // quit.
        roomId = m_sRoomId;
        m_fnLeaveGroup = [this, completion](int leaveCode) { groupLeft(completion, leaveCode); };
    }
    m_pIMManager->QuitChatGroup(roomId);
}

// Step L3: the group left. A failed quit finishes with "failed"; the code is handed on unchanged.
void CVKLive::groupLeft(const LeaveCompletion& completion, int code) {
    // The code is 0 from onStatus or -4004 from onError. A -4004 reaches the completion with
    // "failed", and the plain leaveRoom reports it to the handler as -5000.
    if (code != 0) {
        ONAIR_LOGE("leaveRoom[in] signal.leaveGroup ec:%d", code);
    } else {
        ONAIR_LOGI("leaveRoom[in] signal.leaveGroup ec:%d", code);
    }
    finishLeave(completion, code, code == 0 ? kSuccess : kFailed);
}

// ---------------------------------------------------------------------------------------------------------------
// The anchor

void CVKLive::startRound(std::function<void(int code, const std::string& text)> completion) {
    // Asks the back end to make the current user the anchor. The id is copied out first, so no
    // lock is held during the request, and the local role changes only after a good answer.
    const std::string userId = roomSnapshot().userId;
    m_pBusiness->changeAnchor(userId, whileAlive([this, completion](int code, const std::string& text) {
                                  if (code != 0) {
                                      ONAIR_LOGE("startRound change Anchor ec:%d(%s)", code, text.c_str());
                                      if (VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load()) {
                                          ONAIR_LOGI("m_pRoomHandler->onRound code:%d", code);
                                          // A failure is told twice, to the handler and to the
                                          // completion. On success onRound isn't raised here; the
                                          // room's round message does that in handleSysMsg.
                                          handler->onRound(code);
                                      }
                                      if (completion) completion(code, text);
                                      return;
                                  }
                                  int role = 0;
                                  {
                                      std::lock_guard<std::mutex> lock(m_mutex);
                                      // The old role is read before it is overwritten, for the
                                      // log.
                                      role = m_eCurrRole;
                                      ONAIR_LOGI(
                                          "startRound change Anchor rId:%s uId:%s anchorId:%s role:%d -> 1(pusher)",
                                          m_sRoomId.c_str(), m_sUserId.c_str(), m_tRoomInfo.masterId.c_str(), role);
                                      m_eCurrRole = kRolePusher;
                                  }
                                  ONAIR_LOGI("m_eCurrRole=%d", kRolePusher);
                                  if (completion) completion(0, "");
                              }));
}

void CVKLive::setAnchorId(const std::string& anchorId) {
    // An empty id is ignored, so the known anchor is kept.
    if (anchorId.empty()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ONAIR_LOGD("sdk:signal onRound anchorId: %s -> %s handler:%p", m_tRoomInfo.masterId.c_str(), anchorId.c_str(),
                   static_cast<void*>(m_pRoomHandler.load()));
        m_tRoomInfo.masterId = anchorId;
    }
    // Called after the lock is released, and it keeps the business layer's idea of the anchor in
    // step with m_tRoomInfo.
    m_pBusiness->setRoomMasterId(anchorId);
}

}  // namespace VKLIVE_COMMON
