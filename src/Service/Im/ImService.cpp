// The IM service module: the door of received custom messages to the UI thread, the sending of custom messages with
// their local echo, requests and notifies with their responses and time-outs, and the request handlers' table.
#include "Service/Im/ImService.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RoomSenders.h"
#include "Service/Config/IConfig.h"
#include "Service/Gift/Gift.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/CmdRespContext.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/Conversation.h"
#include "Service/Im/ImSender.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "win/Clock.h"

namespace {

// Routes IM custom messages both ways. A received one is copied, posted to the UI thread and
// offered by Dispatch to the handlers, of which the service itself is one: its Handle sorts out
// responses, requests, gifts, mutes and chat lines. SendTxCustomMsg hands a message to the
// audio/video service and then sends an echo of it through the same Dispatch. An own request waits
// in pending_ until HandleResponse or the timer removes it; another member's request waits in
// unanswered_ until Answer does. Load must come first, as it looks up the services and registers
// the handler.
constexpr const char* kTagProto = "proto.im";
constexpr const char* kTagCmd = "im.cmd";
constexpr const char* kTagSend = "im.send";
constexpr const char* kTagReq = "im.proto";
constexpr const char* kLogSendReq = "SendReq context->id:%s";
constexpr const char* kLogSaveFail = "save cmd fail. id:%s cmd:%s";
constexpr const char* kLogUnknownResp = "unknown resp. id:%s";
constexpr const char* kLogParseResp = "parse cmd resp fail. data: %s";
constexpr const char* kLogOverTime = "req over time. id: %s";
constexpr const char* kTextOverTime = "请求超时";
constexpr const char* kKeyId = "id";
constexpr const char* kKeyType = "type";
constexpr const char* kKeyRoomId = "RoomId";
// Key inside a request's parameter; kKeyRoomId is the message's own key. JSON keys are
// case-sensitive, so the two can't be swapped.
constexpr const char* kKeyParamRoomId = "roomId";
constexpr const char* kKeyMessage = "message";
constexpr const char* kKeyCode = "code";
constexpr const char* kTypeRequest = "req";
constexpr const char* kTypeResponse = "resp";
constexpr const char* kTypeNotify = "notify";
constexpr int kOverTimeJobMs = 1000;
constexpr int kCodeTimeout = 5;
constexpr int kCodeBadResponse = 6;
constexpr const char* kLogIncoming = "%s sender:%s; id:%s; roomId:%s \n%s";
constexpr const char* kMarkOutgoing = "\n===>";
constexpr const char* kMarkIncoming = "\n<===";
constexpr const char* kLogRegFail = "reg cmd handler fail. cmd:%s";
constexpr const char* kLogTooLong = "custom message refused: %zu bytes, at most %zu. userAction:%s";
constexpr const char* kLogNoAv = "custom message refused: no audio/video service. userAction:%s";
constexpr const char* kLogNoThread = "custom message dropped: no thread service. userAction:%s";
constexpr const char* kLogOtherResponder = "resp from another sender ignored. id:%s sender:%s";
constexpr const char* kTagGift = "gift.receive";
constexpr const char* kLogGiftParse = "parse gift msg fail. data:%s";
constexpr const char* kLogGift = "gift <=== id:%s name:%s price:%s count:%s pic:%s";
constexpr const char* kTagEvent = "liveroom.event";
constexpr const char* kLogMute = "[mute] roomId:%s userId:%s name:%s";
constexpr const char* kLogRoomMute = "[mute] roomId:%s";
constexpr const char* kLogRoomUnmute = "[unmute] roomId:%s";
constexpr const char* kLogMuteRefused = "mute refused: sender:%s roomId:%s";
constexpr const char* kLogMuteNoUser = "mute without a user ignored. roomId:%s";
constexpr const char* kActionIgnored = "3";
constexpr const char* kActionGift = "6";
constexpr const char* kActionMute = "9";
// These two are compared with the actionParam of a chat line, while kActionMute is compared with
// userAction; that both hold "9" does not make them one value.
constexpr const char* kParamMuteUser = "9";
constexpr const char* kParamMuteRoom = "13";
constexpr const char* kKeyMuteUserId = "MuteUserId";
constexpr const char* kMuted = "1";
constexpr const char* kKeyGiftCode = "giftCode";
constexpr const char* kKeyGiftCount = "giftCount";
constexpr const char* kKeyGiftName = "giftName";
constexpr const char* kKeyGiftPic = "giftPic";
constexpr const char* kKeyGiftPrice = "giftPrice";
constexpr const char* kTextTooLong = "message too long";
constexpr const char* kTextNoAv = "no audio/video service";
constexpr const char* kChatLineAction = "7";
constexpr const char* kKeyUserAction = "userAction";
constexpr const char* kKeyActionParam = "actionParam";
constexpr const char* kSendDesc = "SendTxCustomMsg";
constexpr int kRefused = 1;
// Room presence messages go at the SDK's normal priority.
constexpr int kPresenceSdkPriority = 1;

// The most envelope text an IM custom message carries (its data field keeps a final zero).
constexpr size_t kMaxEnvelopeBytes = sizeof(IMCustomMsg::data) - 1;

// The userAction of a message object, for log lines.
std::string ActionOf(const Json::Value& message) { return Im::ReadTxCustomMsg(message, std::string()).userAction; }

// {"message": text}: what a request's completion gets when no response could come.
Json::Value MessageObject(const std::string& text) {
    Json::Value value(Json::objectValue);
    value[kKeyMessage] = text;
    return value;
}

// The "code" of a response's parameter; false when the parameter is not a JSON object or its code is no integer.
bool ResponseCode(const std::string& text, Json::Value& parsed, int& code) {
    try {
        if (!Im::ParseJsonText(text, parsed) || !parsed.isObject()) return false;
        // A lookup in a non-const Json::Value adds the missing member as null, so a response
        // without a code reaches its completion with "code": null in it.
        const Json::Value& member = parsed[kKeyCode];
        // A missing or null code counts as success: {} gives 0, {"code": 3} gives 3, and {"code":
        // "3"} is refused because a text is no integer.
        if (member.isNull()) {
            code = 0;
            return true;
        }
        if (!member.isInt()) return false;
        code = member.asInt();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The session's login and logout events, removable by type.
struct LoginHandler {
    Im::ImService* service;
    void operator()() const { service->OnLogin(); }
};
struct LogoutHandler {
    Im::ImService* service;
    void operator()() const { service->OnLogout(); }
};

}  // namespace

namespace Im {

// The reference is made once here, so that HandleCustomMsgIncoming has one ready to copy on
// whatever thread it is called.
ImService::ImService() : aliveRef_(alive_.Token()) {}

ImService::~ImService() = default;

// Looks up the other services, several of which may be absent; the code that uses them checks for
// null. Subscriptions and the timer made here are undone in UnLoad.
void ImService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    app_ = Get<IApp>();
    // Stored atomically because HandleCustomMsgIncoming reads it on other threads; the remaining
    // service pointers are used on the UI thread.
    trd_.store(Get<ITrd>());
    store_.SetTrd(trd_.load());
    timer_ = Get<ITimer>();
    http_ = Get<IHttpClient>();
    config_ = Get<IConfig>();
    chat_ = Get<IChatRoom>();
    session_ = Get<IUserSession>();
    if (session_) {
        session_->LoginEvent += LoginHandler{this};
        session_->LogoutEvent += LogoutHandler{this};
    }
    LoadEmoticonList();
    av_ = Get<IAVService>();
    // The service takes its own place in the handler list. A handler added before this point is
    // asked earlier and can consume a message, even a response or a mute, before Handle sees it.
    AddCustomElemHandler(this);
    // The timer id doubles as the sign that the job runs, so a repeated Load does not start a
    // second one.
    if (timer_ && overTimeJob_ == 0) {
        overTimeJob_ = timer_->SetRepeatTimer(kOverTimeJobMs, [this](uint64_t) { OnReqOverTimeCheck(); });
    }
}

void ImService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (session_) {
        session_->LoginEvent -= LoginHandler{this};
        session_->LogoutEvent -= LogoutHandler{this};
    }
    if (overTimeJob_ != 0 && timer_) timer_->KillTimer(overTimeJob_);
    // Zero lets a later Load start the job again.
    overTimeJob_ = 0;
    StopWordLists();
    store_.Close();
}

void ImService::AddCustomElemHandler(TxCustomElemHandler* handler) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Null is dropped here, so Dispatch can call each entry unchecked. Duplicates are kept: a
    // handler added twice is asked twice about a message that nobody consumes.
    if (handler != nullptr) handlers_.push_back(handler);
}

