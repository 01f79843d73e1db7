// The IM service module: the door of received custom messages to the UI thread, the sending of custom messages with
// their local echo, and the request handlers' table.
#include "Service/Im/ImService.h"

#include <cstring>
#include <memory>

#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/Im/Conversation.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTagProto = "proto.im";
constexpr const char* kTagCmd = "im.cmd";
constexpr const char* kTagSend = "im.send";
constexpr const char* kLogIncoming = "%s sender:%s; id:%s; roomId:%s \n%s";
constexpr const char* kMarkOutgoing = "\n===>";
constexpr const char* kMarkIncoming = "\n<===";
constexpr const char* kLogRegFail = "reg cmd handler fail. cmd:%s";
constexpr const char* kLogTooLong = "custom message refused: %zu bytes, at most %zu. userAction:%s";
constexpr const char* kLogNoAv = "custom message refused: no audio/video service. userAction:%s";
constexpr const char* kLogNoThread = "custom message dropped: no thread service. userAction:%s";
constexpr const char* kLogNotBuilt = "%s: not available yet";
constexpr const char* kLogLogin = "IM service: login";
constexpr const char* kTextTooLong = "message too long";
constexpr const char* kTextNoAv = "no audio/video service";
constexpr const char* kChatLineAction = "7";
constexpr const char* kKeyUserAction = "userAction";
constexpr const char* kKeyActionParam = "actionParam";
constexpr const char* kSendDesc = "SendTxCustomMsg";
constexpr int kRefused = 1;

// The most envelope text an IM custom message carries (its data field keeps a final zero).
constexpr size_t kMaxEnvelopeBytes = sizeof(IMCustomMsg::data) - 1;

// The userAction of a message object, for log lines.
std::string ActionOf(const Json::Value& message) { return Im::ReadTxCustomMsg(message, std::string()).userAction; }

void LogNotBuilt(const char* operation) { VKLOG_WARN(kTagSend, kLogNotBuilt, operation); }

// The session's login event, removable by type.
struct LoginHandler {
    Im::ImService* service;
    void operator()() const { service->OnLogin(); }
};

}  // namespace

namespace Im {

ImService::ImService() : aliveRef_(alive_.Token()) {}

ImService::~ImService() = default;

void ImService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    trd_.store(Get<ITrd>());
    session_ = Get<IUserSession>();
    if (session_) session_->LoginEvent += LoginHandler{this};
    av_ = Get<IAVService>();
    AddCustomElemHandler(this);
}

void ImService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (session_) session_->LoginEvent -= LoginHandler{this};
}

void ImService::OnLogin() { VKLOG_INFO(kTagProto, "%s", kLogLogin); }

void ImService::AddCustomElemHandler(TxCustomElemHandler* handler) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (handler != nullptr) handlers_.push_back(handler);
}

void ImService::AddObserver(void* observer) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    observers_.push_back(observer);
}

void ImService::HandleCustomMsgIncoming(Json::Value& message, const TxCustomMsg& record, bool outgoing) {
    if (record.userAction != kChatLineAction) {
        VKLOG_INFO(kTagProto, kLogIncoming, outgoing ? kMarkOutgoing : kMarkIncoming, record.sender.c_str(),
                   record.id.c_str(), record.RoomId.c_str(), StyledJson(message).c_str());
    }
    if (outgoing) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
        Dispatch(message, record, true);
        return;
    }
    ITrd* trd = trd_.load();
    if (trd == nullptr) {
        VKLOG_ERROR(kTagProto, kLogNoThread, record.userAction.c_str());
        return;
    }
    auto copy = std::make_shared<std::pair<Json::Value, TxCustomMsg>>(message, record);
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
        if (handlers_[i]->Handle(message, record, outgoing)) return;
    }
}

bool ImService::Handle(const Json::Value&, const TxCustomMsg&, bool) { return false; }

