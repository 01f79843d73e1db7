// One received (or locally echoed) IM custom message, as its handlers read it: the envelope's fields, its parameter
// as text and as parsed JSON, and the sender's user id from the IM envelope, also as received.
//
// Threads: a plain record; whoever holds one owns it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace Im {

struct TxCustomMsg {
    enum Type { kNotify = 1, kRequest = 2, kResponse = 3 };

    std::string id;                // "id": the request or notify id
    int type = kNotify;            // "type": "req" request, "resp" response, anything else notify
    std::string userAction;        // "userAction": the command or kind code, as text
    std::string NickName;          // "NickName": the sender's own claim
    std::string actionParam;       // "actionParam" as text (an object is written as indented JSON)
    std::string RoomId;            // "RoomId": the sender's own claim
    std::string HeadUrl;           // "HeadUrl"
    std::string Company;           // "Company": the sender's own claim
    Json::Value actionParamValue;  // "actionParam" parsed as JSON (null when it is not JSON)
    std::string msgId;             // id of the chat message built from it; no receiver fills it
    std::string sender;            // user id of the sender, from the IM envelope (the own id on an echo)
    std::string rawSender;         // the sender's id as the IM layer received it, business prefix included; empty
                                   // on an echo (Im::MemberOf tells members from look-alikes with it)
    int64_t time = 0;              // -1 on a local echo
    int priorityKind = 2;          // send priority used when answering a request
};

}  // namespace Im
