// Room entry and leave of the core-library engine: entryRoom and leaveRoom (slots 56 and 57), the room engine's
// entryRoomEx, attachRoom and resetRoomState, with the back-end requests, the push-stream grant, the core library's
// room login, the IM group and its anchor check, the join worker and the large room's CDN streams.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "libVKLive/HttpEnterRoomResult.h"
#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "libim/IMManager.h"
#include "livecontrol/LiveControl.h"
#include "util/CUtils.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

using namespace SdkCode;

namespace {

// Entry.
#define TXT_ENTRY_ARGS "sdk:entryRoom rId:'%s' [%s/%s/%s/%s/%s]"
#define TXT_ENTRYEX_ARGS "sdk:entryRoomEx rId:'%s' role:%d"
#define TXT_ATTACH_ARGS "sdk:attachRoom rId:'%s' role:%d"
#define TXT_LARGE_LIVE "sdk:getLargeLiveConfig code:'%d',aacenable: %d"
#define TXT_DOWN_FLAG "sdk:entryRoom rId:'%s' unknown large-room mode:%d"
#define TXT_ENTRY_RESULT "sdk:entryRoom rId:'%s' role:%d ec:%d"
#define TXT_ENTRY_THREAD "sdk:entryRoom join thread rId:'%s' startJoinThread:%d"
#define TXT_ENTRYEX_THREAD "sdk:entryRoomEx join thread rId:'%s' startJoinThread:%d"
#define TXT_ENTRY_STREAM "sdk:entryRoom stream info. rId:'%s' role:%d sId:%u/'%s'"
#define TXT_ENTRYEX_STREAM "sdk:entryRoomEx stream info. rId:'%s' role:%d sId:%u/'%s'"
#define TXT_ENTRY_IM "sdk:entryRoom entry imRoom:'%s'"
#define TXT_ENTRYEX_IM "sdk:entryRoomEx entry imRoom:'%s'"
#define TXT_ENTRY_LOGIN "sdk:entryRoom AVCore login room:'%s'/%d"
#define TXT_ENTRYEX_LOGIN "sdk:entryRoomEx AVCore login room:'%s'/%d"
#define TXT_ENTRY_ROOM "sdk:entryRoom rId:'"
#define TXT_ENTRYEX_ROOM "sdk:entryRoomEx rId:'"
#define TXT_JOIN_LIVE " is join live."
#define TXT_MEETING " is meeting join live."
#define TXT_COMMON " is common room."
#define TXT_PUSHER "pusher"
#define TXT_PLAYER "player"
// Joins the room text id and a stream type code: room "r7" with code 2001 gives "r7_2001". Entry
// and leave both build names with this format, so a pull started on entry is stopped under the
// same name.
#define TXT_LARGE_STREAM "%s_%d"
// Monitoring report.
#define TXT_TERMINAL "PC"
#define TXT_SYSTEM "windows"
// Leave.
#define TXT_LEAVE_ARGS "sdk:leaveRoom rId:'%s'"
#define TXT_LEAVE_NOT_INIT "sdk:leaveRoom SDK not init. rId:'%s'"
#define TXT_LEAVE_REPLY "sdk:leaveRoom svrApi :ec:%d(%s)"
#define TXT_LEAVE_LOGOUT "sdk:leaveRoom AVCore logout room"
#define TXT_LEAVE_IM "sdk:leaveRoom leave imRoom:'%s'"
#define TXT_LEAVE_DOWN_FLAG "sdk:leaveRoom rId:'%s' unknown large-room mode:%d, left as an ordinary room"

// Values of m_downFlag. An entry fails on a value other than these two, while leaveRoom logs it
// and goes on as for an ordinary room.
constexpr int kLargeRoom = 1;
constexpr int kOrdinaryRoom = 0;
constexpr int kAnchorRole = 1;
constexpr int kMeetingRoom = 1;
constexpr int kJoinLiveRoom = 1;
constexpr uint64_t kPushStreamKinds = 2;
constexpr int kLoginMeeting = 1;
constexpr int kLoginOther = 2;
constexpr int kLoginAnchor = 1;
constexpr int kLoginViewer = 3;
constexpr int kAnchorLeaveType = 1;
constexpr size_t kLargeStreamNameSize = 200;
constexpr size_t kOsNameSize = 32;

// The large room's streams, by back-end stream type code, in the order they are pulled.
constexpr int kLargeRoomCodes[] = {2001, 9001, 9011, 3001, 4001, 6001, 1001, 5001};

// The push bits an entry refuses and leave clears (leave clears the starting bit and the media bit too).
constexpr uint32_t kEntryPushBits[] = {STARTPUSHCAMERA_USERSTATE, STARTPUSHSCREEN_USERSTATE, STARTPUSHWINDOW_USERSTATE,
                                       STARTPUSHMIC_USERSTATE, STARTPUSHSPEAKER_USERSTATE};
constexpr uint32_t kLeaveBits[] = {STARTINGPUSH_USERSTATE,    STARTPUSHCAMERA_USERSTATE, STARTPUSHSCREEN_USERSTATE,
                                   STARTPUSHWINDOW_USERSTATE, STARTPUSHMIC_USERSTATE,    STARTPUSHSPEAKER_USERSTATE,
                                   STARTPUSHMEDIA_USERSTATE,  HADENTERLIVE_USERSTATE};

// Turns a null C string into an empty one, because building a std::string from null is undefined
// behaviour.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The format must hold exactly one %s. The result is cut to 511 characters plus the terminator, so
// a very long room id shortens the message instead of overrunning the buffer.
std::string Format(const char* format, const std::string& value) {
    char text[512];
    std::snprintf(text, sizeof(text), format, value.c_str());
    return text;
}

// The shared pointer keeps the engine alive for the length of the call; with no engine the update
// is skipped.
void UpdateEngineConfig(AV_PARMS* params) {
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (engine) engine->updateConfig(params);
}

}  // namespace

