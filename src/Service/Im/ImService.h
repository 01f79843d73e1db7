// The IM service module: hands every received custom message to the client's custom-element handlers on the UI
// thread, sends custom messages through the audio/video service with their local echo, and keeps the handlers of
// other members' requests: requests of this client wait for their response or their time-out, requests of others
// reach their command handler with a context to answer through. Its own custom-element handler consumes requests and
// responses, gifts, mute notices and chat lines; a mute, and a line that speaks for the room's staff, count only
// from the room's anchors and assistants or the platform's senders. The chat lines: sending through the
// sensitive-word filter, emoticons as bracketed names, viewers' questions kept in msg.db (opened at each login, closed
// at logout, written on the database thread), and the two word lists, downloaded at each login and retried every second
// until they arrive or the user logs out.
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
#include "Service/Im/EmoticonList.h"
#include "Service/Im/IImService.h"
#include "Service/Im/MsgStore.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IApp;
class IAVService;
class IChatRoom;
class IConfig;
class IHttpClient;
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
    void RemoveCustomElemHandler(TxCustomElemHandler* handler) override;

    // TxCustomElemHandler: the module's own handler.
    bool Handle(const Json::Value& root, const TxCustomMsg& msg, bool outgoing) override;

    // The school word list's download, as LoadSensitiveWords.
    virtual void LoadSchoolSensitiveWords(WordsCallback done);
    // Sends a chat line: the content's text through the sensitive-word filter, the situation's code, "RoomId" when the
    // message's own conversation is a room; its echo is shown like a received line.
    virtual void SendImMsg(Conversation* conversation, ImMsg* msg, SendCallback done);

    // The session's login event: opens the user's msg.db and starts both word lists' downloads afresh.
    void OnLogin();
    // The session's logout event: closes msg.db and ends the word lists' downloads.
    void OnLogout();
    // The word lists in use.
    const std::vector<std::string>& GeneralWords() const { return generalWords_; }
    const std::vector<std::string>& SchoolWords() const { return schoolWords_; }
    // Sends `context`'s answer `result` over `to` and deletes the context (CmdRespContext::Reply).
    void Answer(CmdRespContext* context, const MsgSendInfo& to, const Json::Value& result);
    // Completes with (5, {"message": "请求超时"}) every pending request older than its time-out (the 1000 ms job).
    void OnReqOverTimeCheck();

private:
    friend class ModuleSingleton<ImService, IImService>;
    ImService();
    ~ImService() override;

    // One request of this client waiting for its response, and who may answer it: the user it was sent to, or for a
    // request to a room, anyone answering from that room.
    struct ReqContext {
        ReqCallback done;
        int64_t timeoutMs = 0;
        uint64_t startMs = 0;
        int conversationType = 0;
        std::string peer;
    };
    enum WordList { kGeneralList = 0, kSchoolList = 1, kWordListCount = 2 };

    // Offers the message to the handlers in turn until one consumes it (UI thread).
    void Dispatch(const Json::Value& message, const TxCustomMsg& record, bool outgoing);
    // The response and request branches of the own handler.
    void HandleResponse(const TxCustomMsg& msg);
    void HandleRequest(const TxCustomMsg& msg);
    // The gift, mute and chat-line branches of the own handler.
    void HandleGift(const TxCustomMsg& msg);
    void HandleUserMute(const Json::Value& root, const TxCustomMsg& msg, bool outgoing);
    void HandleRoomMute(const Json::Value& root, const TxCustomMsg& msg, bool outgoing);
    void HandleChatLine(const Json::Value& root, const TxCustomMsg& msg, bool outgoing);
    // Whether `msg` may act for the room's staff or the platform: from a sender of "im.serverSenders", or from an
    // anchor or assistant of the current room (the own user on an echo, in the own role). `roomId` is the room it is
    // for; "" (a one-to-one line) counts as the current room.
    bool FromStaff(const TxCustomMsg& msg, bool outgoing, const std::string& roomId) const;
    // Whether a mute of `msg` may act: for a room, from FromStaff (logged when not).
    bool MuteAllowed(const TxCustomMsg& msg, bool outgoing) const;
    std::string OwnUserId() const;
    // Writes `message` as the envelope and hands it to the audio/video service: one-to-one for a one-to-one
    // conversation, else to the room's group. Answers null, or the failure's text (nothing sent) when the envelope is
    // over 8191 bytes or there is no audio/video service.
    const char* HandToAv(const Json::Value& message, const char* desc, const Conversation* conversation,
                         int sdkPriority);
    // A room presence message: straight to the room's group, without echo.
    void SendPresence(const Json::Value& message, const char* desc);
    // Downloads one word list, again every second until it arrives, while `generation` is the current login's.
    void LoadWordList(WordList list, uint64_t generation, WordsCallback done);
    void StopWordLists();
    void LoadEmoticonList();

    IApp* app_ = nullptr;
    IConfig* config_ = nullptr;
    IHttpClient* http_ = nullptr;
    IChatRoom* chat_ = nullptr;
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

    EmoticonList emoticons_;
    MsgStore store_;
    std::vector<std::string> generalWords_;
    std::vector<std::string> schoolWords_;
    // Each login starts a new generation of word-list downloads; a logout ends the current one.
    uint64_t wordGeneration_ = 0;
    uint64_t wordRetryTimers_[kWordListCount] = {0, 0};

    // Tasks posted to the UI thread find this expired once the module is gone. `aliveRef_` is taken once, so IM
    // threads copy it without touching the token.
    base::WeakToken alive_;
    const base::WeakToken::Ref aliveRef_;
    VK_THREAD_CHECKER(ownerThread_);
};

}  // namespace Im
