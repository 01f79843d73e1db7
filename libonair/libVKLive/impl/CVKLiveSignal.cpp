// The room engine as the IM manager's receiver: group entry and exit results, kick-off, chat, custom messages, group
// reports and tips, the room's live system messages, and the IM sends of the door.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "libVKLive/PullStreamInfo.h"
#include "libVKLive/impl/CVKLive.h"
#include "libim/IMLiveSysMsg.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

using namespace NS_VelkanliveSdk;

// The IM layer's error event brings no code for a failed group entry or exit, just a text, so
// onError supplies these two to the waiting step.
constexpr int kErrEnterGroup = -4003;
constexpr int kErrLeaveGroup = -4004;
// Tells reportStreamUpdate whether the streams came or went. It goes with the flag given to
// updateStream: true with added, false with removed.
constexpr int kUpdateAdded = 1;
constexpr int kUpdateRemoved = 2;
constexpr int kBreakAction = -1;  // the action value of a break or resume report
// The stage value under which a request for the exception log reaches the room handler's
// onMergeTypeChanged.
constexpr int kStageExceptionLog = 4;

// IM status and error types.
constexpr int kImEnteredGroup = 2;
constexpr int kImLeftGroup = 3;
constexpr int kImSend = 4;
constexpr int kImKickedOff = 5;
constexpr int kImFurther = 6;

constexpr char kJoinResult[] = "join live result. ret:";
constexpr char kJoinWait[] = " wait for 'Respond join live[108]'";

