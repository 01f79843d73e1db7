// The IM service: the one door for every IM custom message the client receives or sends. Received messages and the
// local echoes of sent ones are offered to the registered custom-element handlers; requests of other members reach
// the command handlers registered for their code; the chat-line operations and the room's mute and gift events live
// here too.
//
// Guarantees: HandleCustomMsgIncoming may be called on any thread (the media library's IM threads); a received
// message (outgoing false) is posted to the UI thread before any handler sees it, so the call returns without
// waiting for a handler, and received messages reach the handlers in the order they were handed in. An echo
// (outgoing true) is offered at once, on the calling thread. Every other operation, every completion and every event
// runs on the UI thread; each completion runs at most once.
//
// Threads: UI thread only, except HandleCustomMsgIncoming (any thread).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Module/HandlerList.h"
#include "Service/Im/TxCustomMsg.h"

class Gift;

namespace Im {

class CmdRespContext;
class Conversation;
class ImMsg;
class MsgContent;
class MsgSendInfo;
class TxCustomElemHandler;

class IImService {
public:
    // (code, text) of a send.
    using SendCallback = std::function<void(int, std::string)>;
    // (code, the response or a failure object) of a request.
    using ReqCallback = std::function<void(int, Json::Value&)>;
    // Handles a request of another member: (its userAction, its parsed actionParam, the context to answer through).
    using CmdHandler = std::function<void(std::string, const Json::Value&, CmdRespContext*)>;
    using WordsCallback = std::function<void(int, std::string, std::vector<std::string>)>;
    using CompleteCallback = std::function<void(int, std::string, int64_t)>;

    virtual ~IImService() = default;

    // Chat lines.
    virtual void SendMsg(Conversation* conversation, ImMsg* msg, SendCallback done) = 0;
    virtual std::string FilterSensitiveWords(MsgContent* content) = 0;
    virtual void ParseMsgText(MsgContent* content, std::string text) = 0;
    virtual void PostMsgs(std::vector<ImMsg*>& msgs) = 0;
    virtual void PostMsg(ImMsg* msg) = 0;
    virtual void SaveMsg(ImMsg* msg) = 0;
    virtual std::vector<ImMsg*> QueryMsg(Conversation* conversation) = 0;
    virtual void SendLiveRoomEnterMsg(std::string roomId, bool enter) = 0;
    virtual void SendLiveRoomLeaveMsgForMoment(std::string roomId, bool leave) = 0;
    virtual std::string FormatEmoticonId(int id) = 0;
    virtual std::string GetEmoticonPath2x(std::string code) = 0;
    virtual std::string GetGiftImagePath(std::string code) = 0;
    virtual void AddObserver(void* observer) = 0;

    // Appends a custom-element handler; handlers are asked in the order they were added.
    virtual void AddCustomElemHandler(TxCustomElemHandler* handler) = 0;
    // Sets "userAction" and, when `actionParam` is not empty, "actionParam" in `message`, then SendTxCustomMsg.
    virtual void SendCustomMsg(MsgSendInfo& to, Json::Value& message, std::string userAction, std::string actionParam,
                               SendCallback done) = 0;
    // Sends `message` as an IM custom message to the addressed conversation, answers `done` with (0, "") once the
    // message is handed to the audio/video service, then offers its echo (sender: the own user) to the handlers.
    // A message whose envelope is longer than 8191 bytes is refused with (1, "message too long"); nothing is sent.
    virtual void SendTxCustomMsg(MsgSendInfo& to, Json::Value& message, SendCallback done) = 0;
    virtual void SendRoomCustomMsg(std::string roomId, Json::Value& message, SendCallback done) = 0;
    // Sends a request ("type" "req", a new id, "RoomId" from the parameter's "roomId") and answers `done` once: with
    // the response's "code" and the response, with 6 and null for an unreadable response, with 5 and
    // {"message": "请求超时"} once `timeoutSeconds` have passed without one (checked every second), or at once with
    // the send's code and {"message": text} when the message could not be handed to the audio/video service.
    virtual void SendReq(MsgSendInfo& to, std::string userAction, const Json::Value& param, ReqCallback done,
                         int timeoutSeconds) = 0;
    virtual void SendReqToPeer(std::string peerId, std::string userAction, const Json::Value& param, ReqCallback done,
                               int timeoutSeconds) = 0;
    // Sends a notify (a new id; "RoomId" when addressed to a room); the parameter goes as compact JSON text.
    virtual void SendNotify(MsgSendInfo& to, std::string userAction, const Json::Value& param) = 0;
    virtual void SendRoomNotify(std::string roomId, std::string userAction, const Json::Value& param) = 0;
    // Registers the handler of requests with this userAction; false (the first handler stays) when one is registered.
    virtual bool RegCmdHandler(std::string userAction, CmdHandler handler) = 0;
    // Forgets the handler of this userAction, if any.
    virtual void UnRegCmdHandler(std::string userAction) = 0;
    virtual void CompleteNow(std::string text, CompleteCallback done) = 0;
    virtual void LoadSensitiveWords(WordsCallback done) = 0;
    // Offers a custom message to the registered handlers in turn until one consumes it; `outgoing` marks a local echo.
    virtual void HandleCustomMsgIncoming(Json::Value& message, const TxCustomMsg& record, bool outgoing) = 0;
    // Forgets a handler added with AddCustomElemHandler (every time it was added); no message reaches it afterwards.
    // A module removes its own handler when it unloads.
    virtual void RemoveCustomElemHandler(TxCustomElemHandler* handler) = 0;

    // Events, in this order.
    // A member was muted: (room id, user id, nick name).
    HandlerList<void(std::string, std::string, std::string)> OnUserMuted;
    // The room was muted or unmuted: (room id, muted).
    HandlerList<void(std::string, bool)> OnRoomMuted;
    // A gift arrived: (room id, sender id, nick name, the gift, valid during the call, count).
    HandlerList<void(std::string, std::string, std::string, Gift*, int)> OnGiftReceived;
    // Chat messages to show.
    HandlerList<void(std::vector<ImMsg*>&)> OnMsgsReceived;
};

}  // namespace Im
