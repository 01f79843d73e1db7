// The room commands the chat-room service receives: the current room's IM custom messages from senders allowed to
// send them, applied to the room's applications, stage, switches, counters and web file, with the service's events;
// and the double-stream state the IM layer hands on directly.
#include <json/value.h>

#include <algorithm>
#include <cctype>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/ChatRoom/RandomUserInfo.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/ChatRoom/RoomSenders.h"
#include "Service/ChatRoom/SPswLiveUserInfo.h"
#include "Service/Config/IConfig.h"
#include "Service/Im/ImSender.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kTagEvent = "liveroom.event";
constexpr const char* kLogHandle = "chatRoom handle :%s";
constexpr const char* kLogRefused = "room command refused: code %s from '%s'";
constexpr const char* kLogUnreadable = "room command unreadable: code %s";
constexpr const char* kLogBadCheckType = "Invalid prepare check apply type";
constexpr const char* kLogDoubleNoRoom = "onDoubleStreamCheck. LeaveRoom not in room curr room is null";
constexpr const char* kLogCounters = " gift:%s goods:%s members:%s";

// The codes of this handler, in the order they are matched.
constexpr const char* kCodeDoubleStream = "13";
constexpr const char* kCodeApply = "4101";
constexpr const char* kCodeCancelApply = "4111";
constexpr const char* kCodeStartPlay = "4102";
constexpr const char* kCodeStopPlay = "4103";
constexpr const char* kCodeSeatOrder = "4104";
constexpr const char* kCodePrepareCheck = "4105";
constexpr const char* kCodePrepareResult = "4106";
constexpr const char* kCodeRollCall = "4107";
constexpr const char* kCodeApplySwitch = "4108";
constexpr const char* kCodeSignInSwitch = "4109";
constexpr const char* kCodeMember = "4112";
constexpr const char* kCodeQuestionnaire = "4113";
constexpr const char* kCodeExam = "4119";
constexpr const char* kCodeQuestionnairePacket = "4123";
constexpr const char* kCodeExamPacket = "4124";
constexpr const char* kCodeCounters = "11";
constexpr const char* kCodeWebFilePage = "6000";
constexpr const char* kCodeWebFileClose = "6001";
constexpr const char* kCodeSecretAuthorize = "6200";
constexpr const char* kCodeLotteryPush = "6300";
constexpr const char* kCodeLotteryWin = "6301";

constexpr const char* kKeySender = "sender";
constexpr const char* kKeySenderName = "senderName";
constexpr const char* kKeySenderAvatar = "senderAvatar";
constexpr const char* kKeySenderGender = "senderGender";
constexpr const char* kKeyApplyType = "applyType";
constexpr const char* kKeyConnectType = "connectType";
constexpr const char* kKeyOldAnchorId = "oldAnchorId";
constexpr const char* kKeyManagerType = "managerType";
constexpr const char* kKeySeqs = "seqs";
constexpr const char* kKeyIndex = "index";
constexpr const char* kKeyVideoType = "videoType";
constexpr const char* kKeyUserId = "userId";
constexpr const char* kKeyHide = "hide";
constexpr const char* kKeyContext = "context";
constexpr const char* kKeyUserName = "userName";
constexpr const char* kKeyCompanyName = "companyName";
constexpr const char* kKeyUserAvatar = "userAvatar";
constexpr const char* kKeyOverTime = "overTime";
constexpr const char* kKeySelectedUserId = "selectedUserId";
constexpr const char* kKeyRandomUsers = "randomUsers";
constexpr const char* kKeyEnable = "enable";
constexpr const char* kKeyUserType = "userType";
constexpr const char* kKeyIsIn = "isIn";
constexpr const char* kKeyExData = "exData";
constexpr const char* kKeyAuthStat = "authStat";
constexpr const char* kKeyUserRole = "userRole";
constexpr const char* kKeyEnterpriseId = "enterpriseId";
constexpr const char* kKeyIntgId = "intgId";
constexpr const char* kKeyIntgTitle = "intgTitle";
constexpr const char* kKeyTestId = "testId";
constexpr const char* kKeyTestName = "testName";
constexpr const char* kKeyCode = "code";
constexpr const char* kKeyMessage = "message";
constexpr const char* kKeyBody = "body";
constexpr const char* kKeyRoomId = "roomId";
constexpr const char* kKeyExamId = "examId";
constexpr const char* kKeyRpMoney = "rpMoney";
constexpr const char* kKeyScore = "score";
constexpr const char* kKeyGiftCount = "giftCount";
constexpr const char* kKeyGoods = "goods";
constexpr const char* kKeyMembers = "members";
constexpr const char* kKeyFileId = "fileId";
constexpr const char* kKeyPageNo = "pageNo";
constexpr const char* kKeyStatus = "status";
constexpr const char* kKeyAuthorizeUserId = "authorizeUserId";
constexpr const char* kKeyLotteryId = "lotteryId";
constexpr const char* kKeyRemainingTime = "remainingTime";
constexpr const char* kKeyPrizeName = "prizeName";
constexpr const char* kKeyRoomIdEnvelope = "RoomId";

