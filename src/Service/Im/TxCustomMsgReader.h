// Reads the IM envelope of a custom message into its record, for received messages and for the local echo of sent
// ones alike, and writes a message object in the envelope's indented layout.
//
// Threads: any thread; the functions keep no state.
#pragma once

#include <json/value.h>

#include <string>

#include "Service/Im/TxCustomMsg.h"

namespace Im {

// Parses `text` as JSON (comments allowed) into `out` through the one reader (base/JsonRead.h); false, with a log line
// saying why and `out` null, when it is not JSON or nests too deep.
bool ParseJsonText(const std::string& text, Json::Value& out);
// `value` in jsoncpp's styled layout (three-blank indent, short arrays on one line, members sorted), without its
// final line break.
std::string StyledJson(const Json::Value& value);
// `value` on one line without blanks (members sorted) and without a final line break.
std::string CompactJson(const Json::Value& value);
// A member of `root` as text: a text as it is, a number as its decimal text, booleans "true"/"false"; missing,
// null, objects and arrays read as "". Never throws.
std::string MemberText(const Json::Value& root, const char* key);
// The record of an envelope object: id, type ("req" 2, "resp" 3, anything else 1), userAction, NickName, RoomId,
// HeadUrl and Company as text (numbers as their decimal text, objects and arrays as empty text), actionParam as text
// and parsed (a text is parsed; an object is kept and written styled), and `sender`. Never throws.
TxCustomMsg ReadTxCustomMsg(const Json::Value& root, const std::string& sender);

}  // namespace Im