// ---- Slot 56.

int VelkanLiveSDKImpl::entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId,
                                 const char* phone, const char* companyId, const char* companyName,
                                 const char* liveSubject, SdkCompletion done) {
    // The arguments are copied into param because the config callback below uses them and may run
    // after this call has returned, when the caller's strings may be gone.
    LiveRoomEnterParam param;
    param.liveId = Text(roomId);
    param.type = type;
    param.flag = flag;
    param.needRecord = needRecord;
    param.userId = Text(userId);
    param.phone = Text(phone);
    param.companyId = Text(companyId);
    param.companyName = Text(companyName);
    param.liveSubject = Text(liveSubject);
    ONAIR_LOGI(TXT_ENTRY_ARGS, param.liveId.c_str(), param.phone.c_str(), param.userId.c_str(), param.companyId.c_str(),
               param.companyName.c_str(), param.liveSubject.c_str());
    // The entry is shared, so the callbacks of each step keep it and its completion alive until
    // the last of them has ended.
    auto entry = std::make_shared<RoomEntry>();
    entry->done = std::move(done);
    entry->kind = EntryKind::Entry;
    entry->role = type;
    entry->roomId = param.liveId;
    // A refusal has already been reported through the completion. The return value is 0 here as
    // well, so callers can't tell the outcome from it.
    if (entryRefused(*entry)) return 0;
    prepareEntry(param.liveId, type);
    // The lambda is mutable because it fills in param.type and param.largeLive before the enter
    // request. It holds a bare this, so the object must outlive the reply.
    m_liveRequest->getLargeLiveConfig(param.liveId, m_userId, [this, entry, param](int largeLive, bool aac) mutable {
        VKL::AVCORE::EnableAACCodec(aac);
        ONAIR_LOGI(TXT_LARGE_LIVE, largeLive, aac ? 1 : 0);
        sdkState.clear(NOTENTERLIVE_USERSTATE);
        sdkState.set(ENTERINGLIVE_USERSTATE);
        // The entry counts as the anchor's when the passed user id is the logged-in user's own,
        // whatever type the caller gave. leaveRoom reads the stored m_entryMode to choose the
        // matching leave request.
        const bool mark = isOwnEntryId(param.userId);
        m_entryMode.store(mark);
        // Read once, so that the tests below and param.largeLive agree. The branch follows
        // m_downFlag; the callback's largeLive argument is only logged.
        const int down = m_downFlag.load();
        // A large room's viewer skips the enter request altogether. An own-id entry into a large
        // room goes on to the anchor request below.
        if (down == kLargeRoom && !mark) {
            enterLargeRoomAsViewer(entry, param.userId);
            return;
        }
        if (down != kOrdinaryRoom && down != kLargeRoom) {
            ONAIR_LOGE(TXT_DOWN_FLAG, param.liveId.c_str(), down);
            finishEntry(entry, kEnterRoomFailed);
            return;
        }
        // An own-id entry is sent as type 1 even if the caller passed another type; entry->role
        // keeps the caller's value, and later steps use that for the push stream and the login.
        param.type = mark ? kAnchorRole : entry->role;
        param.largeLive = down;
        // Works on a copy, completion included, so that anchorRequest is set only on the entry
        // that the reply handler sees.
        auto asked = std::make_shared<RoomEntry>(*entry);
        asked->anchorRequest = mark;
        auto reply = [this, asked](int code, AV_PARMS& params) { onEnterReply(asked, code, params); };
        if (mark) {
            m_liveRequest->enterLiveRoomAnchor(param, reply);
        } else {
            m_liveRequest->enterLiveRoom(param, reply);
        }
    });
    return 0;
}

// ---- The room engine's entries.

void VelkanLiveSDKImpl::entryRoomEx(const VKLIVE_INTER::HttpEnterRoomResult& result, int role, const char* roomId,
                                    SdkCompletion done) {
    // The caller already holds the back end's enter result, so no config or enter request is sent.
    // After the same refusal test and reset as entryRoom, the entry goes straight to
    // enterFromResult.
    const RoomEntryPtr entry = EngineEntry(EntryKind::EntryEx, result, role, roomId, std::move(done));
    ONAIR_LOGI(TXT_ENTRYEX_ARGS, entry->roomId.c_str(), role);
    if (entryRefused(*entry)) return;
    prepareEntry(entry->roomId, role);
    sdkState.clear(NOTENTERLIVE_USERSTATE);
    sdkState.set(ENTERINGLIVE_USERSTATE);
    enterFromResult(entry, result);
}