void ImService::RemoveCustomElemHandler(TxCustomElemHandler* handler) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

void ImService::AddObserver(void* observer) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    observers_.push_back(observer);
}

void ImService::HandleCustomMsgIncoming(Json::Value& message, const TxCustomMsg& record, bool outgoing) {
    // Chat lines stay out of this log, and so do the mutes that travel as chat lines; those are
    // logged by their own handlers.
    if (record.userAction != kChatLineAction) {
        VKLOG_INFO(kTagProto, kLogIncoming, outgoing ? kMarkOutgoing : kMarkIncoming, record.sender.c_str(),
                   record.id.c_str(), record.RoomId.c_str(), base::MaskSecrets(StyledJson(message)).c_str());
    }
    if (outgoing) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
        // Runs the handlers inside the caller's call: when a send returns, its echo has already
        // been handled.
        Dispatch(message, record, true);
        return;
    }
    ITrd* trd = trd_.load();
    if (trd == nullptr) {
        VKLOG_ERROR(kTagProto, kLogNoThread, record.userAction.c_str());
        return;
    }
    // The caller's message and record may be gone when the task runs, so it owns copies. Both sit
    // in one shared block, and copying the task does not copy the JSON again.
    auto copy = std::make_shared<std::pair<Json::Value, TxCustomMsg>>(message, record);
    // Taken before the post, so time spent waiting in the UI thread's queue does not count.
    copy->second.time = win::WallMs();  // its arrival
    // The service may be destroyed while the task is queued. The task captures this reference and
    // checks it before it touches the service.
    base::WeakToken::Ref alive = aliveRef_;
    trd->Post(
        ITrd::kUiThread,
        [this, alive, copy](void*) {
            if (alive.IsValid()) Dispatch(copy->first, copy->second, false);
        },
        nullptr);
}

