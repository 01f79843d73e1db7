// One request of another member being answered: what the request said and where the answer goes (one-to-one to the
// requester, in the request's room, at the request's priority). The IM service makes one for each request that has a
// handler and keeps it until the handler answers (once, now or later; the answer deletes it) or the service goes.
//
// Threads: UI thread only.
#pragma once

#include <json/value.h>

#include <string>

#include "Service/Im/MsgSendInfo.h"

namespace Im {

class ImService;

class CmdRespContext {
public:
    CmdRespContext(ImService* service, std::string id, std::string userAction, std::string roomId, Json::Value param,
                   MsgSendInfo to, std::string requester);
    CmdRespContext(const CmdRespContext&) = delete;
    CmdRespContext& operator=(const CmdRespContext&) = delete;
    ~CmdRespContext() = default;

    // Sends the response {"id", "type": "resp", "userAction", "actionParam": `result` as compact JSON, "RoomId"} to the
    // requester and deletes this context.
    void Reply(const Json::Value& result);
    // Reply with {"code": code}.
    void ReplyCode(int code);

    const std::string& Id() const { return id_; }
    const std::string& UserAction() const { return userAction_; }
    const std::string& RoomId() const { return roomId_; }
    const Json::Value& Param() const { return param_; }
    // The requesting room member (Im::MemberOf): empty when the request's sender carried no business prefix.
    const std::string& Requester() const { return requester_; }

private:
    ImService* service_;
    std::string id_;
    std::string userAction_;
    std::string roomId_;
    Json::Value param_;
    MsgSendInfo to_;
    std::string requester_;
};

}  // namespace Im