constexpr const char* kManagerAnchor = "anchor";
constexpr const char* kManagerRoomAdmin = "roomAdmin";
constexpr const char* kUserViewer = "viewer";
constexpr const char* kGenderFemale = "female";
constexpr const char* kGenderMale = "male";
constexpr const char* kDoubleStreamOn = "1";

// The limits are compared in whole seconds, so one tick per second is as fine as the tracking can
// use.
constexpr int kTrackTickMs = 1000;
// Applies to invited viewers in place of the overTime from the command, which counts for viewers
// who applied.
constexpr int64_t kInvitationLimitSec = 15;
constexpr int kDoubleStreamTwo = 2;
constexpr int kDoubleStreamOne = 1;
constexpr int kLiveKindSecret = 1;
constexpr int kLiveModeSound = 1;

using RoomReply::Int;
using RoomReply::Text;
using RoomReply::TextInt;

// Who may send a code.
enum class Senders {
    // Staff is decided by IsRoomStaff for the current room, the platform by Im::IsServerSender.
    // SenderAllowed tries the platform first.
    kStaffOrPlatform,
    kPlatform,
    kNamedMember,  // the member named by a field of the parameter, staff or platform
    kAnyone,
};

// One row per command code. A row with kNamedMember must also set namedKey, since SenderAllowed
// looks up the parameter with it and does not test for null.
struct CodeRule {
    const char* code;
    Senders senders;
    const char* namedKey = nullptr;  // kNamedMember: the parameter member naming the member
};

// This table is both the permission list and the list of known codes: Handle returns false for a
// code without a row before it reaches the branches. A new command therefore needs a row here and
// a branch in Handle. With a row alone, it would be reported as handled and do nothing.
constexpr CodeRule kRules[] = {
    {kCodeDoubleStream, Senders::kStaffOrPlatform},
    {kCodeApply, Senders::kNamedMember, kKeySender},
    {kCodeCancelApply, Senders::kNamedMember, kKeySender},
    {kCodeStartPlay, Senders::kStaffOrPlatform},
    {kCodeStopPlay, Senders::kStaffOrPlatform},
    {kCodeSeatOrder, Senders::kStaffOrPlatform},
    {kCodePrepareCheck, Senders::kStaffOrPlatform},
    {kCodePrepareResult, Senders::kAnyone},
    {kCodeRollCall, Senders::kStaffOrPlatform},
    {kCodeApplySwitch, Senders::kStaffOrPlatform},
    {kCodeSignInSwitch, Senders::kStaffOrPlatform},
    {kCodeMember, Senders::kNamedMember, kKeyUserId},
    {kCodeQuestionnaire, Senders::kStaffOrPlatform},
    {kCodeExam, Senders::kStaffOrPlatform},
    {kCodeQuestionnairePacket, Senders::kPlatform},
    {kCodeExamPacket, Senders::kPlatform},
    {kCodeCounters, Senders::kPlatform},
    {kCodeWebFilePage, Senders::kStaffOrPlatform},
    {kCodeWebFileClose, Senders::kStaffOrPlatform},
    {kCodeSecretAuthorize, Senders::kStaffOrPlatform},
    {kCodeLotteryPush, Senders::kStaffOrPlatform},
    {kCodeLotteryWin, Senders::kAnyone},
};

// Returns a pointer into the static table, or nullptr for a code that is not handled here. The
// whole text has to match, so "410" does not find "4101".
const CodeRule* RuleOf(const std::string& code) {
    for (const CodeRule& rule : kRules) {
        if (code == rule.code) return &rule;
    }
    return nullptr;
}

// "anchor" 1, "roomAdmin" 4, with `viewer` also "viewer" 3; anything else 0.
MemberIdentity IdentityOf(const std::string& text, bool viewer) {
    if (text == kManagerAnchor) return Member_Anchor;
    if (text == kManagerRoomAdmin) return Member_RoomAdmin;
    if (viewer && text == kUserViewer) return Member_Viewer;
    return Member_None;
}

// Works on a lower-cased copy and looks for a substring, so "Female" gives 2, "MALE" gives 1, and
// empty or unknown text gives 0.
int GenderOf(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    // Has to be tested before "male", because "female" contains it: in the other order a woman
    // would be reported as 1.
    if (text.find(kGenderFemale) != std::string::npos) return 2;
    if (text.find(kGenderMale) != std::string::npos) return 1;
    return 0;
}

