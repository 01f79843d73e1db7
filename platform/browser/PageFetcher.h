// Fetches a page's document over HTTP or HTTPS with libcurl: TLS verified (the system's CAs and an optional extra
// CA file), redirects followed, limits on connecting and on the whole load, a cancel flag checked while the
// transfer runs. Results carry the engine's network error numbers.
// Threads: Fetch blocks the calling (loader) thread; any thread.
#pragma once

#include <atomic>
#include <string>

#include "browser/BrowserTypes.h"

namespace browser {

struct FetchResult {
    int error = ERR_NONE;  // ErrorCode
    long status = 0;       // HTTP status of the final reply
    std::string body;
    std::string finalUrl;
};

class PageFetcher {
public:
    static FetchResult Fetch(const std::string& url, const Settings& settings, const std::atomic<bool>& cancel);
    // Bodies larger than this end the load with ERR_FAILED.
    static constexpr size_t kMaxBody = 16 * 1024 * 1024;
};

}  // namespace browser
