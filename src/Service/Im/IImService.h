// The IM service as the audio/video service's IM receiver uses it: the door through which received custom messages
// reach the client's custom-message handlers.
//
// Guarantees: HandleCustomMsgIncoming may be called on any thread (the media library's IM threads); a received
// message (outgoing false) is posted to the UI thread before any handler sees it, so the call returns without
// waiting for a handler.
#pragma once

#include <json/value.h>

#include "Service/Im/TxCustomMsg.h"

namespace Im {

class IImService {
public:
    virtual ~IImService() = default;

    // Offers a custom message to the registered handlers in turn until one consumes it; `outgoing` marks a local echo.
    virtual void HandleCustomMsgIncoming(Json::Value& message, const TxCustomMsg& record, bool outgoing) = 0;
};

}  // namespace Im