float TextFloat(const Json::Value& object, const char* key) {
    return static_cast<float>(base::TextToDouble(Text(object, key)));
}

// The money of a red-packet result: the integer part of the text, in fen.
int Fen(const Json::Value& object, const char* key) { return static_cast<int>(base::TextToDouble(Text(object, key))); }

// A flag of the parameter: a JSON boolean when the member is one, else false.
bool FlagIfBool(const Json::Value& object, const char* key) {
    // The const lookup gives a null value for a missing key and adds nothing to the object. Text
    // such as "true" is not a boolean either, so it also counts as false.
    const Json::Value& member = object[key];
    return member.isBool() && member.asBool();
}

// Guards key lookups: JsonCpp does not accept a string key on a value such as an array or a
// number. With the empty object instead, fields simply come out as missing. The fallback is static
// because the function returns a reference that must outlive the call.
const Json::Value& ObjectOrEmpty(const Json::Value& value) {
    static const Json::Value kEmpty(Json::objectValue);
    return value.isObject() ? value : kEmpty;
}

}  // namespace

// Empty when there is no session.
std::string ChatRoomService::OwnUserId() const { return session_ ? session_->GetUserInfo().userId : std::string(); }

// The handlers that take a room id start with this check, so a call for a room that has been left,
// or with no room at all, changes nothing.
bool ChatRoomService::IsCurrentRoom(const std::string& roomId) const {
    return room_ != nullptr && room_->roomId == roomId;
}

// Checks a sender against the code's row, from the widest right to the narrowest: anyone,
// platform, staff, then the named member. It reads *room_, so callers must have made sure that a
// room is set. Handle and onDoubleStreamCheck both do so first.
bool ChatRoomService::SenderAllowed(const std::string& code, const Json::Value& param, const Im::TxCustomMsg& msg,
                                    bool outgoing) const {
    const CodeRule* rule = RuleOf(code);
    if (rule == nullptr || rule->senders == Senders::kAnyone) return true;
    // May be null when there is no configuration; IsServerSender is then asked without a store.
    const ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    if (Im::IsServerSender(msg, outgoing, global)) return true;
    if (rule->senders == Senders::kPlatform) return false;
    const std::string member = Im::MemberOf(msg, outgoing);
    if (IsRoomStaff(*room_, member, OwnUserId())) return true;
    if (rule->senders != Senders::kNamedMember) return false;
    // A member may speak for themselves but not for others. For code 4101, user "u7" is accepted
    // when the parameter's sender is "u7" and refused when it is "u8", unless "u7" is staff. The
    // field must be a JSON string, and an empty member id matches nothing, so an unknown sender
    // cannot pass with an empty name.
    const Json::Value& named = param[rule->namedKey];
    return !member.empty() && named.isString() && named.asString() == member;
}

