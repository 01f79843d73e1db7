// Ids handed on in a sliding window of time.
#include "hub/RecentIds.h"

namespace hub {

bool RecentIds::FirstSeen(const std::string& id, uint64_t nowMs) {
    Forget(nowMs);
    if (ids_.count(id) != 0) {
        return false;
    }
    ids_.insert(id);
    order_.push_back({id, nowMs});
    return true;
}

void RecentIds::Clear() {
    order_.clear();
    ids_.clear();
}

void RecentIds::Forget(uint64_t nowMs) {
    while (!order_.empty() && nowMs - order_.front().atMs >= windowMs_) {
        ids_.erase(order_.front().id);
        order_.pop_front();
    }
}

}  // namespace hub
