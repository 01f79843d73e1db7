// The room commands the chat-room service sends: twelve notifications to the room and the prepare-check request to
// one member. The IM service hands each sent notification straight back to this client's own handlers, so the sender
// applies its own command before the slot returns.
#include <json/value.h>

#include "Module/InvokeResult.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/SPswLiveUserInfo.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/IImService.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTagRoom = "chatRoom";
// The %s in both log lines is filled with the command's code, for example "4112", so a dropped
// command can be told from the log alone.
constexpr const char* kLogNoIm = "room command not sent, no IM service: %s";
constexpr const char* kLogNoInfo = "room command not sent, no member record: %s";

// The code picks the command and goes out as text. Only this one is sent through SendReq, to a
// single member and with a reply; the codes below it go to the whole room through SendRoomCommand,
// which reports no result.
constexpr const char* kCodePrepareReady = "4100";
constexpr const char* kCodeApply = "4101";
constexpr const char* kCodeStartPlay = "4102";
constexpr const char* kCodeStopPlay = "4103";
constexpr const char* kCodePrepareCheck = "4105";
constexpr const char* kCodePrepareResult = "4106";
constexpr const char* kCodeRollCall = "4107";
constexpr const char* kCodeApplySwitch = "4108";
constexpr const char* kCodeSignInSwitch = "4109";
constexpr const char* kCodeCancelApply = "4111";
constexpr const char* kCodeMember = "4112";

// Keys of the command parameters, part of the message format, so changing one changes what
// receivers must look up. "roomId" is written only by the prepare-check request; the room commands
// pass the room as an argument of the send instead.
constexpr const char* kKeyContext = "context";
constexpr const char* kKeyRoomId = "roomId";
constexpr const char* kKeyApplyType = "applyType";
constexpr const char* kKeyConnectType = "connectType";
constexpr const char* kKeySender = "sender";
constexpr const char* kKeySenderName = "senderName";
constexpr const char* kKeySenderAvatar = "senderAvatar";
constexpr const char* kKeyClientType = "clientType";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyUserName = "userName";
constexpr const char* kKeyUserAvatar = "userAvatar";
constexpr const char* kKeyCompanyName = "companyName";
constexpr const char* kKeyOverTime = "overTime";
constexpr const char* kKeySelectedUserId = "selectedUserId";
constexpr const char* kKeyRandomUsers = "randomUsers";
constexpr const char* kKeyEnable = "enable";
constexpr const char* kKeyUserType = "userType";
constexpr const char* kKeyIsIn = "isIn";
constexpr const char* kKeyExData = "exData";
constexpr const char* kKeyUserRole = "userRole";
constexpr const char* kKeyAuthStat = "authStat";
constexpr const char* kKeyEnterpriseId = "enterpriseId";
constexpr const char* kKeyCode = "code";
constexpr const char* kClientWindows = "Windows";
constexpr const char* kApplyAnchor = "anchorApply";
constexpr const char* kApplyViewer = "viewerApply";
constexpr const char* kApplyInvited = "viewerInvited";
constexpr const char* kUserAnchor = "anchor";
constexpr const char* kUserRoomAdmin = "roomAdmin";
constexpr const char* kUserViewer = "viewer";
// Connection kinds travel as the texts "0" and "1", not as numbers.
constexpr const char* kConnectAudio = "0";
constexpr const char* kConnectVideo = "1";

// Passed to SendReq as the time limit for the member's reply.
constexpr int kPrepareReadyTimeoutSec = 20;

// The prepare check's own "applyType" rule: anything but an anchor or a raised hand is an invitation.
const char* CheckTypeText(PlayType type) {
    if (type == Type_AnchorApply) return kApplyAnchor;
    if (type == Type_ViewerApply) return kApplyViewer;
    return kApplyInvited;
}

// An identity other than anchor or room admin goes out as "viewer", so a value added to
// MemberIdentity is sent as a viewer until it gets its own line here.
const char* UserTypeText(MemberIdentity identity) {
    if (identity == Member_Anchor) return kUserAnchor;
    if (identity == Member_RoomAdmin) return kUserRoomAdmin;
    return kUserViewer;
}

// {"sender", "applyType"}: the member an application concerns.
Json::Value SenderParam(const std::string& sender, PlayType type) {
    Json::Value param(Json::objectValue);
    param[kKeySender] = sender;
    param[kKeyApplyType] = ChatRoomService::ApplyTypeText(type);
    return param;
}