// Dispatches one custom message. False means the message is not for this handler: no room, another
// room or an unknown code. True means it was dealt with, which includes refused senders,
// unreadable parameters and commands dropped by a branch. Most branches read the fields first,
// then update room state, then raise the event, so that listeners find the room already changed.
bool ChatRoomService::Handle(const Json::Value& root, const Im::TxCustomMsg& msg, bool outgoing) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagRoom, kLogHandle, msg.userAction.c_str());
    if (room_ == nullptr || msg.RoomId != room_->roomId) return false;
    const std::string& code = msg.userAction;
    if (RuleOf(code) == nullptr) return false;
    const Json::Value& ap = ObjectOrEmpty(msg.actionParamValue);
    if (!SenderAllowed(code, ap, msg, outgoing)) {
        VKLOG_WARN(kTagRoom, kLogRefused, code.c_str(),
                   msg.rawSender.empty() ? msg.sender.c_str() : msg.rawSender.c_str());
        // A refused command still counts as handled, so the caller does not take it for an unknown
        // one.
        return true;
    }
    const std::string& roomId = msg.RoomId;
    // The member who sent it (the own user on an echo; the platform's senders are no members).
    const std::string member = Im::MemberOf(msg, outgoing);
    // The lambda lets Read turn a failed field read into false. A return inside it ends just the
    // branch, and Handle goes on to return true. Because fields are mostly copied into locals
    // before anything is changed, a failing read leaves the room as it was.
    const bool read = RoomReply::Read([&] {
        if (code == kCodeDoubleStream) {
            // The state is in the plain actionParam text, not in the parsed parameter: "1" gives 2
            // streams and other text gives 1.
            OnDoubleStreamChanged(msg.actionParam == kDoubleStreamOn ? kDoubleStreamTwo : kDoubleStreamOne);
        } else if (code == kCodeApply) {
            const std::string userId = Text(ap, kKeySender);
            const std::string name = Text(ap, kKeySenderName);
            const std::string avatar = Text(ap, kKeySenderAvatar);
            const PlayType type = ParseApplyType(Text(ap, kKeyApplyType));
            // State first, event second. ApplyReceived may ignore the application, for example
            // from a viewer already under check, yet OnApplyNotify is raised all the same.
            ApplyReceived(roomId, userId, name, avatar, type);
            OnApplyNotify(roomId, userId, name, avatar, type);
        } else if (code == kCodeCancelApply) {
            const std::string userId = Text(ap, kKeySender);
            const PlayType type = ParseApplyType(Text(ap, kKeyApplyType));
            CancelApplyReceived(roomId, userId, type);
            OnCancelApplyNotify(roomId, userId, type);
        } else if (code == kCodeStartPlay) {
            StartPlayReceived(msg);
        } else if (code == kCodeStopPlay) {
            const std::string userId = Text(ap, kKeySender);
            const MemberIdentity identity = IdentityOf(Text(ap, kKeyManagerType), false);
            const PlayType type = ParseApplyType(Text(ap, kKeyApplyType));
            // Without a known manager type (anchor or roomAdmin) or with an unknown apply type the
            // command is dropped, and no event is raised.
            if (identity == Member_None || type == Type_Invalid) return;
            OnStopPlayNotify(roomId, userId, type, identity, true);
        } else if (code == kCodeSeatOrder) {
            // The live anchor's own order is already its client's.
            if (!member.empty() && member == room_->liveAnchor.userId) return;
            SeatOrderReceived(msg);
        } else if (code == kCodePrepareCheck) {
            const std::string context = Text(ap, kKeyContext);
            const std::string userId = Text(ap, kKeyUserId);
            const std::string name = Text(ap, kKeyUserName);
            const std::string avatar = Text(ap, kKeyUserAvatar);
            const PlayType type = ParseApplyType(Text(ap, kKeyApplyType));
            const int overTime = Int(ap, kKeyOverTime);
            if (type == Type_Invalid) {
                VKLOG_ERROR(kTagRoom, "%s", kLogBadCheckType);
                return;
            }
            // The state handler gets the member id while the event carries msg.sender as it came
            // in; the two are separate values and should not be swapped.
            PrepareCheckReceived(roomId, member, userId, name, type, context, overTime);
            OnPrepareCheckNotify(roomId, msg.sender, userId, name, avatar, type, context, overTime);
        } else if (code == kCodePrepareResult) {
            const std::string context = Text(ap, kKeyContext);
            // The table lets anyone send this code, because the tie to the right person is made in
            // PrepareCheckResultReceived: a result counts when its sender and context match the
            // pending check. The event below is raised without that match.
            PrepareCheckResultReceived(roomId, member, context);
            OnPrepareCheckResultNotify(roomId, msg.sender, context);
        } else if (code == kCodeRollCall) {
            const std::string selected = Text(ap, kKeySelectedUserId);
            std::vector<RandomUserInfo> users;
            const Json::Value& list = ap[kKeyRandomUsers];
            // A randomUsers value that is not an array gives no users, and the event still goes
            // out with the selected id. The command carries no gender here, so it is passed as 0.
            for (unsigned i = 0; list.isArray() && i < list.size(); ++i) {
                const Json::Value& user = RoomReply::At(list, i);
                users.emplace_back(Text(user, kKeyUserId), Text(user, kKeyUserName), Text(user, kKeyUserAvatar), 0,
                                   Text(user, kKeyCompanyName));
            }
            OnRollCallNotify(roomId, msg.sender, selected, users);
        } else if (code == kCodeApplySwitch) {
            const bool enable = RoomReply::Bool(ap, kKeyEnable);
            const PlayType type = ParseApplyType(Text(ap, kKeyApplyType));
            ApplySwitchReceived(roomId, type, enable);
            OnRaiseHandSwitchNotify(roomId, type, enable);
        } else if (code == kCodeSignInSwitch) {
            const bool enable = RoomReply::Bool(ap, kKeyEnable);
            SignInSwitchReceived(roomId, enable);
            OnSignInSwitchNotify(roomId, enable);
        } else if (code == kCodeMember) {
            MemberReceived(msg);
        } else if (code == kCodeQuestionnaire || code == kCodeExam) {
            // Questionnaire and exam pushes have the same shape and differ in their key names and
            // in the event raised.
            const bool exam = code == kCodeExam;
            const std::string id = Text(ap, exam ? kKeyTestId : kKeyIntgId);
            const std::string title = Text(ap, exam ? kKeyTestName : kKeyIntgTitle);
            // The claimed manager type is checked here in addition to the sender rule: a text
            // other than "anchor" or "roomAdmin" ends the command without an event.
            if (IdentityOf(Text(ap, kKeyManagerType), false) == Member_None) return;
            if (exam) {
                OnExamPushNotify(roomId, id, title);
            } else {
                OnQuestionnairePushNotify(roomId, id, title);
            }
        } else if (code == kCodeQuestionnairePacket || code == kCodeExamPacket) {
            const int result = Int(ap, kKeyCode);
            const std::string message = Text(ap, kKeyMessage);
            // Result code and message sit at the top of the parameter, the payment details in the
            // nested body. If the body is missing or not an object, the details are read from an
            // empty one. The room id passed on is the one in the body, not that of the envelope.
            const Json::Value& body = ObjectOrEmpty(ap[kKeyBody]);
            const std::string bodyRoomId = Text(body, kKeyRoomId);
            const std::string userId = Text(body, kKeyUserId);
            const int fen = Fen(body, kKeyRpMoney);
            if (code == kCodeQuestionnairePacket) {
                const std::string intgId = Text(body, kKeyIntgId);
                OnQuestionnaireRedPacketNotify(result, message, bodyRoomId, userId, intgId, fen);
            } else {
                const std::string examId = Text(body, kKeyExamId);
                const float score = TextFloat(body, kKeyScore);
                OnExamRedPacketNotify(result, message, bodyRoomId, userId, examId, fen, score);
            }
        } else if (code == kCodeCounters) {
            // The counters stand in the message root and not in the action parameter, unlike the
            // fields of the other room commands, apart from the lottery win's room id.
            const Json::Value& counters = ObjectOrEmpty(root);
            const std::string gifts = Text(counters, kKeyGiftCount);
            const std::string goods = Text(counters, kKeyGoods);
            const std::string members = Text(counters, kKeyMembers);
            VKLOG_INFO(kTagEvent, kLogCounters, gifts.c_str(), goods.c_str(), members.c_str());
            room_->giftCount = base::TextToInt(gifts, 10);
            room_->nowPerson = base::TextToInt(members, 10);
            // The count of likes can only grow here: with upCount 120 and goods "115" it stays
            // 120, with "130" it becomes 130. An older message arriving late thus cannot turn it
            // back. Gifts and members take the new value as it is.
            room_->upCount = std::max(room_->upCount, base::TextToInt(goods, 10));
            OnRoomCountChanged(room_);
        } else if (code == kCodeWebFilePage) {
            const std::string fileSender = Text(ap, kKeySender);
            const std::string fileId = Text(ap, kKeyFileId);
            const int pageNo = TextInt(ap, kKeyPageNo);
            // The page is remembered in the room before the event, which then reports the stored
            // values. Closing the file raises its event without resetting them.
            room_->fileId = fileId;
            room_->filePageNo = pageNo;
            OnWebFilePageNotify(fileSender, room_->fileId, room_->filePageNo);
        } else if (code == kCodeWebFileClose) {
            OnWebFileCloseNotify(Text(ap, kKeySender), Text(ap, kKeyFileId));
        } else if (code == kCodeSecretAuthorize) {
            const int status = TextInt(ap, kKeyStatus);
            const std::string userId = Text(ap, kKeyAuthorizeUserId);
            // Authorisation has a meaning in secret rooms; in a room of another kind the command
            // is ignored.
            if (room_->liveKind != kLiveKindSecret) return;
            OnSecretAuthorizeNotify(userId, static_cast<AuthorizeStat>(status));
        } else if (code == kCodeLotteryPush) {
            const std::string lotterySender = Text(ap, kKeySender);
            const std::string lotteryId = Text(ap, kKeyLotteryId);
            const int remaining = Int(ap, kKeyRemainingTime);
            OnLotteryPushNotify(roomId, lotterySender, lotteryId, remaining);
        } else if (code == kCodeLotteryWin) {
            // The room id comes from the envelope in the message root, while the prize and winner
            // come from the parameter.
            const std::string winRoomId = Text(ObjectOrEmpty(root), kKeyRoomIdEnvelope);
            OnLotteryWinNotify(winRoomId, Text(ap, kKeyPrizeName), Text(ap, kKeyUserName));
        }
    });
    if (!read) VKLOG_WARN(kTagRoom, kLogUnreadable, code.c_str());
    return true;
}

