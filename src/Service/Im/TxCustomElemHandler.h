// A receiver of IM custom elements: the IM service offers each received custom message, and the local echo of each
// one the client sends, to its handlers in the order they were added, until one consumes it.
//
// Threads: Handle runs on the UI thread.
#pragma once

#include <json/value.h>

#include "Service/Im/TxCustomMsg.h"

namespace Im {

class TxCustomElemHandler {
public:
    virtual ~TxCustomElemHandler() = default;

    // `root` is the element's parsed JSON, `msg` the message it came in; `outgoing` is true for the echo of a message
    // this client sent. Answers true when this handler consumed the element.
    virtual bool Handle(const Json::Value& root, const TxCustomMsg& msg, bool outgoing) = 0;
};

}  // namespace Im
