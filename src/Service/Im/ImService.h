// The IM service module: hands every received custom message to the client's custom-element handlers on the UI
// thread, sends custom messages through the audio/video service with their local echo, and keeps the handlers of
// other members' requests. Its own custom-element handler consumes nothing yet; the chat-line operations and the
// request exchange are not built yet and only log.
//
// Threads: UI thread only, except HandleCustomMsgIncoming (any thread; see IImService).
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Im/IImService.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IAVService;
class ITrd;
class IUserSession;

namespace Im {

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

private:
    friend class ModuleSingleton<ImService, IImService>;
    ImService();
    ~ImService() override;

    // Offers the message to the handlers in turn until one consumes it (UI thread).
    void Dispatch(const Json::Value& message, const TxCustomMsg& record, bool outgoing);

    IUserSession* session_ = nullptr;
    IAVService* av_ = nullptr;
    // Read by HandleCustomMsgIncoming on IM threads.
    std::atomic<ITrd*> trd_{nullptr};

    std::vector<TxCustomElemHandler*> handlers_;
    std::vector<void*> observers_;
    std::map<std::string, CmdHandler> cmdHandlers_;

    // Tasks posted to the UI thread find this expired once the module is gone. `aliveRef_` is taken once, so IM
    // threads copy it without touching the token.
    base::WeakToken alive_;
    const base::WeakToken::Ref aliveRef_;
    VK_THREAD_CHECKER(ownerThread_);
};

}  // namespace Im