// Puts a user on stage. When the command names a previous anchor, that one is reported as stopped
// first, so listeners see the place freed before it is taken. Then the new user is added to the
// room and the start is announced. An unknown manager or apply type drops the command before any
// of this.
void ChatRoomService::StartPlayReceived(const Im::TxCustomMsg& msg) {
    const Json::Value& ap = ObjectOrEmpty(msg.actionParamValue);
    const std::string userId = Text(ap, kKeySender);
    const std::string name = Text(ap, kKeySenderName);
    const std::string avatar = Text(ap, kKeySenderAvatar);
    const int gender = GenderOf(Text(ap, kKeySenderGender));
    const PlayType type = ParseApplyType(Text(ap, kKeyApplyType));
    const int connect = ParseConnectType(Text(ap, kKeyConnectType));
    const std::string oldAnchorId = Text(ap, kKeyOldAnchorId);
    const MemberIdentity identity = IdentityOf(Text(ap, kKeyManagerType), false);
    if (identity == Member_None || type == Type_Invalid) return;
    // Passes false as the last argument, where a stop command of its own (code 4103) passes true,
    // so listeners can tell a replacement from a real stop.
    if (!oldAnchorId.empty()) OnStopPlayNotify(msg.RoomId, oldAnchorId, type, identity, false);
    auto* user = new LiveUserInfo;
    user->userId = userId;
    user->userName = name;
    user->userPhoto = avatar;
    user->gender = gender;
    AddRoomUser(user, true);
    // Gives back the reference this method got from new, once AddRoomUser has been handed the
    // user. The pointer must not be used after this, and the event below works with the strings
    // instead.
    user->Release();
    OnStartPlayNotify(msg.RoomId, userId, name, avatar, oldAnchorId, type, static_cast<ConnectType>(connect), true);
}