// Takes over a room without the refusal test and marks it as entered at once. Outside the
// large-room viewer path the completion is stored by adoptRoom and not called here, and neither
// the core login nor the group join is made.
void VelkanLiveSDKImpl::attachRoom(const VKLIVE_INTER::HttpEnterRoomResult& result, int role, const char* roomId,
                                   SdkCompletion done) {
    const RoomEntryPtr entry = EngineEntry(EntryKind::Attach, result, role, roomId, std::move(done));
    ONAIR_LOGI(TXT_ATTACH_ARGS, entry->roomId.c_str(), role);
    prepareEntry(entry->roomId, role);
    sdkState.clear(NOTENTERLIVE_USERSTATE);
    sdkState.set(HADENTERLIVE_USERSTATE);
    enterFromResult(entry, result);
}

// Here the role decides anchorRequest, whereas entryRoom compares user ids. The record's masterId
// is kept because large-room viewers need it both as stream owner and, for entryRoomEx, as the
// fixed anchor.
VelkanLiveSDKImpl::RoomEntryPtr VelkanLiveSDKImpl::EngineEntry(EntryKind kind,
                                                               const VKLIVE_INTER::HttpEnterRoomResult& result,
                                                               int role, const char* roomId, SdkCompletion done) {
    auto entry = std::make_shared<RoomEntry>();
    entry->done = std::move(done);
    entry->kind = kind;
    entry->role = role;
    entry->roomId = Text(roomId);
    entry->anchorRequest = role == kAnchorRole;
    entry->recordMaster = result.room.masterId;
    return entry;
}

// Picks the path by room mode for entries that bring their own result. Large-room viewers return
// before adoptEnterResult, so for them the result is not written to the request client or the
// engine config.
void VelkanLiveSDKImpl::enterFromResult(const RoomEntryPtr& entry, const VKLIVE_INTER::HttpEnterRoomResult& result) {
    m_entryMode.store(entry->anchorRequest);
    const int down = m_downFlag.load();
    if (down == kLargeRoom && !entry->anchorRequest) {
        enterLargeRoomAsViewer(entry, entry->recordMaster);
        return;
    }
    if (down != kOrdinaryRoom && down != kLargeRoom) {
        ONAIR_LOGE(TXT_DOWN_FLAG, entry->roomId.c_str(), down);
        // An entry that reports its result fails; attachRoom reports none.
        if (entry->kind != EntryKind::Attach) finishEntry(entry, kEnterRoomFailed);
        return;
    }
    // Must come before continueEntry, which reads the room record back from the request client to
    // see whether the room is a meeting.
    adoptEnterResult(result);
    // On this path only viewers send the report. After a back-end request, onEnterReply also sends
    // it for anchors, as long as the room is not a large one.
    if (!entry->anchorRequest && down != kLargeRoom) sendEntryReport();
    continueEntry(entry);
}

// ---- Entry steps.

bool VelkanLiveSDKImpl::entryRefused(const RoomEntry& entry) {
    // Returns true when the entry is refused, with the completion already called, so callers must
    // simply stop. The tests run in order and the first match decides: a user who is not logged in
    // and still pushing gets kNotLoginIm, not kStillPushing.
    const bool plain = entry.kind == EntryKind::Entry;
    int code = 0;
    std::string text;
    bool pushing = false;
    for (uint32_t bit : kEntryPushBits) pushing = pushing || sdkState.has(bit);
    // Only entryRoom tests for initialisation; entryRoomEx starts with the login test.
    if (plain && !m_initSdk.load()) {
        code = kNotInit;
        text = Format(kTextEntryRoomNotInit, entry.roomId);
    } else if (!sdkState.has(HADLOGIN_USERSTATE)) {
        code = kNotLoginIm;
        text = plain ? kTextEntryRoomNotLoginIm : kTextEntryRoomExNotLoginIm;
    } else if (sdkState.has(ENTERINGLIVE_USERSTATE)) {
        code = kAlreadyInRoom;
        text = plain ? kTextEntryRoomEntering : kTextEntryRoomExEntering;
    } else if (sdkState.has(HADENTERLIVE_USERSTATE)) {
        code = kAlreadyInRoom;
        text = plain ? kTextEntryRoomAlreadyIn : kTextEntryRoomExAlreadyIn;
    } else if (pushing) {
        code = kStillPushing;
        text = kTextEntryRoomStillPushing;
    } else {
        return false;
    }
    ONAIR_LOGE("%s", text.c_str());
    if (entry.done) entry.done(code, text.c_str());
    return true;
}

// Drops what the previous room left behind and sets the new text id. It must run before the other
// steps, since the group join, the large-room stream names and the report all read the id through
// roomTextId.
void VelkanLiveSDKImpl::prepareEntry(const std::string& roomId, int role) {
    m_meeting.store(false);
    m_joinLive.store(false);
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        m_vtSDInfoList.clear();
    }
    setRoomTextId(roomId);
    m_role.store(role);
    m_joinActionPush.store(false);
    WillPush.store(false);
    // Held until the method returns, which covers just the clear below.
    std::lock_guard<std::mutex> lock(m_firstFrameLock);
    m_firstFrames.clear();
}

