// The HTTP client service's interface: the client's one road to the platform. JSON requests are signed with the
// "headerMap" header (except the unsigned GET for outside hosts), completed by a server context (scheme, host, port,
// session parameters, proxy), run as one libcurl transfer each on the pool and reported on the UI thread after the
// platform's reply envelope.
//
// Guarantees: each request's completion runs exactly once, on the UI thread: with the result, or with code 2 at
// once from Cancel (and then nothing later); nothing runs after the service is unloaded. A request that cannot
// start calls its completion with 1 before the call returns and answers null. Requests run concurrently, in no
// fixed order.
//
// Result codes: 0 success; 1 no transfer took place; 2 cancelled; 3 network failure or HTTP status outside 200 to
// 299; 6 unusable reply (not JSON, no "code"); 10 reply refused by the server context; with a context, the reply's
// own "code" ("-4" also forces the user offline). Downloads and uploads report every failure as 1; handles as 3;
// records 3 for a libcurl failure, 4 for an HTTP status outside 200 to 299 and 10 for a context's veto.
//
// Downloads and uploads (7-10) answer a token whose Cancel only suppresses the completion: the transfer runs to its
// end. Their progress functions run on the UI thread before the completion; a download's transfer waits for each
// progress call, an upload's does not (answering false then aborts one progress call later). A handle (11) performs
// one request; the service keeps it alive until the request's completion has run. A record request (12) reports
// through the record's own completions (HttpReq::OnResult).
//
// Threads: requests may start on any thread; completions run on the UI thread; Sign runs on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "base/UrlParam.h"

namespace Json {
class Value;
}
namespace base {
class Url;
}  // namespace base
class HttpContext;
class HttpReq;
class IHttpHandle;

class IHttpClient {
public:
    // (result code, parsed reply; null unless a reply was parsed).
    using JsonCallback = std::function<void(int, Json::Value&)>;
    // (result code, the reply's "message" or the network-error text, parsed reply).
    using MsgCallback = std::function<void(int, std::string, Json::Value&)>;
    // (result code, the server's reply text).
    using ReplyCallback = std::function<void(int, const std::string&)>;
    // (bytes so far, total bytes, bytes per second, the transfer's context); answering false aborts the transfer.
    using ProgressFunc = std::function<bool(int64_t now, int64_t total, long bytesPerSecond, void* context)>;

    // Body kinds of a POST: 0 libcurl's form POST; 1 method "POST" by name with JSON headers (when a body is
    // given).
    static constexpr int kBodyForm = 0;
    static constexpr int kBodyJson = 1;

    virtual ~IHttpClient() = default;

    // 1. GET `url` (completed by `context`, may be null); `body`'s pairs are signed, no body is sent. `timeoutSec`
    // seconds at most (0: no limit).
    virtual CancelTokenPtr JsonApi(const base::Url& url, const std::string& body, JsonCallback done,
                                   HttpContext* context, int timeoutSec) = 0;
    // 2. GET with the body built from `params` (key=value joined with "&", values percent-encoded).
    virtual CancelTokenPtr JsonApi(const base::Url& url, const std::vector<base::UrlParam>& params, JsonCallback done,
                                   HttpContext* context, int timeoutSec) = 0;
    // 3. POST `body` of the given kind.
    virtual CancelTokenPtr JsonApiPost(const base::Url& url, const std::string& body, JsonCallback done,
                                       HttpContext* context, int timeoutSec, int bodyKind) = 0;
    // 4. POST the body built from `params` (kind 0).
    virtual CancelTokenPtr JsonApiPost(const base::Url& url, const std::vector<base::UrlParam>& params,
                                       JsonCallback done, HttpContext* context, int timeoutSec) = 0;
    // 5. POST `body` (kind 0); the completion also gets the reply's message.
    virtual CancelTokenPtr JsonApiEx(const base::Url& url, const std::string& body, MsgCallback done,
                                     HttpContext* context, int timeoutSec) = 0;
    // 6. POST the body built from `params` (kind 0), with the message.
    virtual CancelTokenPtr JsonApiEx(const base::Url& url, const std::vector<base::UrlParam>& params, MsgCallback done,
                                     HttpContext* context, int timeoutSec) = 0;
    // 7. Downloads `url` into `localPath` (UTF-8; its folder is created). `text` is not read. `timeoutSec` -1: no
    // limit, and the file appears only on success (an earlier file stays on failure); 0 or more: libcurl's overall
    // limit, and a failed transfer leaves what arrived. `done` gets 0, or 1 with "curl init fail", "open file fail"
    // or empty text. Answers null when the transfer cannot start.
    virtual CancelTokenPtr Download(const base::Url& url, const std::string& text, const std::string& localPath,
                                    ResultCallback done, ProgressFunc progress, int timeoutSec) = 0;
    // 8. Download without progress and without a time limit.
    virtual CancelTokenPtr Download(const base::Url& url, const std::string& text, const std::string& localPath,
                                    ResultCallback done) = 0;
    // 9. Sends the file at `localPath` as one multipart part named `fieldName` (file name: the base name), completed
    // by `context` (may be null). `done` gets (0, reply) or (1, reply or "curl init fail").
    virtual CancelTokenPtr UploadFile(const base::Url& url, const std::string& localPath, ReplyCallback done,
                                      ProgressFunc progress, HttpContext* context, const std::string& fieldName) = 0;
    // 10. Sends the file as the parts "fileContent", "op" and "insertOnly" through libcurl's multi interface.
    // `done` gets (0, reply), 1 for a failed transfer or HTTP status, or the multi interface's own failure code.
    virtual CancelTokenPtr UploadFileMutiPost(const base::Url& url, const std::string& localPath, ReplyCallback done,
                                              ProgressFunc progress, int timeoutSec) = 0;
    // 11. A handle on which the caller may set libcurl options before its one request; null when libcurl fails.
    virtual std::shared_ptr<IHttpHandle> NewHandle() = 0;
    // 12. Performs the request the record describes; the result arrives through the record (HttpReq::OnResult).
    virtual void Req(HttpReq* req) = 0;
    // 13. The "headerMap" signature text for a URL and a body.
    virtual std::string Sign(base::Url url, std::string body) = 0;
    // 14. GET `url` of a host outside the platform: no server context and no "headerMap" signature (it carries the
    // platform's signing key). The completion gets 0 and the parsed reply whenever the reply is JSON, else the
    // failure code of the forms above.
    virtual CancelTokenPtr JsonGetUnsigned(const base::Url& url, JsonCallback done, int timeoutSec) = 0;
};