// Collects the complete seat list before applying it, so an entry that cannot be read ends the
// command through Read in Handle and the stage keeps its present order. A seqs value that is not
// an array results in an empty list.
void ChatRoomService::SeatOrderReceived(const Im::TxCustomMsg& msg) {
    const Json::Value& list = ObjectOrEmpty(msg.actionParamValue)[kKeySeqs];
    VideoSeqs seats;
    for (unsigned i = 0; list.isArray() && i < list.size(); ++i) {
        const Json::Value& element = ObjectOrEmpty(RoomReply::At(list, i));
        int connect = ParseConnectType(Text(element, kKeyConnectType));
        // An entry without a known connect type takes the one that suits the room: audio when
        // liveMode is 1, video otherwise.
        if (connect == Connect_Unknown) connect = room_->liveMode == kLiveModeSound ? Connect_Audio : Connect_Video;
        seats.emplace_back(Int(element, kKeyIndex), ParseVideoType(Text(element, kKeyVideoType)), connect,
                           Text(element, kKeyUserId), FlagIfBool(element, kKeyHide));
    }
    // No order is applied while the room has no live anchor.
    if (room_->liveAnchor.userId.empty()) return;
    ApplyVideoSeqs(seats);
}

// Announces a member coming or going. The extra data is optional JSON packed as text inside the
// parameter. If it is empty, malformed or not an object, the event is still raised, with a null
// info, so listeners have to expect null.
void ChatRoomService::MemberReceived(const Im::TxCustomMsg& msg) {
    const Json::Value& ap = ObjectOrEmpty(msg.actionParamValue);
    const std::string userId = Text(ap, kKeyUserId);
    const std::string userType = Text(ap, kKeyUserType);
    const bool isIn = RoomReply::Bool(ap, kKeyIsIn);
    const std::string exData = Text(ap, kKeyExData);
    SPswLiveUserInfo* info = nullptr;
    Json::Value extra;
    bool parsed = false;
    // Caught here and not left to Read in Handle, since a parse error in the optional text would
    // otherwise end the whole command and lose the enter or leave event.
    try {
        parsed = !exData.empty() && Im::ParseJsonText(exData, extra) && extra.isObject();
    } catch (const std::exception&) {
        parsed = false;
    }
    if (parsed) {
        // Held by a unique_ptr until the fields were read, so a half-filled record is destroyed.
        // After release the raw pointer in info carries the ownership.
        auto record = std::make_unique<SPswLiveUserInfo>();
        const bool read = RoomReply::Read([&] {
            record->status = Int(extra, kKeyAuthStat);
            record->secretType = Int(extra, kKeyUserRole);
            record->name = Text(extra, kKeyUserName);
            record->enterpriseId = Text(extra, kKeyEnterpriseId);
        });
        if (read) {
            record->userId = userId;
            record->authorizeStatus = room_->secretType;
            info = record.release();
        }
    }
    const MemberIdentity identity = IdentityOf(userType, true);
    // Viewers are accepted here, unlike in the staff commands, because IdentityOf is called with
    // true. An unknown user type raises no event.
    if (identity != Member_None) OnUserEnterLeaveNotify(msg.RoomId, userId, identity, isIn, info);
    // Runs whether or not the event was raised. The record is therefore borrowed by the listeners
    // for the duration of the event.
    base::SafeRelease(info);
}