void ImService::Dispatch(const Json::Value& message, const TxCustomMsg& record, bool outgoing) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // A handler may add handlers while it runs; they are asked too.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        // The entry is looked up by index in every round, because a handler that adds another may
        // make the vector move its storage, which would break an iterator. The first handler to
        // return true ends the round.
        if (handlers_[i]->Handle(message, record, outgoing)) return;
    }
}

// The service's own turn as a handler. True means consumed; false, for an action it does not know,
// passes the message on to the next handler.
bool ImService::Handle(const Json::Value& root, const TxCustomMsg& msg, bool outgoing) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Requests and responses are told by type, before the action is looked at, since their
    // userAction names a command. They are consumed even when no command handler or pending
    // request matches.
    if (msg.type == TxCustomMsg::kResponse || msg.type == TxCustomMsg::kRequest) {
        // The echo of an own request or response is consumed without effect.
        if (outgoing) return true;
        if (msg.type == TxCustomMsg::kResponse) {
            HandleResponse(msg);
        } else {
            HandleRequest(msg);
        }
        return true;
    }
    const std::string& action = msg.userAction;
    if (action == kActionIgnored) return true;
    if (action == kActionGift) {
        HandleGift(msg);
    } else if (action == kChatLineAction) {
        // A chat line can carry a mute in its actionParam: "9" for a user, "13" for the room. The
        // line still goes on to HandleChatLine afterwards, also when the mute was refused.
        if (msg.actionParam == kParamMuteUser) HandleUserMute(root, msg, outgoing);
        if (msg.actionParam == kParamMuteRoom) HandleRoomMute(root, msg, outgoing);
        HandleChatLine(root, msg, outgoing);
    } else if (action == kActionMute) {
        HandleUserMute(root, msg, outgoing);
    } else {
        return false;
    }
    return true;
}

std::string ImService::OwnUserId() const { return session_ ? session_->GetUserInfo().userId : std::string(); }

