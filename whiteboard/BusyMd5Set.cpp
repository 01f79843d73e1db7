// The busy MD5 set of the courseware file service.
#include "BusyMd5Set.h"

#include <algorithm>

namespace VKLiveWbss {

bool BusyMd5Set::Contains(const std::string& md5) {
    if (md5.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(items_.begin(), items_.end(), md5) != items_.end();
}

void BusyMd5Set::Add(const std::string& md5) {
    // Empty text is refused here to match Contains, which answers false for it without looking.
    if (md5.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Search and insertion share one lock, so two threads adding the same text leave one entry. A
    // single Remove therefore frees it, however often it was added.
    if (std::find(items_.begin(), items_.end(), md5) == items_.end()) items_.push_back(md5);
}

void BusyMd5Set::Remove(const std::string& md5) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Text that is not in the list is no error; nothing changes.
    items_.erase(std::remove(items_.begin(), items_.end(), md5), items_.end());
}

void BusyMd5Set::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
}

bool BusyMd5Set::Empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
}

}  // namespace VKLiveWbss
