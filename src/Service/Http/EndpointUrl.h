// Requests of the room services to the platform's application server: the URL of an endpoint with its parameters in
// order, every value percent-encoded, and the POST with an empty body under the session's server context.
//
// Threads: EndpointUrl on any thread; PostToPlatform on the UI thread, whose reply runs there.
#pragma once

#include <json/value.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "Service/Http/IHttpClient.h"
#include "Service/UserSession/IUserSession.h"
#include "base/Url.h"
#include "base/WeakToken.h"

inline base::Url EndpointUrl(const char* path, std::initializer_list<std::pair<const char*, std::string>> params) {
    base::Url url = base::Url::FromPath(path);
    for (const auto& [key, value] : params) url.AddParam({key, value, true});
    return url;
}

// Posts `url` with an empty body, a 15-second time-out and the session's application-server context; `reply` gets
// the result code and the parsed reply while `alive` is valid. False, with nothing sent, without an HTTP service or
// a session.
inline bool PostToPlatform(IHttpClient* http, IUserSession* session, const base::Url& url, base::WeakToken::Ref alive,
                           std::function<void(int, Json::Value&)> reply) {
    constexpr int kTimeoutSec = 15;
    if (http == nullptr || session == nullptr) return false;
    auto guarded = [alive = std::move(alive), reply = std::move(reply)](int code, Json::Value& value) {
        if (alive.IsValid()) reply(code, value);
    };
    http->JsonApiPost(url, std::string(), std::move(guarded), session->GetAppContext(1), kTimeoutSec,
                      IHttpClient::kBodyForm);
    return true;
}