// Records an application to go on stage. Anchors and viewers have separate lists, and other play
// types are ignored. Applying again moves the user to the end with the new name and photo, so a
// user appears once in a list.
void ChatRoomService::ApplyReceived(std::string roomId, std::string userId, std::string userName, std::string userPhoto,
                                    PlayType type) {
    if (!IsCurrentRoom(roomId)) return;
    if (type == Type_AnchorApply) {
        RemoveFromList(room_->anchorApplies, userId);
        room_->anchorApplies.emplace_back(userId, userName, userPhoto);
        // Reports the entries whose status is 1, not the length of the list, which may be larger.
        // The viewer branch below reports the plain size.
        const auto applying = std::count_if(room_->anchorApplies.begin(), room_->anchorApplies.end(),
                                            [](const PreparePlayUser& user) { return user.status == 1; });
        OnApplyListChanged(static_cast<int>(applying));
        return;
    }
    if (type != Type_ViewerApply) return;
    const PreparePlayUser* checked = room_->currentPrepareCheck.get();
    // A viewer who is being checked or has already passed is further along than an applicant.
    // Adding them again would put the same person in two lists, and GetRaiseHandUsers would then
    // show them twice.
    if (checked != nullptr && checked->userId == userId) return;
    if (FindInVector(room_->preparedViewers, userId) != room_->preparedViewers.end()) return;
    RemoveFromList(room_->viewerApplies, userId);
    room_->viewerApplies.emplace_back(userId, userName, userPhoto);
    OnStageListChanged(static_cast<int>(room_->viewerApplies.size()));
}

// Withdraws an application. It affects the waiting lists alone: a viewer already under check or
// prepared stays there. Removing a user who is not listed changes nothing, but the viewer count is
// still reported.
void ChatRoomService::CancelApplyReceived(std::string roomId, std::string userId, PlayType type) {
    if (!IsCurrentRoom(roomId)) return;
    if (type == Type_AnchorApply) {
        RemoveFromList(room_->anchorApplies, userId);
    } else if (type == Type_ViewerApply) {
        RemoveFromList(room_->viewerApplies, userId);
        OnStageListChanged(static_cast<int>(room_->viewerApplies.size()));
    }
}

// Opening anchor applications keeps the waiting ones and closing drops them. For viewers, both
// directions start from an empty list.
void ChatRoomService::ApplySwitchReceived(std::string roomId, PlayType type, bool enable) {
    if (!IsCurrentRoom(roomId)) return;
    if (type == Type_AnchorApply) {
        room_->anchorApplyOpen = enable;
        if (enable) return;
        room_->anchorApplies.clear();
        OnApplyListChanged(0);
    } else if (type == Type_ViewerApply) {
        room_->viewerApplyOpen = enable;
        room_->viewerApplies.clear();
        OnStageListChanged(0);
    }
}

// Each switch, on or off, begins a new round, so the own signed-in mark is cleared in both cases.
void ChatRoomService::SignInSwitchReceived(std::string roomId, bool enable) {
    if (!IsCurrentRoom(roomId)) return;
    room_->signInOpen = enable;
    room_->signedIn = false;
}

