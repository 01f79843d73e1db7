// The MD5 texts of the files whose upload or page fetch is under way, so one file is never handled twice at once.
//
// Threads: any thread; guarded by its own mutex.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace VKLiveWbss {

class BusyMd5Set {
public:
    // An empty text is never contained.
    bool Contains(const std::string& md5);
    // Adds when not yet contained (an empty text is not added).
    void Add(const std::string& md5);
    void Remove(const std::string& md5);
    void Clear();
    bool Empty();

private:
    std::mutex mutex_;
    std::vector<std::string> items_;
};

}  // namespace VKLiveWbss
