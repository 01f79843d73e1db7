// A one-shot HTTP handle: the caller may set further libcurl options on its easy handle, then performs exactly
// one GET-style request with Req. The "headerMap" header replaces any header list the caller set.
//
// Guarantees: the completion runs once, on the UI thread, with 0 and the reply, or 3 for a libcurl failure or an
// HTTP status outside 200 to 299; nothing runs after the service is unloaded. After Req, GetCurl answers null
// and a second Req completes with 1 at once.
//
// Threads: configure and call Req on one thread; the transfer runs on the pool.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>

namespace base {
class Url;
}  // namespace base

class IHttpHandle {
public:
    using ReplyCallback = std::function<void(int, const std::string&)>;

    virtual ~IHttpHandle() = default;

    // The easy handle, for further options; null once Req was called.
    virtual CURL* GetCurl() = 0;
    // Performs the request.
    virtual void Req(base::Url url, ReplyCallback done) = 0;
};
