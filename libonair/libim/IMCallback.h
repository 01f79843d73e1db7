// The one receiver of the IM manager's events: results of login, logout and group entry and exit, kicks, and every
// element of the joined group's messages.
//
// Threads: called on the IM SDK's threads (and on the group-entry thread); a receiver hops to its own threads for any
// work that needs them. Everything handed to it lives only for the duration of the call.
#pragma once

#include "libim/IMTypes.h"

class IMLiveSysMsg;

// Event types of onStatus and onError: 0 login, 1 logout, 2 enter group, 3 leave group, 5 kicked; of onStatus also
// 7 connection lost and 8 connection back (each reported once per change).
class IMCallback {
public:
    virtual ~IMCallback() = default;
    virtual void onStatus(int type, const char* text) = 0;
    virtual void onError(int type, const char* text) = 0;
    virtual void onTextMsg(const IMSender& sender, const char* text) = 0;
    virtual void onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) = 0;
    virtual void onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) = 0;
    virtual void onGroupReportMessage(int reportType, const char* groupId, int reserved) = 0;
    virtual void onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) = 0;
};
