// The sender rules of received IM custom messages.
#include "Service/Im/ImSender.h"

#include "Service/Config/ConfigStore.h"

namespace {

constexpr const char* kBlanks = " \t";

}  // namespace

namespace Im {

std::string MemberOf(const TxCustomMsg& msg, bool outgoing) {
    if (outgoing) return msg.sender;
    const std::string& raw = msg.rawSender;
    const std::string& stripped = msg.sender;
    // The layer strips exactly the prefix: a member's id as received is longer and ends with what it hands on.
    if (stripped.empty() || raw.size() <= stripped.size() ||
        raw.compare(raw.size() - stripped.size(), stripped.size(), stripped) != 0) {
        return std::string();
    }
    return stripped;
}

bool IsListedSender(const std::string& rawSender, const std::string& senders) {
    if (rawSender.empty()) return false;
    size_t start = 0;
    while (start <= senders.size()) {
        size_t end = senders.find(',', start);
        if (end == std::string::npos) end = senders.size();
        const std::string entry = senders.substr(start, end - start);
        const size_t first = entry.find_first_not_of(kBlanks);
        if (first != std::string::npos) {
            const size_t last = entry.find_last_not_of(kBlanks);
            if (entry.compare(first, last - first + 1, rawSender) == 0) return true;
        }
        start = end + 1;
    }
    return false;
}

bool IsServerSender(const TxCustomMsg& msg, bool outgoing, const ConfigStore* store) {
    if (outgoing) return false;
    const std::string senders =
        store ? store->Find(kServerSendersKey, kDefaultServerSenders) : std::string(kDefaultServerSenders);
    return IsListedSender(msg.rawSender, senders);
}

}  // namespace Im