// Decides whether the sender may act on the room. Platform senders pass for any room; everyone
// else must be staff of the current room, judged by the member id from MemberOf and not by a field
// of the body.
bool ImService::FromStaff(const TxCustomMsg& msg, bool outgoing, const std::string& roomId) const {
    const ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    if (IsServerSender(msg, outgoing, global)) return true;
    const ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // Staff can be checked just for the room that is open: with room 12 open, a member's message
    // for room 34 is refused. An empty roomId stands for the current room.
    if (room == nullptr || (!roomId.empty() && roomId != room->roomId)) return false;
    return IsRoomStaff(*room, MemberOf(msg, outgoing), OwnUserId());
}

// Runs for echoes too, so a gift sent by this client raises the same event as a received one.
void ImService::HandleGift(const TxCustomMsg& msg) {
    const Json::Value& param = msg.actionParamValue;
    if (!param.isObject()) {
        VKLOG_ERROR(kTagGift, kLogGiftParse, msg.actionParam.c_str());
        return;
    }
    const std::string code = MemberText(param, kKeyGiftCode);
    const std::string count = MemberText(param, kKeyGiftCount);
    const std::string name = MemberText(param, kKeyGiftName);
    const std::string pic = MemberText(param, kKeyGiftPic);
    const std::string price = MemberText(param, kKeyGiftPrice);
    VKLOG_INFO(kTagGift, kLogGift, code.c_str(), name.c_str(), price.c_str(), count.c_str(), pic.c_str());
    // Lives on the stack for the length of the event, so a receiver that needs the gift later must
    // copy its values.
    Gift gift(code, name, pic, std::string(), base::TextToInt(price));
    OnGiftReceived(msg.RoomId, msg.sender, msg.NickName, &gift, base::TextToInt(count));
}

bool ImService::MuteAllowed(const TxCustomMsg& msg, bool outgoing) const {
    // A message without a room is refused before the sender is looked at, even from a platform
    // sender; otherwise FromStaff would take the empty id as the current room.
    if (!msg.RoomId.empty() && FromStaff(msg, outgoing, msg.RoomId)) return true;
    // The id as received is preferred in the log, because it still shows whether the business
    // prefix was there.
    VKLOG_WARN(kTagEvent, kLogMuteRefused, msg.rawSender.empty() ? msg.sender.c_str() : msg.rawSender.c_str(),
               msg.RoomId.c_str());
    return false;
}

void ImService::HandleUserMute(const Json::Value& root, const TxCustomMsg& msg, bool outgoing) {
    if (!MuteAllowed(msg, outgoing)) return;
    // The muted user is named at the top level of the message, not in actionParam.
    const std::string userId = MemberText(root, kKeyMuteUserId);
    if (userId.empty()) {
        VKLOG_WARN(kTagEvent, kLogMuteNoUser, msg.RoomId.c_str());
        return;
    }
    VKLOG_INFO(kTagEvent, kLogMute, msg.RoomId.c_str(), userId.c_str(), msg.NickName.c_str());
    OnUserMuted(msg.RoomId, userId, msg.NickName);
}

void ImService::HandleRoomMute(const Json::Value& root, const TxCustomMsg& msg, bool outgoing) {
    if (!MuteAllowed(msg, outgoing)) return;
    // For a room mute the same key holds a flag instead of a user id: "1" mutes, and any other
    // value unmutes.
    const bool muted = MemberText(root, kKeyMuteUserId) == kMuted;
    VKLOG_INFO(kTagEvent, muted ? kLogRoomMute : kLogRoomUnmute, msg.RoomId.c_str());
    OnRoomMuted(msg.RoomId, muted);
}

void ImService::HandleResponse(const TxCustomMsg& msg) {
    // A response that comes after its time-out also ends here, because OnReqOverTimeCheck has
    // already removed the entry.
    auto found = pending_.find(msg.id);
    if (found == pending_.end()) {
        VKLOG_ERROR(kTagReq, kLogUnknownResp, msg.id.c_str());
        return;
    }
    // Ids are public and predictable: only the asked user (or, for a room, its room) answers.
    const ReqContext& asked = found->second;
    const bool fromAsked =
        asked.conversationType == Conversation::kSingle ? MemberOf(msg, false) == asked.peer : msg.RoomId == asked.peer;
    if (!fromAsked) {
        VKLOG_WARN(kTagReq, kLogOtherResponder, msg.id.c_str(),
                   msg.rawSender.empty() ? msg.sender.c_str() : msg.rawSender.c_str());
        // The entry stays pending, so the member who was asked can still answer, or the time-out
        // ends the request.
        return;
    }
    // The completion is moved out and the entry erased before it runs: it may send new requests,
    // which change pending_, and a second response with this id must find nothing.
    ReqCallback done = std::move(found->second.done);
    pending_.erase(found);
    Json::Value reply;
    int code = 0;
    if (!ResponseCode(msg.actionParam, reply, code)) {
        VKLOG_ERROR(kTagProto, kLogParseResp, msg.actionParam.c_str());
        code = kCodeBadResponse;
        // Drops whatever a failed parse left behind, so that code 6 comes with a null value.
        reply = Json::Value();
    }
    if (done) done(code, reply);
}