void ImService::SendTxCustomMsg(MsgSendInfo& to, Json::Value& message, SendCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const std::string envelope = StyledJson(message);
    if (envelope.size() > kMaxEnvelopeBytes) {
        // A cut envelope is broken JSON on every receiver: the message is refused whole.
        VKLOG_ERROR(kTagSend, kLogTooLong, envelope.size(), kMaxEnvelopeBytes, ActionOf(message).c_str());
        if (done) done(kRefused, kTextTooLong);
        return;
    }
    if (av_ == nullptr) {
        VKLOG_ERROR(kTagSend, kLogNoAv, ActionOf(message).c_str());
        if (done) done(kRefused, kTextNoAv);
        return;
    }
    auto data = std::make_unique<IMCustomMsg>();
    std::memset(data.get(), 0, sizeof *data);
    std::memcpy(data->data, envelope.data(), envelope.size());
    std::memcpy(data->desc, kSendDesc, std::strlen(kSendDesc));
    Conversation* conversation = to.GetConversation();
    if (conversation != nullptr && conversation->GetType() == Conversation::kSingle) {
        av_->SendC2CCustomMessage(conversation->GetId(), *data, to.GetSdkPriority());
    } else {
        av_->SendCustomMessage(*data, to.GetSdkPriority());
    }
    if (done) done(0, std::string());

    // The echo: this client's handlers see its own message as the other members will.
    Json::Value echo = message;
    TxCustomMsg record = ReadTxCustomMsg(echo, session_ ? session_->GetUserInfo().userId : std::string());
    record.id.clear();
    record.msgId.clear();
    record.time = -1;
    HandleCustomMsgIncoming(echo, record, true);
}

void ImService::SendCustomMsg(MsgSendInfo& to, Json::Value& message, std::string userAction, std::string actionParam,
                              SendCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    message[kKeyUserAction] = userAction;
    if (!actionParam.empty()) message[kKeyActionParam] = actionParam;
    SendTxCustomMsg(to, message, std::move(done));
}

bool ImService::RegCmdHandler(std::string userAction, CmdHandler handler) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!cmdHandlers_.emplace(userAction, std::move(handler)).second) {
        VKLOG_ERROR(kTagCmd, kLogRegFail, userAction.c_str());
        return false;
    }
    return true;
}

void ImService::UnRegCmdHandler(std::string userAction) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    cmdHandlers_.erase(userAction);
}

// Not built yet: each logs one line.
void ImService::SendMsg(Conversation*, ImMsg*, SendCallback) { LogNotBuilt("SendMsg"); }
std::string ImService::FilterSensitiveWords(MsgContent*) {
    LogNotBuilt("FilterSensitiveWords");
    return std::string();
}
void ImService::ParseMsgText(MsgContent*, std::string) { LogNotBuilt("ParseMsgText"); }
void ImService::PostMsgs(std::vector<ImMsg*>&) { LogNotBuilt("PostMsgs"); }
void ImService::PostMsg(ImMsg*) { LogNotBuilt("PostMsg"); }
void ImService::SaveMsg(ImMsg*) { LogNotBuilt("SaveMsg"); }
std::vector<ImMsg*> ImService::QueryMsg(Conversation*) {
    LogNotBuilt("QueryMsg");
    return {};
}
void ImService::SendLiveRoomEnterMsg(std::string, bool) { LogNotBuilt("SendLiveRoomEnterMsg"); }
void ImService::SendLiveRoomLeaveMsgForMoment(std::string, bool) { LogNotBuilt("SendLiveRoomLeaveMsgForMoment"); }
std::string ImService::FormatEmoticonId(int) {
    LogNotBuilt("FormatEmoticonId");
    return std::string();
}
std::string ImService::GetEmoticonPath2x(std::string) {
    LogNotBuilt("GetEmoticonPath2x");
    return std::string();
}
std::string ImService::GetGiftImagePath(std::string) {
    LogNotBuilt("GetGiftImagePath");
    return std::string();
}
void ImService::SendRoomCustomMsg(std::string, Json::Value&, SendCallback) { LogNotBuilt("SendRoomCustomMsg"); }
void ImService::SendReq(MsgSendInfo&, std::string, const Json::Value&, ReqCallback, int) { LogNotBuilt("SendReq"); }
void ImService::SendReqToPeer(std::string, std::string, const Json::Value&, ReqCallback, int) {
    LogNotBuilt("SendReqToPeer");
}
void ImService::SendNotify(MsgSendInfo&, std::string, const Json::Value&) { LogNotBuilt("SendNotify"); }
void ImService::SendRoomNotify(std::string, std::string, const Json::Value&) { LogNotBuilt("SendRoomNotify"); }
void ImService::CompleteNow(std::string, CompleteCallback) { LogNotBuilt("CompleteNow"); }
void ImService::LoadSensitiveWords(WordsCallback) { LogNotBuilt("LoadSensitiveWords"); }

}  // namespace Im
