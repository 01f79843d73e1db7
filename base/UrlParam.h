// One query parameter of a Url: key, value and whether the value is percent-encoded when a URL or query text is
// built. Also the element of the parameter-list request forms of IHttpClient. Plain copyable value; any thread.
#pragma once

#include <string>
#include <utility>

namespace base {

struct UrlParam {
    UrlParam() = default;
    UrlParam(std::string k, std::string v, bool escape = false)
        : key(std::move(k)), value(std::move(v)), escape(escape) {}

    std::string key;    // never encoded
    std::string value;  // stored as given (not decoded, not encoded)
    bool escape = false;

    bool operator==(const UrlParam&) const = default;
};

}  // namespace base
