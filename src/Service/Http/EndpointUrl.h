// The URL of a platform endpoint with its parameters in order, every value percent-encoded: the services' requests
// whose scheme, host and port come from the session's server context.
//
// Threads: any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "base/Url.h"

inline base::Url EndpointUrl(const char* path, std::initializer_list<std::pair<const char*, std::string>> params) {
    base::Url url = base::Url::FromPath(path);
    for (const auto& [key, value] : params) url.AddParam({key, value, true});
    return url;
}