// Accepts the id bare or prefixed with the business number: with number "12" and user "7", both
// "7" and "127" match. Without a stored user id nothing matches; otherwise an entry with an empty
// id would count as the anchor's.
bool VelkanLiveSDKImpl::isOwnEntryId(const std::string& userId) const {
    if (m_userId.empty()) return false;
    return userId == m_userId || userId == m_liveRequest->getBizNo() + m_userId;
}

// A large-room viewer gets no push stream and no core login. The state bits are set first, so the
// completion already finds the room entered; it reports success before the group join is asked
// for. The completion also stays in the EnterRoom slot.
void VelkanLiveSDKImpl::enterLargeRoomAsViewer(const RoomEntryPtr& entry, const std::string& owner) {
    m_listeners.store(ClientListeners::Slot::EnterRoom, entry->done);
    sdkState.clear(ENTERINGLIVE_USERSTATE);
    sdkState.set(HADENTERLIVE_USERSTATE);
    if (entry->done) entry->done(0, kTextEnterRoomSucc);
    const bool ex = entry->kind == EntryKind::EntryEx;
    // Only entryRoomEx passes a fixed anchor. With an empty one, joinRoomGroup installs a check
    // that asks the request client instead, and for attachRoom it installs none.
    joinRoomGroup(*entry, ex, ex ? entry->recordMaster : std::string());
    // Without a room event listener the streams are not pulled at all.
    if (m_listeners.roomEvent() != nullptr) startLargeRoomStreams(owner);
}

// Builds the stream entries locally from the fixed code list instead of taking them from an enter
// result. Each entry uses the code as both stream id and type, names owner as its user and is
// added to the request client before its pull starts.
void VelkanLiveSDKImpl::startLargeRoomStreams(const std::string& owner) {
    const std::string room = roomTextId();
    for (int code : kLargeRoomCodes) {
        char name[kLargeStreamNameSize];
        std::snprintf(name, sizeof(name), TXT_LARGE_STREAM, room.c_str(), code);
        PushStreamInfo info;
        info.mid = owner;
        info.uid = owner;
        info.sn = name;
        info.sid = code;
        info.st = code;
        info.di_v2 = 0;
        m_liveRequest->streamInfoAdd(info);
        StartPullStream(name, LIVE_STREAM_TC_ORIGINAL);
    }
}

// Handles the reply to both enter requests. On success it joins the path that enterFromResult also
// takes, through continueEntry; on failure finishEntry reports the result.
void VelkanLiveSDKImpl::onEnterReply(const RoomEntryPtr& entry, int code, AV_PARMS& params) {
    if (code == 0) {
        ONAIR_LOGI(TXT_ENTRY_RESULT, entry->roomId.c_str(), entry->role, code);
    } else {
        ONAIR_LOGE(TXT_ENTRY_RESULT, entry->roomId.c_str(), entry->role, code);
    }
    // A viewer's parameters reach the engine even when the entry failed; an anchor's only on
    // success.
    if (!entry->anchorRequest || code == 0) UpdateEngineConfig(&params);
    if (code != 0) {
        finishEntry(entry, code);
        return;
    }
    if (m_downFlag.load() != kLargeRoom) sendEntryReport();
    continueEntry(entry);
}

// Spreads a ready enter result over the shared parameters, the request client and the engine, so
// that later steps find it there as they would after a back-end request.
void VelkanLiveSDKImpl::adoptEnterResult(const VKLIVE_INTER::HttpEnterRoomResult& result) {
    AV_PARMS params;
    {
        std::lock_guard<std::mutex> lock(m_avParamsLock);
        LiveRequest::getConfigInfo(result, m_avParams);
        // The copy lets the engine update below run after the lock is released, without keeping
        // other users of m_avParams waiting.
        params = m_avParams;
    }
    m_liveRequest->setRoomInfo(result.room);
    m_liveRequest->streamInfoAddAll(result);
    UpdateEngineConfig(&params);
}

// Decides whether the entry needs a push stream of its own. Role 1 and members of a meeting ask
// for one; a plain viewer of a non-meeting room finishes right away. An attached anchor adopts the
// room without asking.
void VelkanLiveSDKImpl::continueEntry(const RoomEntryPtr& entry) {
    startJoinWorker(*entry);
    const bool attach = entry->kind == EntryKind::Attach;
    if (attach && entry->anchorRequest) {
        adoptRoom(entry, 0);
        return;
    }
    const LiveRoomInfo room = m_liveRequest->getRoomInfo();
    if (room.meeting != kMeetingRoom && entry->role != kAnchorRole) {
        if (attach) {
            adoptRoom(entry, 0);
        } else {
            finishEntry(entry, 0);
        }
        return;
    }
    // Read anew, because the mode may have changed since the entry began. An entry without
    // anchorRequest got here in mode 0, so it reaches the group-only branch below only if the mode
    // has turned to 1 in the meantime.
    const int down = m_downFlag.load();
    if (entry->anchorRequest || down == kOrdinaryRoom) {
        m_liveRequest->applyPushStream(
            entry->roomId, kPushStreamKinds,
            [this, entry](int code, const char*, const std::vector<RequestStreamInfo>& push,
                          const std::vector<std::shared_ptr<PushStreamInfo>>&) { onEntryApply(entry, code, push); });
        return;
    }
    if (down == kLargeRoom) enterRoomGroupAsViewer(entry);
}