void ImService::HandleRequest(const TxCustomMsg& msg) {
    auto handler = cmdHandlers_.find(msg.userAction);
    // Without a handler nothing is sent back; the requester is left to its own time-out.
    if (handler == cmdHandlers_.end()) return;
    MsgSendInfo to;
    auto* peer = new ConvSingle(msg.sender, msg.RoomId);
    to.SetConversation(peer);
    // Gives up the reference from construction; from here on the conversation lives through the
    // one that `to` holds.
    peer->Release();
    to.SetPriority(msg.priorityKind);
    // The context is stored before the handler runs, so the handler may answer at once or keep the
    // pointer and answer later.
    unanswered_.push_back(std::make_unique<CmdRespContext>(this, msg.id, msg.userAction, msg.RoomId,
                                                           msg.actionParamValue, to, MemberOf(msg, false)));
    CmdRespContext* context = unanswered_.back().get();
    // Copies: the handler may register or drop handlers while it runs, and answering deletes the context.
    CmdHandler run = handler->second;
    const Json::Value param = msg.actionParamValue;
    // A handler that answers at once has deleted the context when this returns, so nothing may use
    // it afterwards.
    run(msg.userAction, param, context);
}

// Builds the response with the request's id, by which the requester finds its pending entry, then
// takes the context out of unanswered_ and sends.
void ImService::Answer(CmdRespContext* context, const MsgSendInfo& to, const Json::Value& result) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    Json::Value message(Json::objectValue);
    message[kKeyId] = context->Id();
    message[kKeyType] = kTypeResponse;
    message[kKeyUserAction] = context->UserAction();
    // The result travels as JSON text inside the JSON message; the receiving side parses it a
    // second time, as ResponseCode does.
    message[kKeyActionParam] = CompactJson(result);
    message[kKeyRoomId] = context->RoomId();
    // `to` is a member of the context that is about to go, so the send works on a copy.
    MsgSendInfo send = to;
    auto owned = std::find_if(unanswered_.begin(), unanswered_.end(),
                              [context](const std::unique_ptr<CmdRespContext>& c) { return c.get() == context; });
    std::unique_ptr<CmdRespContext> doomed;
    // The list is settled before the send, because the echo runs handlers that may answer other
    // requests and change it. `doomed` keeps the context alive until this function ends.
    if (owned != unanswered_.end()) {
        doomed = std::move(*owned);
        unanswered_.erase(owned);
    }
    SendTxCustomMsg(send, message, nullptr);
}

