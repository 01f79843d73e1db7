// The IM service module: hands every received custom message to the client's custom-element handlers on the UI
// thread, sends custom messages through the audio/video service with their local echo, and keeps the handlers of
// other members' requests: requests of this client wait for their response or their time-out, requests of others
// reach their command handler with a context to answer through. Its own custom-element handler consumes requests and
// responses; the chat-line operations are not built yet and only log.
//
// Threads: UI thread only, except HandleCustomMsgIncoming (any thread; see IImService).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Im/IImService.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IAVService;
class ITimer;
class ITrd;
class IUserSession;

namespace Im {

class CmdRespContext;

class ImService : public ModuleSingleton<ImService, IImService>, public TxCustomElemHandler {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // IImService
    void SendMsg(Conversation* conversation, ImMsg* msg, SendCallback done) override;
    std::string FilterSensitiveWords(MsgContent* content) override;
    void ParseMsgText(MsgContent* content, std::string text) override;
    void PostMsgs(std::vector<ImMsg*>& msgs) override;
    void PostMsg(ImMsg* msg) override;
    void SaveMsg(ImMsg* msg) override;
    std::vector<ImMsg*> QueryMsg(Conversation* conversation) override;
    void SendLiveRoomEnterMsg(std::string roomId, bool enter) override;
    void SendLiveRoomLeaveMsgForMoment(std::string roomId, bool leave) override;
    std::string FormatEmoticonId(int id) override;
    std::string GetEmoticonPath2x(std::string code) override;
    std::string GetGiftImagePath(std::string code) override;
    void AddObserver(void* observer) override;
    void AddCustomElemHandler(TxCustomElemHandler* handler) override;
    void SendCustomMsg(MsgSendInfo& to, Json::Value& message, std::string userAction, std::string actionParam,
                       SendCallback done) override;
    void SendTxCustomMsg(MsgSendInfo& to, Json::Value& message, SendCallback done) override;
    void SendRoomCustomMsg(std::string roomId, Json::Value& message, SendCallback done) override;
    void SendReq(MsgSendInfo& to, std::string userAction, const Json::Value& param, ReqCallback done,
                 int timeoutSeconds) override;
    void SendReqToPeer(std::string peerId, std::string userAction, const Json::Value& param, ReqCallback done,
                       int timeoutSeconds) override;
    void SendNotify(MsgSendInfo& to, std::string userAction, const Json::Value& param) override;
    void SendRoomNotify(std::string roomId, std::string userAction, const Json::Value& param) override;
    bool RegCmdHandler(std::string userAction, CmdHandler handler) override;
    void UnRegCmdHandler(std::string userAction) override;
    void CompleteNow(std::string text, CompleteCallback done) override;
    void LoadSensitiveWords(WordsCallback done) override;
    void HandleCustomMsgIncoming(Json::Value& message, const TxCustomMsg& record, bool outgoing) override;

    // TxCustomElemHandler: the module's own handler.
    bool Handle(const Json::Value& root, const TxCustomMsg& msg, bool outgoing) override;

    // The session's login event.
    void OnLogin();
    // Sends `context`'s answer `result` over `to` and deletes the context (CmdRespContext::Reply).
    void Answer(CmdRespContext* context, const MsgSendInfo& to, const Json::Value& result);
    // Completes with (5, {"message": "请求超时"}) every pending request older than its time-out (the 1000 ms job).
    void OnReqOverTimeCheck();

private:
    friend class ModuleSingleton<ImService, IImService>;
    ImService();
    ~ImService() override;

    // One request of this client waiting for its response.
    struct ReqContext {
        ReqCallback done;
        int64_t timeoutMs = 0;
        uint64_t startMs = 0;
    };

    // Offers the message to the handlers in turn until one consumes it (UI thread).
    void Dispatch(const Json::Value& message, const TxCustomMsg& record, bool outgoing);
    // The response and request branches of the own handler.
    void HandleResponse(const TxCustomMsg& msg);
    void HandleRequest(const TxCustomMsg& msg);

    IUserSession* session_ = nullptr;
    IAVService* av_ = nullptr;
    ITimer* timer_ = nullptr;
    uint64_t overTimeJob_ = 0;
    // Read by HandleCustomMsgIncoming on IM threads.
    std::atomic<ITrd*> trd_{nullptr};

    std::vector<TxCustomElemHandler*> handlers_;
    std::vector<void*> observers_;
    std::map<std::string, CmdHandler> cmdHandlers_;
    std::map<std::string, ReqContext> pending_;                // by request id
    std::vector<std::unique_ptr<CmdRespContext>> unanswered_;  // requests of others whose handler has not answered

    // Tasks posted to the UI thread find this expired once the module is gone. `aliveRef_` is taken once, so IM
    // threads copy it without touching the token.
    base::WeakToken alive_;
    const base::WeakToken::Ref aliveRef_;
    VK_THREAD_CHECKER(ownerThread_);
};

}  // namespace Im