// Code 0 alone is not enough: when adoptPresetPush yields no stream, the result becomes
// kApplyStreamFailed. A failed attach then ends silently in adoptRoom, while the other entries
// report through finishEntry.
void VelkanLiveSDKImpl::onEntryApply(const RoomEntryPtr& entry, int code, const std::vector<RequestStreamInfo>& push) {
    int result = code;
    if (code == 0) {
        if (std::shared_ptr<StreamInfoEx> own = adoptPresetPush(code, push)) {
            if (entry->kind == EntryKind::EntryEx && entry->role == kAnchorRole) {
                ONAIR_LOGI(TXT_ENTRYEX_STREAM, entry->roomId.c_str(), entry->role, static_cast<unsigned>(own->streamId),
                           own->streamName.c_str());
            } else {
                ONAIR_LOGI(TXT_ENTRY_STREAM, entry->roomId.c_str(), entry->role, static_cast<unsigned>(own->streamId),
                           own->streamName.c_str());
            }
        } else {
            result = kApplyStreamFailed;
        }
    }
    if (entry->kind == EntryKind::Attach) {
        adoptRoom(entry, result);
    } else {
        finishEntry(entry, result);
    }
}

// Ends entryRoom and entryRoomEx, failed or not. On failure the state bits are reset before the
// completion runs, so a new entry started from inside it is not refused as already entering.
void VelkanLiveSDKImpl::finishEntry(const RoomEntryPtr& entry, int code) {
    if (code != 0) {
        sdkState.clear(ENTERINGLIVE_USERSTATE);
        sdkState.set(NOTENTERLIVE_USERSTATE);
        // The grant belongs to the room not entered: the next entry asks for its own.
        releaseOwnPush();
        if (!entry->done) return;
        // Only kRoomRefused reaches the caller as it is. Other codes are folded into
        // kEnterRoomFailed, so kApplyStreamFailed, for example, arrives as kEnterRoomFailed.
        if (code == kRoomRefused) {
            entry->done(kRoomRefused, kTextEnterLiveFailed);
        } else {
            entry->done(kEnterRoomFailed, kTextEnterLiveFail);
        }
        return;
    }
    const bool ex = entry->kind == EntryKind::EntryEx;
    const LiveRoomInfo room = m_liveRequest->getRoomInfo();
    const std::string servers = roomServers();
    const std::string operatorText = m_liveRequest->getOperator();
    VKL::AVCORE::SetServerInfo(servers.c_str(), operatorText.c_str());
    // On success the completion is stored and not called here. It has to be in its slot before the
    // core login, because the failure branch takes it back out of there.
    m_listeners.store(ClientListeners::Slot::EnterRoom, entry->done);
    lm.store(0);
    m_roomId.store(static_cast<uint32_t>(room.roomId));
    const bool meeting = room.meeting == kMeetingRoom;
    const bool joinLive = room.multiPush == kJoinLiveRoom;
    // Must be stored before loginCoreRoom, which reads m_meeting to choose the login type.
    m_meeting.store(meeting);
    m_joinLive.store(joinLive);
    std::string line = std::string(ex ? TXT_ENTRYEX_ROOM : TXT_ENTRY_ROOM) + entry->roomId + "'/" +
                       std::to_string(static_cast<uint32_t>(room.roomId));
    // In the log line join-live wins over meeting when the room record has both set.
    line += joinLive ? TXT_JOIN_LIVE : (meeting ? TXT_MEETING : TXT_COMMON);
    line += " '" + m_userId + "' is " + (entry->role == kAnchorRole ? TXT_PUSHER : TXT_PLAYER);
    ONAIR_LOGI("%s", line.c_str());
    // Set before the login, so that events raised while it runs already have a receiver.
    // onLeaveReply takes the three callbacks off again.
    VKL::AVCORE::SetPlayerCallback(this);
    VKL::AVCORE::SetPublisherCallback(this);
    VKL::AVCORE::SetRenderCallback(this);
    // The local pointer keeps the stream alive through the login even if releaseOwnPush empties
    // m_presetPush on another thread.
    std::shared_ptr<StreamInfoEx> own;
    {
        std::lock_guard<std::mutex> lock(m_presetPushLock);
        own = m_presetPush;
    }
    // The core login needs the own stream's id, so an entry without a stream goes straight to the
    // group join. With one, role 1 logs in, and so does any member of a meeting.
    if (own && (meeting || entry->role == kAnchorRole)) {
        VKL::AVCORE::SetServerInfo(servers.c_str(), operatorText.c_str());
        const int ret = loginCoreRoom(static_cast<uint32_t>(room.roomId), *own, entry->role);
        if (ret != 0) {
            if (ex) {
                ONAIR_LOGE(TXT_ENTRYEX_LOGIN, entry->roomId.c_str(), room.roomId);
            } else {
                ONAIR_LOGE(TXT_ENTRY_LOGIN, entry->roomId.c_str(), room.roomId);
            }
            sdkState.clear(ENTERINGLIVE_USERSTATE);
            sdkState.set(NOTENTERLIVE_USERSTATE);
            releaseOwnPush();
            // Taking the completion out of the slot leaves nothing there to call a second time
            // after this failure.
            SdkCompletion done = m_listeners.take(ClientListeners::Slot::EnterRoom);
            if (done) done(kEnterRoomFailed, kTextEnterAvcFailed);
            return;
        }
        if (ex) {
            ONAIR_LOGI(TXT_ENTRYEX_LOGIN, entry->roomId.c_str(), room.roomId);
        } else {
            ONAIR_LOGI(TXT_ENTRY_LOGIN, entry->roomId.c_str(), room.roomId);
        }
    }
    // The empty anchor makes the check look up the room's anchor through the request client each
    // time a command arrives.
    joinRoomGroup(*entry, ex, std::string());
}

