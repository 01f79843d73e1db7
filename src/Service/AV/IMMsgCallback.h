// The client's receiver of the media library's IM messages: turns each custom message's JSON into an IM record for
// the IM service, hands group reports and tips to the chat-room service and logs text messages.
//
// Threads: any thread (the library's IM threads). It keeps no state; the modules are looked up at each call, and a
// missing module drops the message. No exception leaves a callback.
#pragma once

#include <json/value.h>

#include <string>

#include "Service/Im/TxCustomMsg.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

class IMMsgCallback : public NS_VelkanliveSdk::TVelkanExIMCallback {
public:
    void onTextMessage(const IMSender* sender, const char* text) override;
    void onCustomMessage(const IMSender* sender, const IMCustomMsg* msg) override;
    void onGroupReportMessage(int reportType, const char* groupId, int value) override;
    void onGroupTipsMessage(const char* groupId, int tipType, int memberCount) override;

    // Parses one custom message's data (JSON, comments allowed) into `root` and the record; what cannot be read
    // stays empty. Never throws.
    static Im::TxCustomMsg ParseCustomMessage(const std::string& data, const std::string& sender, Json::Value& root);
};