// The parameter of "4112": the member, its role, the direction and its record as the compact writer's line.
Json::Value MemberParam(const std::string& userId, MemberIdentity identity, const SPswLiveUserInfo& info, bool isIn) {
    Json::Value data(Json::objectValue);
    // The wire names differ from the field names: secretType becomes "userRole" and status becomes
    // "authStat".
    data[kKeyUserRole] = info.secretType;
    data[kKeyAuthStat] = info.status;
    data[kKeyUserName] = info.name;
    data[kKeyEnterpriseId] = info.enterpriseId;
    Json::Value param(Json::objectValue);
    param[kKeyUserId] = userId;
    param[kKeyUserType] = UserTypeText(identity);
    param[kKeyIsIn] = isIn;
    // The record is embedded as a string, not as a nested object, so a receiver has to parse
    // "exData" a second time to reach the role, state, name and enterprise id. The line feed is
    // part of the sent value.
    param[kKeyExData] = Im::CompactJson(data) + "\n";
    return param;
}

}  // namespace

// Unlike CheckTypeText, a type outside the three gives an empty text. Callers still write the key,
// so such a command carries "applyType" with "" rather than lacking it.
std::string ChatRoomService::ApplyTypeText(PlayType type) {
    switch (type) {
        case Type_AnchorApply:
            return kApplyAnchor;
        case Type_ViewerApply:
            return kApplyViewer;
        case Type_ViewerInvited:
            return kApplyInvited;
        default:
            return std::string();
    }
}

// Only 0 means audio; 1, 2 or -1 would all give "1".
std::string ChatRoomService::ConnectTypeText(int connect) { return connect == 0 ? kConnectAudio : kConnectVideo; }

// The common exit for the room commands. Without an IM service the command is logged and dropped,
// and the caller is not told.
void ChatRoomService::SendRoomCommand(const std::string& roomId, const char* code, const Json::Value& param) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (im_ == nullptr) {
        VKLOG_ERROR(kTagRoom, kLogNoIm, code);
        return;
    }
    im_->SendRoomNotify(roomId, code, param);
}

// Asks one member whether it is ready and passes the answer to `cb`. With no IM service `cb` runs
// with 1 before this method returns, so a caller must be prepared for a completion inside its own
// call.
void ChatRoomService::SendPrepareCheckReq(std::string peerId, std::string roomId, std::string context, PlayType type,
                                          bool connect, ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (im_ == nullptr) {
        VKLOG_ERROR(kTagRoom, kLogNoIm, kCodePrepareReady);
        InvokeResult(cb, 1, std::string());
        return;
    }
    Im::MsgSendInfo to;
    auto* peer = new Im::ConvSingle(peerId, roomId);
    to.SetConversation(peer);
    // Gives up the reference that came with `new`. This has to follow SetConversation, which still
    // needs a live object, and `peer` is not used afterwards.
    peer->Release();
    Json::Value param(Json::objectValue);
    param[kKeyContext] = context;
    param[kKeyRoomId] = roomId;
    param[kKeyApplyType] = ApplyTypeText(type);
    param[kKeyConnectType] = ConnectTypeText(connect ? 1 : 0);
    im_->SendReq(
        to, kCodePrepareReady, param,
        [cb = std::move(cb)](int code, Json::Value& reply) {
            // A failed request passes its code on unchanged, and the reply is not read.
            if (code != 0) {
                InvokeResult(cb, code, std::string());
                return;
            }
            // The isObject test comes first because JsonCpp does not allow a key lookup on an
            // array or a string. A missing or non-integer "code" counts as 0: {"code": 3} gives 3,
            // while {"code": "3"}, {} and a reply that is no object give 0.
            const Json::Value& answer = reply.isObject() ? reply[kKeyCode] : Json::Value::nullSingleton();
            InvokeResult(cb, answer.isInt() ? answer.asInt() : 0, std::string());
        },
        kPrepareReadyTimeoutSec);
}

void ChatRoomService::SendPrepareCheck(std::string peerId, std::string roomId, std::string context, PlayType type,
                                       ResultCallback cb) {
    // The fixed true makes the request's "connectType" always "1", video.
    SendPrepareCheckReq(std::move(peerId), std::move(roomId), std::move(context), type, true, std::move(cb));
}

void ChatRoomService::SendApplyMsg(std::string roomId, std::string sender, std::string senderName,
                                   std::string senderAvatar, PlayType type) {
    Json::Value param = SenderParam(sender, type);
    param[kKeySenderName] = senderName;
    param[kKeySenderAvatar] = senderAvatar;
    SendRoomCommand(roomId, kCodeApply, param);
}

// Carries just the member and the kind of application; name and avatar are sent only when applying
// and agreeing.
void ChatRoomService::SendCancelApplyMsg(std::string roomId, std::string sender, PlayType type) {
    Json::Value param = SenderParam(sender, type);
    SendRoomCommand(roomId, kCodeCancelApply, param);
}

