// The live back end's reply envelope {"code": decimal text, "msg": text, "data": value}, read the one way every reply
// handler of both back-end clients reads it: the body loaded as JSON with duplicate keys rejected; "code" counts only
// as a JSON string, otherwise (missing, another type, no JSON) it is the handler's default ("-1" for most); success
// is exactly the text "0". The parsed value lives as long as the record.
//
// Threads: plain value; any thread.
#pragma once

#include <jansson.h>

#include <string>

#include "common/JsonUtil.h"

namespace VKLIVE_COMMON {

struct BackendReply {
    JsonPtr root;                  // null when the body is no JSON
    std::string code;              // "code" when a string, else the default
    std::string msg;               // "msg" when a string, else ""
    const json_t* data = nullptr;  // "data" of any type; null when missing or no JSON object at the top
    int errorLine = 0;             // parse fault: line (-1 when the body parsed but held no object)
    std::string errorText;         // parse fault: text
    std::string errorSource;       // parse fault: jansson's source name

    static BackendReply Parse(const std::string& body, const std::string& defaultCode = "-1");

    bool ok() const { return code == "0"; }
    bool dataIsObject() const { return json_is_object(data); }
    bool dataIsArray() const { return json_is_array(data); }
};

}  // namespace VKLIVE_COMMON
