// A server context: completes requests for one server (scheme, host, port, session parameters, proxy) and vets
// its replies. The HTTP service calls these operations at fixed points of every transfer: AdjustReq on the
// thread that starts the request, AdjustResp on the UI thread. One context object serves every request to its
// server and outlives them.
#pragma once

#include <curl/curl.h>

#include <string>

namespace base {
class Url;
}  // namespace base
class HttpReq;

class HttpContext {
public:
    virtual ~HttpContext() = default;

    // Completes a JSON request or an upload after the service set its own options on `curl` and before the URL
    // text is built: may set further options, fill scheme, host and port of `url`, add parameters and rewrite
    // the body. The service sends and signs the URL and body as they stand afterwards.
    virtual void AdjustReq(CURL* curl, base::Url* url, std::string* body) = 0;
    // Vets the reply of a record request; false turns the result code into 10.
    virtual bool AdjustResp(int code, HttpReq* req) = 0;
    // Vets the reply of a JSON request before it is parsed (`url` the full URL text, `body` the request body);
    // may rewrite `reply` in place; false turns the result code into 10.
    virtual bool AdjustResp(int code, const std::string& url, const std::string& body, std::string& reply) = 0;
    // Completes the request URL of a record request before its transfer.
    virtual void AdjustReq(HttpReq* req) = 0;
    // The proxy libcurl uses for this context's requests; empty for none.
    virtual std::string GetProxy() = 0;
};