namespace {

// Atomic because the exit step may read it on a different thread from the one that set it. It
// stays null until SetProcessObject is called.
std::atomic<VelkanLiveSDKImpl*> g_processObject{nullptr};
std::once_flag g_processExitStep;

}  // namespace

void VelkanLiveSDKImpl::SetProcessObject(VelkanLiveSDKImpl* object) { g_processObject.store(object); }

// Clears the pointer only while it still names this object, so a different object registered since
// then stays in place.
void VelkanLiveSDKImpl::ForgetProcessObject(VelkanLiveSDKImpl* object) {
    g_processObject.compare_exchange_strong(object, nullptr);
}

// Has the plain signature that atexit needs and finds the object through the global. Once
// ForgetProcessObject has cleared the pointer, it does nothing.
void VelkanLiveSDKImpl::StopProcessJoinWorker() {
    if (VelkanLiveSDKImpl* sdk = g_processObject.load()) sdk->stopJoinWorker(true);
}

// Lowers the entering flag first, then stops the thread unless the caller is that thread, which
// would be waiting for itself. In that case startJoinWorker cleans up the ended thread at the next
// entry.
void VelkanLiveSDKImpl::stopJoinWorker(bool forGood) {
    m_roomEntering.store(false);
    if (GetThreadId() == win::GetCurrentThreadId()) return;
    std::lock_guard<std::mutex> lock(m_joinWorkerLock);
    // Set under the lock that startJoinWorker takes before it tests the flag, so no worker can be
    // started after this point.
    if (forGood) m_joinWorkerClosed = true;
    if (IsRunning()) Stop();
}

// The two numbers are independent: an anchor in a non-meeting room logs in with 2 and 1, a meeting
// member with another role with 1 and 3.
int VelkanLiveSDKImpl::loginCoreRoom(uint32_t roomId, const StreamInfoEx& own, int role) {
    return VKL::AVCORE::LoginRoom(roomId, static_cast<uint32_t>(own.streamId),
                                  m_meeting.load() ? kLoginMeeting : kLoginOther,
                                  role == kAnchorRole ? kLoginAnchor : kLoginViewer);
}

// Records the room for attachRoom without touching the state bits, which attachRoom has already
// set. With a nonzero code nothing is stored and the completion is not called.
void VelkanLiveSDKImpl::adoptRoom(const RoomEntryPtr& entry, int code) {
    if (code != 0) return;
    const LiveRoomInfo room = m_liveRequest->getRoomInfo();
    VKL::AVCORE::SetServerInfo(roomServers().c_str(), m_liveRequest->getOperator().c_str());
    m_listeners.store(ClientListeners::Slot::EnterRoom, entry->done);
    lm.store(0);
    m_roomId.store(static_cast<uint32_t>(room.roomId));
    m_meeting.store(room.meeting == kMeetingRoom);
    m_joinLive.store(room.multiPush == kJoinLiveRoom);
}

// Joins only the group, with no core login. Both room flags are stored as false whatever the room
// record says.
void VelkanLiveSDKImpl::enterRoomGroupAsViewer(const RoomEntryPtr& entry) {
    const LiveRoomInfo room = m_liveRequest->getRoomInfo();
    m_listeners.store(ClientListeners::Slot::EnterRoom, entry->done);
    lm.store(0);
    m_roomId.store(static_cast<uint32_t>(room.roomId));
    m_meeting.store(false);
    m_joinLive.store(false);
    joinRoomGroup(*entry, entry->kind != EntryKind::Entry, std::string());
}

void VelkanLiveSDKImpl::installAnchorCheck(const std::string& fixedAnchor) {
    IMManager* im = IMManager::getInstance();
    // Anchor-side commands count only from the room record's anchor: the record the room engine handed over
    // (large-room viewers), else the back-end client's, read when a command arrives.
    if (!fixedAnchor.empty()) {
        // The id is captured by value, since the string passed in may be gone when a command
        // arrives.
        im->setAnchorCheck([fixedAnchor](const std::string& userId) { return userId == fixedAnchor; });
    } else {
        // Captures the request client's bare pointer, so that client must outlive the check.
        // leaveRoom and resetRoomState remove the check by setting null.
        LiveRequest* request = m_liveRequest;
        im->setAnchorCheck([request](const std::string& userId) {
            const std::string anchor = request->getMasterId();
            // While the anchor is unknown, nobody passes; without the empty test a command with an
            // empty user id would match.
            return !anchor.empty() && userId == anchor;
        });
    }
}

