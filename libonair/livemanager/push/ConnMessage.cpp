// Posting and taking back a push's connection event records.
#include "livemanager/push/ConnMessage.h"

namespace livemanager {

bool PostConnMessage(uint32_t threadId, std::unique_ptr<ConnMessage> record) {
    if (record == nullptr) return false;
    const win::UINT code = static_cast<win::UINT>(record->code);
    ConnMessage* posted = record.release();
    if (win::PostThreadMessage(threadId, code, 0, reinterpret_cast<win::LPARAM>(posted)) != 0) return true;
    std::unique_ptr<ConnMessage> unposted(posted);  // the message thread will never see it
    return false;
}

std::unique_ptr<ConnMessage> TakeConnMessage(win::LPARAM lParam) {
    return std::unique_ptr<ConnMessage>(reinterpret_cast<ConnMessage*>(lParam));
}

}  // namespace livemanager
