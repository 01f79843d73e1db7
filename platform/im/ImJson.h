// The JSON texts of the IM stand-in: parsing (duplicate keys refused), the check of a message argument, the
// envelope the hub stamps on a sent message, and the group-tips elements and messages of joins and quits.
//
// Threads: plain functions; any thread.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/JsonRead.h"
#include "hub/HubTypes.h"

namespace im {

using JsonDeleter = base::JanssonFree;
using JsonPtr = base::JanssonPtr;

// Null when the text is not JSON, repeats a key or nests deeper than the one reader allows (base/JsonRead.h).
JsonPtr ParseJson(const std::string& text);
// Compact text; empty when the value cannot be written.
std::string DumpJson(const json_t* value);
// Seconds since the epoch, from the clock layer.
int64_t NowSeconds();

// Refusal code of a message argument: 0 when it is a JSON object with an element array and the conversation is
// named and of a known type.
int CheckMessage(const char* convId, int convType, const char* json);

// A sent message as the hub stamps it: sender, server time, conversation type and id.
struct StampedMessage {
    std::string sent;       // what the sender's completion carries (read)
    std::string delivered;  // what receivers get (unread; a single-user message under the sender's id)
};
// Null when the message text does not parse.
std::optional<StampedMessage> StampMessage(const std::string& messageJson, const std::string& sender,
                                           const std::string& convId, int convType);

// A routed message as its receiver gets it: the envelope's sender (and a single-user message's conversation) is the
// identifier the router names, whatever the sending client wrote (one client cannot speak for another), and the cloud's
// mark (kTimKeyFromCloud) is set only on the server's own messages (no sender). Nothing for a text that is not one JSON
// object: the cloud carries no such message.
std::optional<std::string> ReceivedMessage(const hub::Message& message);

// The group-tips element of a join or quit (tip type, group, member count).
std::string GroupTipsElement(const hub::RoomEvent& event);
// The group message that carries it, sent by the member that joined or quit, with the cloud's mark.
std::string GroupTipsMessage(const hub::RoomEvent& event);

}  // namespace im