// An attached room keeps the anchor check that is already installed. The group is named by the
// room text id that prepareEntry has set.
void VelkanLiveSDKImpl::joinRoomGroup(const RoomEntry& entry, bool exText, const std::string& fixedAnchor) {
    IMManager* im = IMManager::getInstance();
    if (entry.kind != EntryKind::Attach) installAnchorCheck(fixedAnchor);
    const std::string room = roomTextId();
    if (exText) {
        ONAIR_LOGI(TXT_ENTRYEX_IM, room.c_str());
    } else {
        ONAIR_LOGI(TXT_ENTRY_IM, room.c_str());
    }
    im->EntryChatGroup(room);
}

// Raises the flag before looking at the thread, so a worker that is already running sees the new
// entry. At most one worker runs: a live one is kept, and an ended one is stopped before a new one
// starts.
void VelkanLiveSDKImpl::startJoinWorker(const RoomEntry& entry) {
    m_roomEntering.store(true);
    if (GetThreadId() == win::GetCurrentThreadId()) return;  // an entry raised on the running worker itself
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_joinWorkerLock);
        // After a stop for good the entry goes on without a worker, and nothing is logged.
        if (m_joinWorkerClosed) return;
        if (IsRunning()) {
            int exitCode = kStillActive;
            // If the exit code can't be read, the worker is taken to be still running and is left
            // alone.
            if (!GetExitCode(&exitCode) || exitCode == kStillActive) return;
            // Its loop ended with a leave raised on the worker itself, which could not wait for its own thread.
            Stop();
        }
        started = Start(true, nullptr);
    }
    // The process's object goes after the static objects made later than itself: its worker, which may use them, is
    // stopped by an exit step registered now, which runs before the static objects made until now go.
    if (started && g_processObject.load() == this) {
        std::call_once(g_processExitStep, [] { std::atexit(&VelkanLiveSDKImpl::StopProcessJoinWorker); });
    }
    const bool plain = entry.kind == EntryKind::Entry;
    if (started && plain) {
        ONAIR_LOGI(TXT_ENTRY_THREAD, entry.roomId.c_str(), 1);
    } else if (started) {
        ONAIR_LOGI(TXT_ENTRYEX_THREAD, entry.roomId.c_str(), 1);
    } else if (plain) {
        ONAIR_LOGE(TXT_ENTRY_THREAD, entry.roomId.c_str(), 0);
    } else {
        ONAIR_LOGE(TXT_ENTRYEX_THREAD, entry.roomId.c_str(), 0);
    }
}

void VelkanLiveSDKImpl::sendEntryReport() {
    // Zero-filled, so the report carries an empty name if nothing is written into it.
    char osName[kOsNameSize] = {};
    vklive::CUtils::getOsVersion(osName);
    const AnalyticsConfig analytics = m_liveRequest->getAnalyticsConfig();
    Analytics::instance().reportPublics(TXT_TERMINAL, TXT_SYSTEM, osName, analytics.carrier, analytics.publicIp,
                                        roomTextId(), m_userId);
}

// The join-live server goes first; the media server address is used only when that one is empty.
std::string VelkanLiveSDKImpl::roomServers() const {
    std::string servers = joinLiveServer();
    if (servers.empty()) servers = m_liveRequest->getMediaServerAddr();
    return servers;
}

// ---- Slot 57.

int VelkanLiveSDKImpl::leaveRoom(const char* roomId, SdkCompletion done) {
    // Clears local state first, then leaves by one of three ways: the anchor request, the
    // large-room viewer's local leave, or the ordinary viewer request. It returns 0 in every case,
    // and the outcome comes through the completion.
    const std::string room = Text(roomId);
    ONAIR_LOGI(TXT_LEAVE_ARGS, room.c_str());
    // Pending push starts keep their completions: each ends through its stopped test, once.
    // Out of the room, anchor-side commands count from no one.
    IMManager::getInstance()->setAnchorCheck(nullptr);
    // Done before the initialisation test, so even a leave that ends in kNotInit drops these bits.
    for (uint32_t bit : kLeaveBits) sdkState.clear(bit);
    sdkState.set(NOTENTERLIVE_USERSTATE);
    if (!m_initSdk.load()) {
        const std::string text = Format(TXT_LEAVE_NOT_INIT, room);
        ONAIR_LOGE("%s", text.c_str());
        if (done) done(kNotInit, text.c_str());
        return 0;
    }
    stopJoinWorker();
    lm.store(0);
    m_meeting.store(false);
    m_joinLive.store(false);
    m_rcValue.store(0);
    reqLM.store(false);
    {
        std::lock_guard<std::mutex> lock(m_joinRequestLock);
        m_joinRequests.clear();
    }
    sdkState.set(LEAVINGLIVE_USERSTATE);
    {
        std::lock_guard<std::mutex> lock(m_firstFrameLock);
        m_firstFrames.clear();
    }
    const int down = m_downFlag.load();
    // Tested before the room mode, so an anchor leaves through the back end in a large room too,
    // just as it entered.
    const bool mark = m_entryMode.load();
    if (mark) {
        m_liveRequest->leaveLiveRoomAnchor(room, kAnchorLeaveType, [this, done, room](int code, const char* text) {
            onLeaveReply(done, false, room, code, text);
        });
        return 0;
    }
    // Mirrors enterLargeRoomAsViewer: with no enter request or core login made, there is none to
    // undo. Only the group and the pulled streams are left.
    if (down == kLargeRoom) {
        sdkState.clear(LEAVINGLIVE_USERSTATE);
        sdkState.clear(HADENTERLIVE_USERSTATE);
        sdkState.set(NOTENTERLIVE_USERSTATE);
        // Stored before the group quit, so that the quit's result finds its listener.
        m_listeners.store(ClientListeners::Slot::LeaveRoom, leaveWrapper(done));
        // A copy, because leaveWrapper empties the room text id when it runs and the stream names
        // below still need it.
        const std::string textId = roomTextId();
        ONAIR_LOGI(TXT_LEAVE_IM, textId.c_str());
        IMManager::getInstance()->QuitChatGroup(textId);
        for (int code : kLargeRoomCodes) {
            char name[kLargeStreamNameSize];
            std::snprintf(name, sizeof(name), TXT_LARGE_STREAM, textId.c_str(), code);
            StopPullStream(name);
        }
        return 0;
    }
    if (down != kOrdinaryRoom) ONAIR_LOGE(TXT_LEAVE_DOWN_FLAG, room.c_str(), down);
    m_liveRequest->leaveLiveRoom(room, m_role.load(), [this, done, room](int code, const char* text) {
        onLeaveReply(done, true, room, code, text);
    });
    return 0;
}

