// The IM notices a route of the loopback platform server sends after its reply, as the platform's servers announce
// what a request changed (a started push, groups of a discussion) to the room's IM group or to one user.
//
// A reply of a route file may carry "notices", a list of declarations, each checked when the file is read:
//   { "kind": "room", "group": "biz_${req.roomId}",
//     "body": { "userAction": "4114", "RoomId": "${req.roomId}", "actionParam": { ... } } }
//   { "kind": "live", "user": "biz_10002", "when": { "streams.0.streamName": "demo-40001" },
//     "body": { "cmd": 1, "vs": 1, "uid": "10001", ... } }
// "kind" is "room" (a room command: the body needs a text "userAction") or "live" (a live system message: the body
// needs an integer "cmd"; the element's description is the live-command marker). Exactly one of "group" and "user"
// names the receiver, as the IM layer knows it (business prefix included). "body" is the element's data, written
// compactly. Texts of "group", "user" and the body may hold "${req.NAME}": the request's value of that field (query
// parameter, form field or JSON body member; a dotted name walks into the JSON body, "streams.0.streamName"). A
// notice with "when" is sent only when every listed request field has that value. Any other member is refused.
//
// Threads: a parsed RouteNotice is a plain value, used from any thread.
#pragma once

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

#include "support/RecordedRequest.h"

namespace vktest {

// One IM custom element to send as the platform.
struct ImNotice {
    bool toGroup = true;  // to the group `to`, else to the user `to`
    std::string to;
    std::string data;  // custom_elem_data
    std::string desc;  // custom_elem_desc
};

// Where a route's notices go: the platform's IM party. Called on a server thread once the reply is written; several
// calls may run at once.
class ImNoticeSink {
public:
    virtual ~ImNoticeSink() = default;
    virtual void Send(const ImNotice& notice) = 0;
    // A declared notice that could not be made for a request (a field it names is missing).
    virtual void Skipped(const std::string& why) = 0;
};

// The value a request carries under `name`: a query parameter, else a form field, else a JSON body member; a dotted
// name ("streams.0.streamName") walks objects by member and lists by index. Only plain values (text, number, bool).
bool RequestField(const RecordedRequest& req, const std::string& name, std::string* value);

class RouteNotice {
public:
    // The description that marks a live system message.
    static constexpr const char* kLiveMarker = "VKIM_LIVE_CMD_DESC";

    // Reads one declaration; false with `error` set when it is malformed.
    static bool Parse(const Json::Value& declaration, RouteNotice* out, std::string* error);

    enum class Fill { Made, NotWanted, MissingField };
    // The notice for `req`: Made (with `out`), NotWanted (its "when" does not match), MissingField (`why` names it).
    Fill For(const RecordedRequest& req, ImNotice* out, std::string* why) const;

private:
    bool toGroup_ = true;
    std::string to_;
    std::string desc_;
    Json::Value body_;
    std::vector<std::pair<std::string, std::string>> when_;
};

}  // namespace vktest
