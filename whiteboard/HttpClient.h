// The whiteboard's HTTP client over libcurl: one thread per request, owned by the instance, JSON replies (gzip
// inflated, bounded) parsed into a code, a message and the root, downloads written to disk as they arrive, multipart
// uploads served by a multi loop. Every transfer is set up through net::TransferSetup: TLS certificates are verified
// against the system's trust plus the extra CA file (a file that cannot be read or holds no certificate fails the
// transfer and puts the refusal line on the debugger output); libcurl's trace stays off. Deleting the instance
// (Release, or the library's unload) ends the transfers in flight as failures and joins their threads; a request
// made while it stops is answered at once as a failure, on the caller's thread.
//
// Threads: any thread; the instance holds no per-request state. See IHttpClient.h for the callback threads.
#pragma once

#include <mutex>
#include <string>

#include "IHttpClient.h"
#include "win/ThreadGroup.h"

namespace Http {

class HttpClient : public IHttpClient {
public:
    HttpClient() = default;
    // Ends the transfers in flight and joins their threads.
    virtual ~HttpClient() = default;

    PostCbToken* Get(const std::string& url, const std::string& proxy, const std::string& header,
                     const std::string& proxyCredentials, HttpJsonCallback done) override;
    PostCbToken* Post(const std::string& url, const std::string& proxy, const std::string& header,
                      const std::string& proxyCredentials, HttpJsonCallback done) override;
    PostCbToken* Download(const std::string& url, const std::string& proxy, const std::string& header,
                          const std::string& proxyCredentials, const std::string& localPath, HttpDoneCallback done,
                          HttpProgressCallback progress, int timeoutSec) override;
    PostCbToken* UploadFile(const std::string& url, const std::string& localPath, const std::string& proxy,
                            const std::string& header, const std::string& proxyCredentials, HttpJsonCallback done,
                            HttpProgressCallback progress, int timeoutSec) override;
    std::string Escape(const std::string& text) override;
    std::string Unescape(const std::string& text) override;

    PostCbToken* Request(const std::string& url, const std::string& proxy, const std::string& header,
                         const std::string& proxyCredentials, HttpJsonCallback done, bool post);

    // The extra CA file every TLS transfer verifies with (the tests' CA); empty: the system's store only.
    static void SetCaFile(const std::string& path);
    static std::string CaFile();

    // The reply handling of JSON requests: (transport code, reply) into the callback's (code, message, root).
    static void AnswerJson(const HttpJsonCallback& done, int code, const std::string& reply);
    // Inflates a gzip reply (bounded); cuts any other reply at its first NUL byte.
    static void InflateReply(std::string& reply);

    // The instance's transfers in flight end at their next progress call, and new ones are refused; nothing waits.
    static void StopRequests();
    // Waits until every transfer of this instance has ended, its answer (if any) given. Not on a request thread.
    void WaitIdle() { threads_.Join(); }

private:
    static std::mutex caMutex_;
    static std::string caFile_;
    win::ThreadGroup threads_{"wbss-http"};
};

}  // namespace Http