// Sends first and records the request afterwards, so that each failure can be reported at once and
// leaves no entry behind.
void ImService::SendReq(MsgSendInfo& to, std::string userAction, const Json::Value& param, ReqCallback done,
                        int timeoutSeconds) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string id = std::to_string(NextSequenceNumber());
    Json::Value message(Json::objectValue);
    message[kKeyId] = id;
    message[kKeyType] = kTypeRequest;
    message[kKeyUserAction] = userAction;
    message[kKeyActionParam] = CompactJson(param);
    const Json::Value& roomId = param.isObject() ? param[kKeyParamRoomId] : Json::Value::nullSingleton();
    // A numeric room id is turned into text, 12 into "12"; a missing one, or one that is neither
    // text nor number, gives "".
    message[kKeyRoomId] = roomId.isString() || roomId.isNumeric() ? roomId.asString() : std::string();
    VKLOG_INFO(kTagReq, kLogSendReq, id.c_str());
    // An entry with the same id would be overwritten and its completion lost, so the new request
    // is refused with code 1 and null before anything is sent.
    if (pending_.count(id) != 0) {
        VKLOG_ERROR(kTagReq, kLogSaveFail, id.c_str(), userAction.c_str());
        Json::Value none;
        if (done) done(1, none);
        return;
    }
    // A send the audio/video service never got (too long, no service) ends the request at once; it is never pending.
    int sendCode = 0;
    std::string sendText;
    // Capturing locals by reference works because SendTxCustomMsg runs the callback before it
    // returns and does not keep it. If it ever answered later, this would write to dead variables.
    SendTxCustomMsg(to, message, [&sendCode, &sendText](int code, std::string text) {
        sendCode = code;
        sendText = std::move(text);
    });
    if (sendCode != 0) {
        Json::Value failure = MessageObject(sendText);
        if (done) done(sendCode, failure);
        return;
    }
    Conversation* conversation = to.GetConversation();
    // No conversation counts as the room, matching the choice HandToAv makes when it sends.
    const int type = conversation ? conversation->GetType() : Conversation::kChatRoom;
    // Adding the entry after the send loses no response, since received messages get to this
    // thread as posted tasks. The seconds are widened to 64 bits before the multiplication, so a
    // large limit does not overflow int.
    pending_[id] = ReqContext{std::move(done), int64_t{timeoutSeconds} * 1000, win::NowMs(), type,
                              conversation ? conversation->GetId() : std::string()};
}

// Addresses the peer one-to-one, and HandleResponse therefore accepts an answer from that member
// and from nobody else.
void ImService::SendReqToPeer(std::string peerId, std::string userAction, const Json::Value& param, ReqCallback done,
                              int timeoutSeconds) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const Json::Value& roomId = param.isObject() ? param[kKeyParamRoomId] : Json::Value::nullSingleton();
    MsgSendInfo to;
    auto* peer = new ConvSingle(std::move(peerId), roomId.isString() ? roomId.asString() : std::string());
    to.SetConversation(peer);
    peer->Release();
    SendReq(to, std::move(userAction), param, std::move(done), timeoutSeconds);
}

// Sends without a completion and keeps nothing in pending_: a notify expects no response, and a
// refused one shows up in the log alone.
void ImService::SendNotify(MsgSendInfo& to, std::string userAction, const Json::Value& param) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    Json::Value message(Json::objectValue);
    message[kKeyId] = std::to_string(NextSequenceNumber());
    message[kKeyType] = kTypeNotify;
    message[kKeyUserAction] = userAction;
    message[kKeyActionParam] = CompactJson(param);
    Conversation* conversation = to.GetConversation();
    if (conversation != nullptr && conversation->GetType() == Conversation::kChatRoom) {
        message[kKeyRoomId] = conversation->GetId();
    }
    SendTxCustomMsg(to, message, nullptr);
}

void ImService::SendRoomNotify(std::string roomId, std::string userAction, const Json::Value& param) {
    MsgSendInfo to(roomId);
    SendNotify(to, std::move(userAction), param);
}

void ImService::SendRoomCustomMsg(std::string roomId, Json::Value& message, SendCallback done) {
    MsgSendInfo to(roomId);
    SendTxCustomMsg(to, message, std::move(done));
}

void ImService::OnReqOverTimeCheck() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const uint64_t now = win::NowMs();
    // Completions may send new requests: the expired ones are taken out first.
    std::vector<ReqCallback> expired;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Times out when more than the limit has passed. A request started at 5000 with a 10
        // second limit survives a check at 15000 (10000 <= 10000) and expires at the next one, at
        // 16000 (11000), so it can end about a second late.
        if (static_cast<int64_t>(now - it->second.startMs) <= it->second.timeoutMs) {
            ++it;
            continue;
        }
        VKLOG_ERROR(kTagReq, kLogOverTime, it->first.c_str());
        expired.push_back(std::move(it->second.done));
        // Erased before its completion runs, so a response that arrives later cannot complete it a
        // second time.
        it = pending_.erase(it);
    }
    for (ReqCallback& done : expired) {
        // Built anew for each completion, which gets it by non-const reference and may change it.
        Json::Value failure = MessageObject(kTextOverTime);
        if (done) done(kCodeTimeout, failure);
    }
}

