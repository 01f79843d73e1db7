// Test helpers of the IM layer: a receiver that records every event, and access to the manager's protected parts.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "libim/IMCallback.h"
#include "libim/IMManager.h"

// Reaches the IM manager's protected and private parts (a friend of IMManager).
struct IMManagerTestAccess {
    static void GenSysMsg(IMManager* m, IMCustomMsg& out, const IMLiveSysMsg* record) { m->GenSysMsg(out, record); }
    static bool ParseSysMsg(IMManager* m, const IMSender& sender, const IMCustomMsg& msg, const std::string& raw) {
        return m->ParseSysMsg(sender, msg, raw);
    }
    static void SetPrefix(IMManager* m, const std::string& prefix) { m->setBusinessPrefix(prefix); }
    static void SetEntryTime(IMManager* m, int32_t seconds) { m->setEntryTime(seconds); }
    static int32_t EntryTime(IMManager* m) { return m->entryTime(); }
    static int StreamType(int type) { return IMManager::getStreamType(static_cast<IMLiveStreamType>(type)); }
    static bool HasAnchorCheck(IMManager* m) {
        std::lock_guard<std::mutex> lock(m->stateMutex_);
        return m->anchorCheck_ != nullptr;
    }
    // Whether the registered check of anchor-side commands takes the room member `member` (false when none is).
    static bool AnchorCheckTakes(IMManager* m, const std::string& member) {
        std::shared_ptr<const IMManager::AnchorCheck> check;
        {
            std::lock_guard<std::mutex> lock(m->stateMutex_);
            check = m->anchorCheck_;
        }
        return check && (*check)(member);
    }
};

namespace onair_test {

// A login record for `identifier` (the app id 1400000001 and a signature that must never reach a log).
IMLoginInfo LoginInfo(const std::string& identifier);

// One event as the receiver saw it: "status", "error", "text", "sys", "custom", "report", "tips".
struct ImEvent {
    std::string kind;
    int type = 0;           // status/error type, command, report or tip type
    std::string text;       // status/error text, text element, custom data, group id
    std::string desc;       // custom description; describe() of a record
    std::string sender;     // sender user id
    std::string rawSender;  // the sender's id as received (text and custom elements)
    uint32_t time = 0;      // sender's server time
    unsigned count = 0;     // member count of tips
};

class RecordingReceiver : public IMCallback {
public:
    void onStatus(int type, const char* text) override;
    void onError(int type, const char* text) override;
    void onTextMsg(const IMSender& sender, const char* text) override;
    void onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) override;
    void onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) override;
    void onGroupReportMessage(int reportType, const char* groupId, int reserved) override;
    void onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) override;

    std::vector<ImEvent> Events() const;
    std::vector<ImEvent> Take();
    // Runs for every live system message before it is recorded (on the IM thread).
    std::function<void(const IMLiveSysMsg*)> onSys;
    // When set, the next text element throws after being recorded.
    bool throwOnText = false;

private:
    void Add(ImEvent e);
    mutable std::mutex mutex_;
    std::vector<ImEvent> events_;
};

}  // namespace onair_test
