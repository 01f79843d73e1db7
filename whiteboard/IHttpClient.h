// The whiteboard library's HTTP client as its users see it: JSON GET/POST requests, file downloads and multipart
// uploads, each on a thread of its own, cancellable through the returned token. Exported by VKLiveWbss.
//
// Threads: any thread. Completions and progress callbacks run on the request's own thread, except the immediate
// answers of requests that cannot start (caller's thread) and the cancel answer of JSON requests (cancelling
// thread). Each completion runs at most once. A returned token carries one reference for the caller, who releases
// it (RefObj::Release) when done with it, so Cancel never reaches a token the request thread has already freed.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "PostCbToken.h"
#include "WbssExport.h"

namespace Http {

using HttpJsonCallback = std::function<void(int code, std::string message, Json::Value& root)>;
// (bytes done, bytes total, bytes per second); false aborts the transfer.
using HttpProgressCallback = std::function<bool(long long done, long long total, long speed)>;

class IHttpClient {
public:
    // The process's one instance, made on first use.
    WBSS_API static IHttpClient* GetInstance();
    // Deletes the instance: transfers in flight end as failures and their threads are joined. Never while the file
    // service lives.
    WBSS_API static void Release();

    virtual PostCbToken* Get(const std::string& url, const std::string& proxy, const std::string& header,
                             const std::string& proxyCredentials, HttpJsonCallback done) = 0;
    virtual PostCbToken* Post(const std::string& url, const std::string& proxy, const std::string& header,
                              const std::string& proxyCredentials, HttpJsonCallback done) = 0;
    // Writes the body to `localPath` (UTF-8; its folder is made). `timeoutSec` -1: none.
    virtual PostCbToken* Download(const std::string& url, const std::string& proxy, const std::string& header,
                                  const std::string& proxyCredentials, const std::string& localPath,
                                  HttpDoneCallback done, HttpProgressCallback progress, int timeoutSec) = 0;
    // Posts the file as the form part "fileContent" (then empty "op" and "insertOnly").
    virtual PostCbToken* UploadFile(const std::string& url, const std::string& localPath, const std::string& proxy,
                                    const std::string& header, const std::string& proxyCredentials,
                                    HttpJsonCallback done, HttpProgressCallback progress, int timeoutSec) = 0;
    virtual std::string Escape(const std::string& text) = 0;
    virtual std::string Unescape(const std::string& text) = 0;

protected:
    ~IHttpClient() = default;
};

}  // namespace Http
