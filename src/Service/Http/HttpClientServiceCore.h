// What the HTTP client service shares with its running transfers (the module pointers, the live flag and a locked
// copy of the settings the pool threads read), and the steps every transfer of the service shares: the set-up through
// net::TransferSetup, the "headerMap" line, the reply collector, the status check and the result codes.
//
// Threads: Core's methods are safe from any thread; its fields are guarded by `mutex`. Transfers hold the Core by
// shared pointer, so it outlives the service object.
#pragma once

#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <shared_mutex>
#include <string>

#include "Service/Http/HttpClientService.h"
#include "net/TransferSetup.h"

class ITrd;
class ITimer;
class IUserSession;

struct HttpClientService::Core {
    mutable std::shared_mutex mutex;
    bool live = false;
    ITrd* trd = nullptr;
    ITimer* timer = nullptr;
    IUserSession* session = nullptr;
    int sslVer = 0;
    std::string env;
    std::string signKey = kDefaultSignKey;
    std::string signAppId = kDefaultSignAppId;
    std::string caFile;

    // Posts to the UI thread while the service is live; false when the task will not run.
    bool PostToUi(std::function<void()> task) const;
    bool IsLive() const;
    // Queues a transfer on the pool while the service is live; false when it will not run.
    bool PostToPool(std::function<void()> task) const;
    // Runs the task on the UI thread and waits for it; false when the service is not live or the UI thread no
    // longer takes messages (the lock is not held while waiting, so unloading never waits for a transfer).
    bool SendToUi(const std::function<void()>& task) const;

    // The "headerMap" text for `url` and the form body `body`: the current keys and the server's time stamp.
    std::string Sign(const base::Url& url, const std::string& body) const;
    // The "headerMap: <text>" header line.
    std::string SignedHeaderLine(const base::Url& url, const std::string& body) const;
    // Sets `curl` up the service's way: TLS verified against the system's trust plus the configured CA file,
    // `options`'s time limits and proxy, redirects followed. A refused CA file is logged under `tag`; `setup` then
    // fails the transfer when it is performed. `setup` must outlive the transfer.
    void SetUp(CURL* curl, net::TransferSetup& setup, net::TransferOptions options, const char* tag) const;
    // Applies the "sslVer" setting (1 to 7, libcurl's numbering; the matching maximum too).
    void ApplySslVersion(CURL* curl) const;
    // True, after an ERROR line under `tag`, when `url` cannot be requested (its port was outside 1-65535).
    static bool RefusesUrl(const base::Url& url, const char* tag);
};

namespace httpsvc {

// Result codes.
inline constexpr int kOk = 0;
inline constexpr int kNoTransfer = 1;
inline constexpr int kNetworkFailure = 3;
inline constexpr int kHttpStatusFailure = 4;
inline constexpr int kBadReply = 6;
inline constexpr int kContextRefused = 10;

// Texts of failures that happen before a transfer.
inline constexpr const char* kCurlInitFailText = "curl init fail";
inline constexpr const char* kOpenFileFailText = "open file fail";
inline constexpr const char* kBadUrlText = "bad url";

// Seconds under 1 byte per second before a transfer is abandoned.
inline constexpr long kLowSpeedSeconds = 30;

struct CurlDeleter {
    void operator()(CURL* curl) const {
        if (curl) curl_easy_cleanup(curl);
    }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const {
        if (multi) curl_multi_cleanup(multi);
    }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const {
        if (mime) curl_mime_free(mime);
    }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const {
        if (list) curl_slist_free_all(list);
    }
};

// libcurl's write function appending to the std::string its data points at.
size_t OnWriteString(char* data, size_t size, size_t count, void* userData);
// A transfer's HTTP status outside 200 to 299 (0 when none was received).
bool StatusFailed(CURL* curl, long* status);
// The file name of a path.
std::string BaseName(const std::string& path);
// The file-exception cause number the file log lines report, mapped from errno (1 when none fits).
int FileCause(int error);

}  // namespace httpsvc
