// What the room engine hands on of the IM group's messages while a media vendor is selected: text and custom
// messages, group reports and group tips. Entries are in their fixed order, the destructor last.
//
// Threads: called on the IM SDK's threads; everything handed over is valid during the call only.
#pragma once

#include "libim/IMTypes.h"

namespace VKLIVE_COMMON {

class VKMessageHandler {
public:
    virtual void onTextMessage(const IMSender* sender, const char* text) = 0;              // 0
    virtual void onCustomMessage(const IMSender* sender, const IMCustomMsg* message) = 0;  // 1: the engine's copy
    virtual void onGroupReportMessage(int event, const char* roomId, int value) = 0;       // 2
    virtual void onGroupTipsMessage(const char* roomId, int event, int count) = 0;         // 3
    virtual ~VKMessageHandler() = default;                                                 // 4
};

}  // namespace VKLIVE_COMMON
