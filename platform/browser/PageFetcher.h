// Fetches a page's document over HTTP or HTTPS with libcurl, set up through net::TransferSetup: TLS verified (the
// system's CAs and an optional extra CA file; a file that cannot be read or holds no certificate fails the load with
// ERR_CERT_AUTHORITY_INVALID and its refusal line), redirects followed, no proxy, limits on connecting and on the
// whole load, a cancel flag checked while the transfer runs. Results carry the engine's network error numbers.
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
    std::string logLine;  // a line for the engine's log (the CA file's refusal), or empty
};

class PageFetcher {
public:
    static FetchResult Fetch(const std::string& url, const Settings& settings, const std::atomic<bool>& cancel);
    // Bodies larger than this end the load with ERR_FAILED.
    static constexpr size_t kMaxBody = 16 * 1024 * 1024;
};

}  // namespace browser
