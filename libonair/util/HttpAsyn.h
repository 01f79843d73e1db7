// The library's self-deleting request objects and their entry points. A request owns one CHttpClient, runs exactly
// one request (on a thread of its own in the library's thread group, or on the caller's thread for
// VKL::Http::requestSync), calls its completion once and deletes itself with its client. Completions run on the
// worker thread and read the reply during the call only. No request can be cancelled; its time-out bounds it, and
// unloading the library ends it (the group stops and joins its threads, see common/LibraryThreads.h).
//
// Completion paths: success (0, "success"; uploads 0 and ""), transfer failure (-1 and the error text; uploads the
// code and the text), library unload (a transfer failure with libcurl's abort text), thread creation failure or a
// start while the library unloads (-1, "thread create error.", on the caller's thread).
//
// Threads: entry points from any thread; the header provider and configure function run on the caller's thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/CHttpClient.h"

namespace VKLIVE_COMMON {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;
using HeaderProvider = std::function<void(HeaderPairs&)>;

class HttpAsyn {
public:
    using Completion = std::function<void(int code, HttpAsyn* request, const std::string& text)>;

    explicit HttpAsyn(Completion completion, CHttpClient* client = nullptr);
    virtual ~HttpAsyn();
    HttpAsyn(const HttpAsyn&) = delete;
    HttpAsyn& operator=(const HttpAsyn&) = delete;

    CHttpClient* client() const { return client_; }
    // Requests of both kinds alive now (tests wait for 0 after the completions).
    static int LiveCount();

private:
    friend void httpPostAsync(Completion, const char*, const std::string&, const HeaderProvider&);
    friend void httpUploadAsync(Completion, const char*, const char*, const HeaderProvider&);
    static void RunRequest(HttpAsyn* request);
    static void RunUpload(HttpAsyn* request);

    CHttpClient* client_;
    bool ownsClient_;
    Completion completion_;
};

// A request with `body` (POST; empty: HEAD) and the provider's header lines ("name: " + value each).
void httpPostAsync(HttpAsyn::Completion completion, const char* url, const std::string& body,
                   const HeaderProvider& headers);
// The file at `path` (UTF-8), gzip-compressed, as the multipart part "file".
void httpUploadAsync(HttpAsyn::Completion completion, const char* url, const char* path, const HeaderProvider& headers);

namespace detail {
extern std::atomic<int> g_liveRequests;
}

}  // namespace VKLIVE_COMMON

namespace VKL {

class Http {
public:
    using Completion = std::function<void(Http* request, int code, const std::string& text)>;
    using Configure = std::function<void(VKLIVE_COMMON::CHttpClient*)>;

    explicit Http(Completion completion, VKLIVE_COMMON::CHttpClient* client = nullptr);
    virtual ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    VKLIVE_COMMON::CHttpClient* client() const { return client_; }

    // `configure` sets up the client (after the 12000 ms default time-out) on the caller's thread.
    static void requestAsync(const Configure& configure, Completion completion);
    // The same on the calling thread; the completion has run when it returns.
    static void requestSync(const Configure& configure, const Completion& completion);

private:
    static void Run(Http* request);

    VKLIVE_COMMON::CHttpClient* client_;
    bool ownsClient_;
    Completion completion_;
};

}  // namespace VKL
