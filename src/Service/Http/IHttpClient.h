// The HTTP client service's interface: the client's one road to the platform. JSON requests are signed with the
// "headerMap" header, completed by a server context (scheme, host, port, session parameters, proxy), run as one
// libcurl transfer each on the pool and reported on the UI thread after the platform's reply envelope.
//
// Guarantees: each request's completion runs exactly once, on the UI thread: with the result, or with code 2 at
// once from Cancel (and then nothing later); nothing runs after the service is unloaded. A request that cannot
// start calls its completion with 1 before the call returns and answers null. Requests run concurrently, in no
// fixed order.
//
// Result codes: 0 success; 1 no transfer took place; 2 cancelled; 3 network failure or HTTP status outside 200 to
// 299; 6 unusable reply (not JSON, no "code"); 10 reply refused by the server context; with a context, the reply's
// own "code" ("-4" also forces the user offline).
//
// Threads: requests may start on any thread; completions run on the UI thread; Sign runs on any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Service/Http/UrlParam.h"

namespace Json {
class Value;
}
class Url;
class HttpContext;

class IHttpClient {
public:
    // (result code, parsed reply; null unless a reply was parsed).
    using JsonCallback = std::function<void(int, Json::Value&)>;
    // (result code, the reply's "message" or the network-error text, parsed reply).
    using MsgCallback = std::function<void(int, std::string, Json::Value&)>;

    // Body kinds of a POST: 0 libcurl's form POST; 1 method "POST" by name with JSON headers (when a body is
    // given).
    static constexpr int kBodyForm = 0;
    static constexpr int kBodyJson = 1;

    virtual ~IHttpClient() = default;

    // 1. GET `url` (completed by `context`, may be null); `body`'s pairs are signed, no body is sent. `timeoutSec`
    // seconds at most (0: no limit).
    virtual CancelTokenPtr JsonApi(const Url& url, const std::string& body, JsonCallback done, HttpContext* context,
                                   int timeoutSec) = 0;
    // 2. GET with the body built from `params` (key=value joined with "&", values percent-encoded).
    virtual CancelTokenPtr JsonApi(const Url& url, const std::vector<UrlParam>& params, JsonCallback done,
                                   HttpContext* context, int timeoutSec) = 0;
    // 3. POST `body` of the given kind.
    virtual CancelTokenPtr JsonApiPost(const Url& url, const std::string& body, JsonCallback done, HttpContext* context,
                                       int timeoutSec, int bodyKind) = 0;
    // 4. POST the body built from `params` (kind 0).
    virtual CancelTokenPtr JsonApiPost(const Url& url, const std::vector<UrlParam>& params, JsonCallback done,
                                       HttpContext* context, int timeoutSec) = 0;
    // 5. POST `body` (kind 0); the completion also gets the reply's message.
    virtual CancelTokenPtr JsonApiEx(const Url& url, const std::string& body, MsgCallback done, HttpContext* context,
                                     int timeoutSec) = 0;
    // 6. POST the body built from `params` (kind 0), with the message.
    virtual CancelTokenPtr JsonApiEx(const Url& url, const std::vector<UrlParam>& params, MsgCallback done,
                                     HttpContext* context, int timeoutSec) = 0;
    // 13. The "headerMap" signature text for a URL and a body.
    virtual std::string Sign(Url url, std::string body) = 0;
};