void ChatRoomService::SendAgreeApplyMsg(std::string roomId, std::string sender, std::string senderName,
                                        std::string senderAvatar, PlayType type) {
    Json::Value param = SenderParam(sender, type);
    param[kKeySenderName] = senderName;
    param[kKeySenderAvatar] = senderAvatar;
    // A fixed text for this client, sent with the agreement whatever the applicant uses.
    param[kKeyClientType] = kClientWindows;
    SendRoomCommand(roomId, kCodeStartPlay, param);
}

// A refusal goes out under the stop-play code "4103", and its parameter holds nothing that marks
// it as a refusal.
void ChatRoomService::SendRefuseApplyMsg(std::string roomId, std::string sender, PlayType type) {
    Json::Value param = SenderParam(sender, type);
    SendRoomCommand(roomId, kCodeStopPlay, param);
}

// `context` is sent with the check and again in "4106", which lets a result be matched to its
// check. `overTime` is sent as a number, unchecked and in the caller's unit.
void ChatRoomService::SendPrepareCheckMsg(std::string roomId, std::string userId, std::string userName,
                                          std::string userAvatar, PlayType type, std::string context, int overTime) {
    Json::Value param(Json::objectValue);
    param[kKeyUserId] = userId;
    param[kKeyUserName] = userName;
    param[kKeyUserAvatar] = userAvatar;
    param[kKeyApplyType] = CheckTypeText(type);
    param[kKeyContext] = context;
    param[kKeyOverTime] = overTime;
    SendRoomCommand(roomId, kCodePrepareCheck, param);
}

void ChatRoomService::SendPrepareCheckResultMsg(std::string roomId, std::string context, std::string userId,
                                                PlayType type) {
    Json::Value param(Json::objectValue);
    param[kKeyContext] = context;
    param[kKeyUserId] = userId;
    // This uses ApplyTypeText where the check uses CheckTypeText. The two agree for the three
    // known types, but for another type the check says "viewerInvited" and the result says "".
    param[kKeyApplyType] = ApplyTypeText(type);
    SendRoomCommand(roomId, kCodePrepareResult, param);
}

void ChatRoomService::SendRollCallMsg(std::string roomId, std::string selectedUserId,
                                      const std::vector<RandomUserInfo>& candidates) {
    Json::Value param(Json::objectValue);
    param[kKeySelectedUserId] = selectedUserId;
    // Made before the loop: without candidates the member stays null.
    Json::Value& users = param[kKeyRandomUsers];
    for (const RandomUserInfo& candidate : candidates) {
        Json::Value user(Json::objectValue);
        user[kKeyUserId] = candidate.userId;
        user[kKeyUserName] = candidate.userName;
        user[kKeyUserAvatar] = candidate.userAvatar;
        user[kKeyCompanyName] = candidate.companyName;
        // The first append turns the null member into an array; the candidates keep the order of
        // the vector.
        users.append(user);
    }
    SendRoomCommand(roomId, kCodeRollCall, param);
}

void ChatRoomService::SendSignInSwitchMsg(std::string roomId, bool enable) {
    Json::Value param(Json::objectValue);
    param[kKeyEnable] = enable;
    SendRoomCommand(roomId, kCodeSignInSwitch, param);
}

// The switch names the kind of application it applies to, so each kind is opened or closed by a
// command of its own.
void ChatRoomService::SendRaiseHandSwitchMsg(std::string roomId, PlayType type, bool enable) {
    Json::Value param(Json::objectValue);
    param[kKeyApplyType] = ApplyTypeText(type);
    param[kKeyEnable] = enable;
    SendRoomCommand(roomId, kCodeApplySwitch, param);
}

void ChatRoomService::SendUserEnterMsg(std::string roomId, std::string userId, MemberIdentity identity,
                                       SPswLiveUserInfo* info) {
    // Tested before the record is dereferenced below; without a record the room hears nothing of
    // the entry.
    if (info == nullptr) {
        VKLOG_ERROR(kTagRoom, kLogNoInfo, kCodeMember);
        return;
    }
    // The record is only borrowed: MemberParam copies its fields into the parameter before the
    // send begins, so handlers running during the send cannot alter what is sent.
    SendRoomCommand(roomId, kCodeMember, MemberParam(userId, identity, *info, true));
}

void ChatRoomService::SendUserLeaveMsg(std::string roomId, std::string userId, MemberIdentity identity,
                                       SPswLiveUserInfo* info) {
    if (info == nullptr) {
        VKLOG_ERROR(kTagRoom, kLogNoInfo, kCodeMember);
        return;
    }
    // Leaving shares code "4112" with entering; only "isIn" set to false tells the two apart.
    SendRoomCommand(roomId, kCodeMember, MemberParam(userId, identity, *info, false));
}
