// The HTTP client service's interface: JSON requests to the platform's servers, each completed by a server
// context and reported on the UI thread.
//
// Threads: requests may start on any thread; completions run on the UI thread.
#pragma once

#include <functional>
#include <string>

#include "Module/CancelToken.h"

namespace Json {
class Value;
}
class Url;
class HttpContext;

class IHttpClient {
public:
    // (result code, parsed reply): 0 success; other codes as the HTTP layer defines them.
    using JsonCallback = std::function<void(int, Json::Value&)>;

    virtual ~IHttpClient() = default;

    // GET `url` (completed by `context`) with `body`; `timeoutSec` seconds at most. Answers the request's token.
    virtual CancelTokenPtr JsonApi(const Url& url, const std::string& body, JsonCallback done, HttpContext* context,
                                   int timeoutSec) = 0;
};
