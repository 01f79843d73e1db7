// Test helpers of the IM layer.
#include "ImTestSupport.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace onair_test {

// Turns IM callbacks into ImEvent records a test can compare, and builds the login record tests
// use. Each callback fills an event through Ev and passes it to Add, which appends it under the
// mutex; Events copies the list and Take empties it, so a test can read while another thread
// delivers. LoginInfo zeroes the record first, so an identifier cut to the field's size still ends
// in a null.
IMLoginInfo LoginInfo(const std::string& identifier) {
    IMLoginInfo info;
    memset(&info, 0, sizeof(info));
    strcpy(info.appId, "1400000001");
    strncpy(info.identifier, identifier.c_str(), sizeof(info.identifier) - 1);
    strcpy(info.userSig, "eJwsecret-signature");
    return info;
}

namespace {
ImEvent Ev(const char* kind, int type = 0, const char* text = "", const char* desc = "") {
    ImEvent e;
    e.kind = kind;
    e.type = type;
    e.text = text;
    e.desc = desc;
    return e;
}
}  // namespace

void RecordingReceiver::Add(ImEvent e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
}

std::vector<ImEvent> RecordingReceiver::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<ImEvent> RecordingReceiver::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping in an empty list under the same lock means an event added meanwhile lands in this
    // batch or the next, and is not lost between a copy and a clear.
    return std::exchange(events_, {});
}

void RecordingReceiver::onStatus(int type, const char* text) { Add(Ev("status", type, text)); }
void RecordingReceiver::onError(int type, const char* text) { Add(Ev("error", type, text)); }

void RecordingReceiver::onTextMsg(const IMSender& sender, const char* text) {
    ImEvent e = Ev("text", 0, text);
    e.sender = sender.userId;
    e.rawSender = sender.userExtra;
    e.time = sender.serverTime;
    Add(e);
    if (throwOnText) {
        // Cleared before the throw, because nothing after the throw runs; the following text
        // message is then recorded normally.
        throwOnText = false;
        throw std::runtime_error("receiver failed");
    }
}

void RecordingReceiver::onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) {
    // Runs without the mutex held, so the hook may itself call Events or Take.
    if (onSys) {
        onSys(msg);
    }
    ImEvent e = Ev("sys", msg->cmd);
    e.desc = msg->describe();
    e.sender = sender.userId;
    e.time = sender.serverTime;
    Add(e);
}

void RecordingReceiver::onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) {
    ImEvent e = Ev("custom", 0, msg.data, msg.desc);
    e.sender = sender.userId;
    e.rawSender = sender.userExtra;
    e.time = sender.serverTime;
    Add(e);
}

void RecordingReceiver::onGroupReportMessage(int reportType, const char* groupId, int reserved) {
    ImEvent e = Ev("report", reportType, groupId);
    // A negative value wraps here: -1 becomes the largest unsigned number.
    e.count = static_cast<unsigned>(reserved);
    Add(e);
}

void RecordingReceiver::onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) {
    ImEvent e = Ev("tips", tipType, groupId);
    e.count = memberCount;
    Add(e);
}

}  // namespace onair_test
