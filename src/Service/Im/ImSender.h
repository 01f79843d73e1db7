// Who sent a received IM custom message, judged the way the media library's IM layer judges its live system messages:
// on the id as the IM layer received it, never on a field of the message body. A room member's id carries the
// business prefix, which the layer strips from the sender it hands on; an id without it (an account of the platform,
// or a look-alike of a member) is nobody's in the room. Platform senders are listed whole in the setting
// "im.serverSenders" of the client's global store (comma-separated, blanks around each entry trimmed, default
// "administrator"), the one key the media library also reads.
//
// Threads: any thread; the functions keep no state.
#pragma once

#include <string>

#include "Service/Im/TxCustomMsg.h"

class ConfigStore;

namespace Im {

// The setting that lists the platform's senders, and its default.
constexpr const char* kServerSendersKey = "im.serverSenders";
constexpr const char* kDefaultServerSenders = "administrator";

// The room member who sent `msg`: the own user on a local echo (`outgoing`, which only the IM service sets); else the
// stripped sender when the id as received carried the business prefix; else "" (nobody's).
std::string MemberOf(const TxCustomMsg& msg, bool outgoing);
// Whether `rawSender` is one of the comma-separated entries of `senders`, compared whole.
bool IsListedSender(const std::string& rawSender, const std::string& senders);
// Whether `msg` comes from a platform sender of `store` (null: the default list); an echo never does.
bool IsServerSender(const TxCustomMsg& msg, bool outgoing, const ConfigStore* store);

}  // namespace Im