// Finishes the anchor and ordinary leaves once the back end has answered. The core logout, the
// callback removal and the group quit happen whatever the code; the code decides only how the
// completion is called.
void VelkanLiveSDKImpl::onLeaveReply(const SdkCompletion& done, bool viewer, const std::string& roomId, int code,
                                     const char* text) {
    if (code == 0) {
        ONAIR_LOGI(TXT_LEAVE_REPLY, code, Text(text));
    } else {
        ONAIR_LOGE(TXT_LEAVE_REPLY, code, Text(text));
    }
    if (viewer && !m_initSdk.load()) {
        // unInitSdk ran meanwhile and detached the IM receiver: no IM result will come, so the leave ends here.
        sdkState.clear(LEAVINGLIVE_USERSTATE);
        const std::string notInit = Format(TXT_LEAVE_NOT_INIT, roomId);
        ONAIR_LOGE("%s", notInit.c_str());
        if (done) done(kNotInit, notInit.c_str());
        return;
    }
    if (VKL::AVCORE::LogoutRoom() == 0) {
        ONAIR_LOGI(TXT_LEAVE_LOGOUT);
    } else {
        ONAIR_LOGE(TXT_LEAVE_LOGOUT);
    }
    VKL::AVCORE::SetPlayerCallback(nullptr);
    VKL::AVCORE::SetPublisherCallback(nullptr);
    VKL::AVCORE::SetRenderCallback(nullptr);
    // On success the completion waits in the LeaveRoom slot. On failure it is not stored but
    // called at the end of this method with kLeaveRoomFailed, whatever the back end's code was.
    if (code == 0) m_listeners.store(ClientListeners::Slot::LeaveRoom, leaveWrapper(done));
    const std::string textId = roomTextId();
    ONAIR_LOGI(TXT_LEAVE_IM, textId.c_str());
    IMManager::getInstance()->QuitChatGroup(textId);
    if (code == 0) return;
    sdkState.clear(LEAVINGLIVE_USERSTATE);
    sdkState.clear(HADENTERLIVE_USERSTATE);
    sdkState.set(NOTENTERLIVE_USERSTATE);
    // The own push stream goes with the room, so the next entry obtains a new one.
    releaseRoomEntry();
    if (done) done(kLeaveRoomFailed, kTextLeaveRoomFailed);
}

// Wraps the caller's completion with the last cleanup. The room text id is emptied before done
// runs; the push stream and the stored entry completion are released after it.
SdkCompletion VelkanLiveSDKImpl::leaveWrapper(SdkCompletion done) {
    return [this, done = std::move(done)](int code, const char* text) {
        setRoomTextId(std::string());
        if (done) done(code, text);
        releaseRoomEntry();
    };
}

// The entry completion is taken out and dropped without being called, which frees whatever it had
// captured.
void VelkanLiveSDKImpl::releaseRoomEntry() {
    releaseOwnPush();
    SdkCompletion dropped = m_listeners.take(ClientListeners::Slot::EnterRoom);
}

void VelkanLiveSDKImpl::releaseOwnPush() {
    // Declared before the lock, so it is destroyed after the lock is released. If this was the
    // last reference, the stream is therefore freed without m_presetPushLock held.
    std::shared_ptr<StreamInfoEx> dropped;
    std::lock_guard<std::mutex> lock(m_presetPushLock);
    dropped.swap(m_presetPush);
}

// Resets local state only: no request is sent, no completion is called, and the core login and the
// group are left as they are.
void VelkanLiveSDKImpl::resetRoomState() {
    IMManager::getInstance()->setAnchorCheck(nullptr);
    sdkState.set(NOTENTERLIVE_USERSTATE);
    sdkState.clear(HADENTERLIVE_USERSTATE);
    releaseOwnPush();
}

}  // namespace NS_VelkanliveSdk