// Starts the check of a user about to go on stage. For an anchor it just remembers the candidate.
// For viewers it fills the single currentPrepareCheck, replacing an earlier one, and starts a
// timer that drops the check when its time is up. PrepareCheckResultReceived is the way out for a
// check that passes.
void ChatRoomService::PrepareCheckReceived(std::string roomId, std::string, std::string userId, std::string userName,
                                           PlayType type, std::string context, int overTime) {
    if (!IsCurrentRoom(roomId)) return;
    if (type == Type_AnchorApply) {
        auto applied = FindInList(room_->anchorApplies, userId);
        // An anchor who did not apply leaves the former candidate in place, since there is no
        // entry to copy.
        if (applied != room_->anchorApplies.end()) room_->anchorCandidate = *applied;
        return;
    }
    uint64_t* trackTimer = nullptr;
    int64_t limitSec = 0;
    if (type == Type_ViewerApply) {
        auto applied = FindInList(room_->viewerApplies, userId);
        // A viewer check needs a waiting application; without one it is ignored, and a running
        // check is left alone.
        if (applied == room_->viewerApplies.end()) return;
        room_->currentPrepareCheck = std::make_unique<PreparePlayUser>(applied->userId, applied->userName,
                                                                       applied->userPhoto, context, Type_ViewerApply);
        // Erased after the copy above, because the iterator is invalid from here on. The viewer
        // now counts as under check, so the reported number of applicants falls by one.
        room_->viewerApplies.erase(applied);
        OnStageListChanged(static_cast<int>(room_->viewerApplies.size()));
        trackTimer = &viewerApplyCheckTimer_;
        limitSec = overTime;
    } else if (type == Type_ViewerInvited) {
        room_->currentPrepareCheck =
            std::make_unique<PreparePlayUser>(userId, userName, std::string(), context, Type_ViewerInvited);
        trackTimer = &viewerInviteCheckTimer_;
        limitSec = kInvitationLimitSec;
    } else {
        return;
    }
    // Without a timer service the check stays pending until a result arrives or another check
    // replaces it.
    if (timer_ == nullptr) return;
    // The tracking timer of the previous check of this kind would otherwise tick on unseen until its check goes.
    KillTimer(*trackTimer);
    *trackTimer = timer_->SetRepeatTimer(kTrackTickMs, [this, userId, context, type, limitSec](uint64_t id) {
        TrackPrepareCheck(id, userId, context, type, limitSec);
    });
}

// Runs once a second for one check. The timer ends itself when its check was passed, replaced or
// lost with the room, or when the time is up; in the last case the check is dropped too.
void ChatRoomService::TrackPrepareCheck(uint64_t timerId, const std::string& userId, const std::string& context,
                                        PlayType type, int64_t limitSec) {
    const PreparePlayUser* check = room_ ? room_->currentPrepareCheck.get() : nullptr;
    // The context is part of the comparison because the same viewer can be checked again: a timer
    // from the earlier round must not end the later one. The references belong to the timer's
    // closure, so they are read before the timer is killed.
    if (check == nullptr || check->playType != type || check->userId != userId || check->context != context) {
        timer_->KillTimer(timerId);
        return;
    }
    const int64_t nowSec = win::WallMs() / 1000;
    // The limit itself still counts as in time: with 15 seconds, a check created at 100 survives
    // the tick at 115 and is dropped at 116.
    if (nowSec - check->createTime <= limitSec) return;
    room_->currentPrepareCheck.reset();
    timer_->KillTimer(timerId);
    // The list did not change, since the viewer had left it when the check began. The event tells
    // listeners that the check is gone, which alters what GetRaiseHandUsers returns.
    if (type == Type_ViewerApply) OnStageListChanged(static_cast<int>(room_->viewerApplies.size()));
}

// Moves the user under check to preparedViewers. The sender is the member who really sent the
// message and must be the one being checked.
void ChatRoomService::PrepareCheckResultReceived(std::string roomId, std::string sender, std::string context) {
    if (!IsCurrentRoom(roomId)) return;
    const PreparePlayUser* check = room_->currentPrepareCheck.get();
    // The context ties the answer to this round, so a late answer to an earlier check of the same
    // user is ignored. An empty sender is refused before the comparison.
    if (check == nullptr || sender.empty() || check->userId != sender || check->context != context) return;
    // A copy, because check points into currentPrepareCheck, which is reset below while the play
    // type is still needed.
    const PreparePlayUser passed = *check;
    if (passed.playType == Type_ViewerApply) {
        RemoveFromList(room_->viewerApplies, sender);
    } else if (passed.playType != Type_ViewerInvited) {
        return;
    }
    // Removing an older entry first keeps a user who passes a second time from being listed twice.
    RemoveFromVector(room_->preparedViewers, sender);
    room_->preparedViewers.push_back(passed);
    room_->currentPrepareCheck.reset();
    if (passed.playType == Type_ViewerApply) OnStageListChanged(static_cast<int>(room_->viewerApplies.size()));
}

// Second way in for the double-stream state, used when the IM layer passes it on directly and not
// through Handle. It repeats Handle's checks on room and sender and ends in the same event.
void ChatRoomService::onDoubleStreamCheck(Im::TxCustomMsg msg) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagRoom, "%s", kLogDoubleNoRoom);
        return;
    }
    if (msg.RoomId != room_->roomId) return;
    // A null parameter is enough, since the rule for this code names no member and the parameter
    // is not looked at. The message is treated as incoming.
    if (!SenderAllowed(kCodeDoubleStream, Json::Value::nullSingleton(), msg, false)) {
        VKLOG_WARN(kTagRoom, kLogRefused, kCodeDoubleStream, msg.rawSender.c_str());
        return;
    }
    OnDoubleStreamChanged(msg.actionParam == kDoubleStreamOn ? kDoubleStreamTwo : kDoubleStreamOne);
}