// The common last step of presence and custom messages. Returns null once the message is handed
// over, else the text of the refusal, which callers test as the sign of failure.
const char* ImService::HandToAv(const Json::Value& message, const char* desc, const Conversation* conversation,
                                int sdkPriority) {
    // The limit applies to this styled text, the one that is sent, so its line breaks and
    // indentation count towards the size.
    const std::string envelope = StyledJson(message);
    if (envelope.size() > kMaxEnvelopeBytes) {
        // A cut envelope is broken JSON on every receiver: the message is refused whole.
        VKLOG_ERROR(kTagSend, kLogTooLong, envelope.size(), kMaxEnvelopeBytes, ActionOf(message).c_str());
        return kTextTooLong;
    }
    if (av_ == nullptr) {
        VKLOG_ERROR(kTagSend, kLogNoAv, ActionOf(message).c_str());
        return kTextNoAv;
    }
    auto data = std::make_unique<IMCustomMsg>();
    // Zeroing provides the final zero of both fields, since the copies below bring none: an
    // envelope of 8191 bytes leaves exactly the last byte of `data` for it.
    std::memset(data.get(), 0, sizeof *data);
    std::memcpy(data->data, envelope.data(), envelope.size());
    // An overlong description is cut to fit, while an overlong envelope is refused, because a
    // shortened description breaks no JSON.
    std::memcpy(data->desc, desc, std::min(std::strlen(desc), sizeof data->desc - 1));
    // A one-to-one conversation is addressed by the peer's id. The other call takes no room id, so
    // a room conversation's id is not passed on here.
    if (conversation != nullptr && conversation->GetType() == Conversation::kSingle) {
        av_->SendC2CCustomMessage(conversation->GetId(), *data, sdkPriority);
    } else {
        av_->SendCustomMessage(*data, sdkPriority);
    }
    return nullptr;
}

// Goes straight to HandToAv: no echo reaches the handlers, and a refusal is logged but not
// reported to the caller.
void ImService::SendPresence(const Json::Value& message, const char* desc) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    HandToAv(message, desc, nullptr, kPresenceSdkPriority);
}

void ImService::SendTxCustomMsg(MsgSendInfo& to, Json::Value& message, SendCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // A refused message gets no echo, so the handlers never see a line that was not sent.
    if (const char* failure = HandToAv(message, kSendDesc, to.GetConversation(), to.GetSdkPriority())) {
        if (done) done(kRefused, failure);
        return;
    }
    // Runs inside the call and before the echo; SendReq depends on having the result when this
    // function returns.
    if (done) done(0, std::string());

    // The echo: this client's handlers see its own message as the other members will.
    Json::Value echo = message;
    // The record is read from the message itself, so it keeps the type by which Handle drops the
    // echoes of own requests and responses.
    TxCustomMsg record = ReadTxCustomMsg(echo, session_ ? session_->GetUserInfo().userId : std::string());
    record.id.clear();
    record.msgId.clear();
    // An echo has no arrival time; a received message gets its own in HandleCustomMsgIncoming.
    record.time = -1;
    HandleCustomMsgIncoming(echo, record, true);
}

void ImService::SendCustomMsg(MsgSendInfo& to, Json::Value& message, std::string userAction, std::string actionParam,
                              SendCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    message[kKeyUserAction] = userAction;
    // An empty parameter leaves an "actionParam" that the caller already put in the message as it
    // is. Both keys are written into the caller's object and stay there after the send.
    if (!actionParam.empty()) message[kKeyActionParam] = actionParam;
    SendTxCustomMsg(to, message, std::move(done));
}

bool ImService::RegCmdHandler(std::string userAction, CmdHandler handler) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // emplace does not replace an existing entry, which keeps the first handler. The key is copied
    // and not moved, so userAction can still be logged below.
    if (!cmdHandlers_.emplace(userAction, std::move(handler)).second) {
        VKLOG_ERROR(kTagCmd, kLogRegFail, userAction.c_str());
        return false;
    }
    return true;
}

void ImService::UnRegCmdHandler(std::string userAction) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Requests already passed to the handler keep their contexts and can still be answered; later
    // ones find no handler and are dropped.
    cmdHandlers_.erase(userAction);
}

void ImService::CompleteNow(std::string, CompleteCallback done) {
    // The completion runs before this call returns, so the caller must have its own state ready by
    // then.
    if (done) done(0, std::string(), 0);
}

}  // namespace Im