// Copies a custom text of the IM layer into a field of the same size: at most its size - 1 bytes, always terminated.
void CopyCustomText(char (&to)[8192], const char (&from)[8192]) {
    // The search stops at 8191 bytes. A source with no terminator gives 8191, and the zero then
    // lands in the last byte, to[8191].
    const size_t length = strnlen(from, sizeof from - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// Checks the message's real type, not its cmd. A message whose command and type don't agree gives
// null, which callers must test before reading a field.
template <typename Record>
const Record* As(const IMLiveSysMsg* msg) {
    return dynamic_cast<const Record*>(msg);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Status and error events

void CVKLive::onStatus(int type, const char* text) {
    // Passing null to %s is undefined, so a missing text becomes an empty one before it is logged.
    const char* info = text != nullptr ? text : "";
    switch (type) {
        case kImEnteredGroup:
            // Completes the entry step that enterGroup or signedIn left waiting. The slot is
            // emptied first, so a repeated event does nothing, and the step runs without the lock.
            if (std::function<void(int)> pending = takePending(&CVKLive::m_fnEnterGroup)) pending(0);
            return;
        case kImLeftGroup:
            // Completes the leave that vendorRoomLeft started; groupLeft gets 0.
            if (std::function<void(int)> pending = takePending(&CVKLive::m_fnLeaveGroup)) pending(0);
            return;
        case kImSend:
        case kImFurther:
            return;
        case kImKickedOff: {
            ONAIR_LOGI("sdk:signal kickoff, ei:'%s'", info);
            // Sign-out and flag come before the handler call, so a handler that reacts to the
            // kick-off finds the engine already signed out.
            signOut();
            m_bKickedOff.exchange(true);
            if (VKLIVE::VKLiveHandler* handler = m_pLiveHandler.load()) handler->onForceOffline();
            return;
        }
        default:
            ONAIR_LOGE("sdk:signal error default. state 0x%X ei:'%s'", static_cast<unsigned>(type), info);
            return;
    }
}

void CVKLive::onError(int type, const char* text) {
    const char* info = text != nullptr ? text : "";
    switch (type) {
        case kImEnteredGroup:
            // The entry step gets -4003, so groupEntered skips the vendor's room and finishEnter
            // clears the room and user ids.
            if (std::function<void(int)> pending = takePending(&CVKLive::m_fnEnterGroup)) pending(kErrEnterGroup);
            return;
        case kImLeftGroup:
            if (std::function<void(int)> pending = takePending(&CVKLive::m_fnLeaveGroup)) pending(kErrLeaveGroup);
            return;
        // A failed send is just logged. No completion waits for it, and the door's send methods
        // have already returned 0.
        case kImSend:
            ONAIR_LOGE("sdk:signal error send msg. ei:'%s'", info);
            return;
        // An error of this type is logged and nothing more. Signing out and telling the live
        // handler belong to the status event of the same type.
        case kImKickedOff:
            ONAIR_LOGE("sdk:signal kickoff ei:'%s'", info);
            return;
        case kImFurther:
            return;
        default:
            ONAIR_LOGE("sdk:signal error default. state 0x%X ei:'%s'", static_cast<unsigned>(type), info);
            return;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Forwarding to the message handler

void CVKLive::onTextMsg(const IMSender& sender, const char* text) {
    // The handler gets an empty string in place of null, so it needn't test the text.
    const char* body = text != nullptr ? text : "";
    ONAIR_LOGD("sdk:signal text msg sender:'%s'/'%s' msg:'%s'", sender.userId, sender.userName, body);
    if (VKMessageHandler* handler = m_pMessageHandler.load()) handler->onTextMessage(&sender, body);
}

void CVKLive::onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) {
    // The precision limits how much %.*s reads, because data and desc may fill their arrays with
    // no terminator.
    ONAIR_LOGD("sdk:signal custom msg sender:'%s'/'%s' data:'%.*s'/'%.*s' ", sender.userId, sender.userName,
               static_cast<int>(strnlen(msg.data, sizeof msg.data)), msg.data,
               static_cast<int>(strnlen(msg.desc, sizeof msg.desc)), msg.desc);
    // Loaded once, so the null test and the call use the same pointer even if setSignalCallback
    // swaps it in between.
    VKMessageHandler* handler = m_pMessageHandler.load();
    if (handler == nullptr) return;
    // Two texts of 8192 bytes each would put 16 KB on the calling thread's stack, so the copy
    // lives on the heap. It is freed on return: a handler that needs the message later must copy
    // it.
    auto copy = std::make_unique<IMCustomMsg>();
    CopyCustomText(copy->data, msg.data);
    CopyCustomText(copy->desc, msg.desc);
    handler->onCustomMessage(&sender, copy.get());
}

void CVKLive::onGroupReportMessage(int reportType, const char* groupId, int reserved) {
    ONAIR_LOGI("IM:onGroupReportMessage. event:%d roomID:'%s'", reportType, groupId != nullptr ? groupId : "");
    // The log replaces a null groupId, but the handler gets the pointer as it came and must expect
    // null.
    if (VKMessageHandler* handler = m_pMessageHandler.load())
        handler->onGroupReportMessage(reportType, groupId, reserved);
}

void CVKLive::onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) {
    ONAIR_LOGI("IM:onGroupTipsMessage. event:%d roomId:'%s' count:%d", tipType, groupId != nullptr ? groupId : "",
               static_cast<int>(memberCount));
    if (VKMessageHandler* handler = m_pMessageHandler.load()) {
        handler->onGroupTipsMessage(groupId, tipType, static_cast<int>(memberCount));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Live system messages

void CVKLive::onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) {
    // Entry point for the room's system messages. The null test has to come first, since the log
    // already calls describe() on the message.
    if (msg == nullptr) return;
    ONAIR_LOGD("sdk:signalSysMsg u:'%s'(%s) %s", sender.userId, sender.userName, msg->describe().c_str());
    handleSysMsg(sender, msg);
}

void CVKLive::removePulledStreams() {
    // Lists the pulled streams first, then takes them out of the store, then reports them in one
    // update. The list has to be read before the removal, as the report still needs it.
    VKLIVE_INTER::Streams pulled;
    m_pStore->getPulledStreams(pulled);
    m_pStore->updateStream(nullptr, &pulled, false);
    reportStreamUpdate(kUpdateRemoved, pulled);
}

// Turns a room command into store updates and handler calls. Handler and room state are read once
// at the top, so one message is handled with one view of both. A command whose record has the
// wrong type is dropped or, where nothing but a log uses it, logged with an empty id.
void CVKLive::handleSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) {
    VKLIVE::RoomEventHandler* room = m_pRoomHandler.load();
    const RoomSnapshot snapshot = roomSnapshot();
    switch (static_cast<IMRoomCommand>(msg->cmd)) {
        case IMRoomCommand::kPushStart: {
            const auto* record = As<LiveSysMsgPushStart>(msg);
            // With no room handler the stream isn't put into the store either, so store and
            // reports stay in step.
            if (room == nullptr || record == nullptr) return;
            VKLIVE_INTER::PullStreamInfo info;
            // The message describes the stream from the pusher's side; the store and the report
            // work with the pull description made from it.
            info.assignFromPushStart(record->stream);
            m_pStore->updateStream(info, true);
            reportStreamUpdate(kUpdateAdded, info);
            return;
        }
        case IMRoomCommand::kPushEnd: {
            const auto* record = As<LiveSysMsgPushEndPause>(msg);
            if (room == nullptr || record == nullptr) return;
            // Streams are looked up by the decimal text of their number: 4711 is searched as
            // "4711".
            const VKLIVE_INTER::CInternalStore::StreamPtr stream =
                m_pStore->findStream(std::to_string(record->streamIdNum), false);
            // The shared pointer keeps the description alive after the removal below, so it can
            // still be reported. A stream with no pull description is ignored.
            const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
            if (!info) return;
            m_pStore->updateStream(info, false);
            reportStreamUpdate(kUpdateRemoved, info, record->action);
            return;
        }
        case IMRoomCommand::kRoomEnter:
        case IMRoomCommand::kRoomLeave: {
            const auto* record = As<LiveSysMsgRoom>(msg);
            ONAIR_LOGD("sdk:signal %sRoom uId:%s", msg->cmd == 3 ? "enter" : "leave",
                       record != nullptr ? record->uid.c_str() : "");
            return;
        }
        case IMRoomCommand::kJoinLiveRequest: {
            // A request to join live outside a room is ignored; inside one it is logged and no
            // handler is called.
            if (room == nullptr || snapshot.roomId.empty()) return;
            ONAIR_LOGI("cb ui request join live. rId:'%s' aId:'%s' uId:'%s'", snapshot.roomId.c_str(),
                       snapshot.anchorId.c_str(), sender.userId);
            return;
        }
        case IMRoomCommand::kJoinLiveAnswer: {
            const auto* record = As<LiveSysMsgJoinLive>(msg);
            if (room == nullptr || snapshot.roomId.empty() || record == nullptr) return;
            std::string text = kJoinResult + std::to_string(record->answer);
            // A non-zero answer adds the hint to wait. Answer 1 logs "join live result. ret:1 wait
            // for 'Respond join live[108]'", and answer 0 stops after the number.
            if (record->answer != 0) text += kJoinWait;
            ONAIR_LOGI("%s", text.c_str());
            return;
        }
        case IMRoomCommand::kJoinEnd: {
            const auto* record = As<LiveSysMsgJoinEnd>(msg);
            if (record == nullptr) return;
            ONAIR_LOGI("sdk::signal joinEnd %s", record->describe().c_str());
            // The handler may be missing, but the message is logged before that is tested.
            if (room != nullptr) room->onJoinEnd(static_cast<int>(record->seq), record->uid.c_str());
            return;
        }
        case IMRoomCommand::kJoinRequest:
        case IMRoomCommand::kJoinInvite: {
            const auto* record = As<LiveSysMsgJoin>(msg);
            if (record == nullptr) return;
            // Request and invite carry the same record type, so the command alone decides which
            // log and which callback are used.
            const bool request = msg->cmd == static_cast<int>(IMRoomCommand::kJoinRequest);
            if (request) {
                ONAIR_LOGI("sdk::signal joinReq %s", record->describe().c_str());
            } else {
                ONAIR_LOGI("sdk::signal joinInvite %s", record->describe().c_str());
            }
            if (room == nullptr) return;
            if (request) {
                room->onJoinReq(static_cast<int>(record->seq), record->uid.c_str());
            } else {
                room->onJoinInvite(static_cast<int>(record->seq), record->uid.c_str());
            }
            return;
        }
        case IMRoomCommand::kJoinRequestResult:
        case IMRoomCommand::kJoinInviteResult: {
            const auto* record = As<LiveSysMsgJoinResult>(msg);
            if (record == nullptr) return;
            // As with the requests, both results share one record type and the command picks the
            // callback, which here also gets the result.
            const bool request = msg->cmd == static_cast<int>(IMRoomCommand::kJoinRequestResult);
            if (request) {
                ONAIR_LOGI("sdk::signal joinReqResult %s", record->describe().c_str());
            } else {
                ONAIR_LOGI("sdk::signal joinInviteResult %s", record->describe().c_str());
            }
            if (room == nullptr) return;
            if (request) {
                room->onJoinReqResult(static_cast<int>(record->seq), record->uid.c_str(), record->result);
            } else {
                room->onJoinInviteResult(static_cast<int>(record->seq), record->uid.c_str(), record->result);
            }
            return;
        }
        case IMRoomCommand::kPushBreak: {
            const auto* record = As<LiveSysMsgStreamBreak>(msg);
            if (room == nullptr || record == nullptr) return;
            // Reading the id as a number and writing it back gives the plain decimal form the
            // store is searched with: "0042" becomes "42". Text with no leading number becomes
            // "0".
            const long number = std::strtol(record->streamId.c_str(), nullptr, 10);
            const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(std::to_string(number), false);
            const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
            // A break that can't be matched to a pulled stream isn't reported as a stream update.
            // It is taken as a lost connection and goes to the live handler.
            if (!info) {
                ONAIR_LOGI("sdk:signal CMD stream break disconnect");
                if (VKLIVE::VKLiveHandler* handler = m_pLiveHandler.load()) handler->onDisconnect();
                return;
            }
            m_pStore->updateStream(info, false);
            // kBreakAction tells the receiver that a break caused the removal; an ordinary push
            // end passes on the action of its message.
            reportStreamUpdate(kUpdateRemoved, info, kBreakAction);
            return;
        }
        case IMRoomCommand::kPushResume: {
            const auto* record = As<LiveSysMsgStreamBreak>(msg);
            if (room == nullptr || record == nullptr) return;
            ONAIR_LOGI("sdk:signal stream resume sName");
            // A resume is matched by stream name, not by number as a break is. A name with no pull
            // description behind it is ignored.
            const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStreamByName(record->streamName);
            const std::shared_ptr<VKLIVE_INTER::PullStreamInfo> info = stream ? stream->pullInfo() : nullptr;
            if (!info) return;
            ONAIR_LOGI("sdk:signal stream resume sName:%s", record->streamName.c_str());
            m_pStore->updateStream(info, true);
            reportStreamUpdate(kUpdateAdded, info, kBreakAction);
            return;
        }
        case IMRoomCommand::kStopPush:
            ONAIR_LOGD("sdk:signal pushStop. roomCB:0x%p", static_cast<void*>(room));
            return;
        case IMRoomCommand::kJoinLiveAgree:
            ONAIR_LOGV("sdk:signal onRespondJoinLive[108] rId:'%s', sender:'%s'/%d", snapshot.roomId.c_str(),
                       sender.userId, static_cast<int>(sender.serverTime));
            return;
        case IMRoomCommand::kRound: {
            const auto* record = As<LiveSysMsgRound>(msg);
            if (record == nullptr) return;
            ONAIR_LOGD("sdk:signal onRound anchorId: %s -> %s handler:%p", snapshot.anchorId.c_str(),
                       record->sid.c_str(), static_cast<void*>(room));
            // The anchor is set before the handler is called, so code reacting to onRound already
            // finds the new one. An empty sid leaves the anchor as it was, yet onRound(0) is still
            // raised.
            setAnchorId(record->sid);
            if (room != nullptr) room->onRound(0);
            return;
        }
        case IMRoomCommand::kStopAllPulls:
            // As with single streams, nothing is removed while no room handler is there to be
            // told.
            if (room == nullptr) return;
            removePulledStreams();
            return;
        case IMRoomCommand::kAnchorSet:
        case IMRoomCommand::kAnchorCleared: {
            const auto* record = As<LiveSysMsgAnchor>(msg);
            // The record is used for the log alone, so a wrong type gives an empty id here and
            // isn't a reason to return.
            const char* mid = record != nullptr ? record->mid.c_str() : "";
            if (msg->cmd == static_cast<int>(IMRoomCommand::kAnchorSet)) {
                ONAIR_LOGI("sdk::signal anchorId:%s OK", mid);
            } else {
                ONAIR_LOGI("sdk::signal anchorId:%s ER", mid);
            }
            return;
        }
        case IMRoomCommand::kMergeToAnchor:
        case IMRoomCommand::kMergeToPlayer: {
            // The change runs on the merge-switch worker, never on the IM thread.
            const auto* record = As<LiveSysMsgMergeCMD>(msg);
            if (record == nullptr) return;
            handMergeChange(msg->cmd, record->spf, record->tpf, static_cast<uint64_t>(record->ts));
            return;
        }
        case IMRoomCommand::kExceptionLogSend:
            // Just the stage matters in this call: the other arguments are null, zero or empty, so
            // the handler must look at the stage before using them.
            if (room != nullptr) room->onMergeTypeChanged(kStageExceptionLog, nullptr, 0, nullptr, {});
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The door's IM sends

void CVKLive::setSignalCallback(VKMessageHandler* handler) {
    VKMessageHandler* old = m_pMessageHandler.exchange(handler);
    ONAIR_LOGI("signal set callback old:%p new:%p", static_cast<void*>(old), static_cast<void*>(handler));
}

// Returns 0 in every case, even for a null message that isn't sent, so the result says nothing
// about delivery.
int CVKLive::SendCustomMessage(const IMCustomMsg* message, int userValue) {
    if (message == nullptr) return 0;
    // The group is the room current at this moment, read from a snapshot, so the lock isn't held
    // during the send.
    m_pIMManager->sendGroupCustom(roomSnapshot().roomId, *message, 0, userValue);
    return 0;
}

int CVKLive::SendC2CCustomMessage(const char* userId, const IMCustomMsg* message, int userValue) {
    if (message == nullptr) return 0;
    // A null userId is passed on as an empty string, because building a std::string from null is
    // undefined.
    m_pIMManager->sendC2CCustom(userId != nullptr ? userId : "", *message, 0, userValue);
    return 0;
}

// Unlike the custom sends, a null text doesn't stop the call: it goes out as an empty one.
int CVKLive::SendC2CMessage(const char* userId, const char* text, int userValue) {
    m_pIMManager->sendC2CText(userId != nullptr ? userId : "", text != nullptr ? text : "", 0, userValue);
    return 0;
}

int CVKLive::SendGroupMessage(const char* text, int userValue) {
    // Goes to the current room like SendCustomMessage, and a null text is sent as an empty one.
    m_pIMManager->sendGroupText(roomSnapshot().roomId, text != nullptr ? text : "", 0, userValue);
    return 0;
}

}  // namespace VKLIVE_COMMON
