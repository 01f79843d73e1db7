// The "headerMap" request signature of the platform's servers: a compact JSON object with the platform key, a nonce,
// the time stamp and the MD5 of platform key + nonce + time stamp + the request's parameters (the URL's query and a
// form body's pairs, values percent-decoded, sorted by key, each key followed by its value, empty values left out).
// The client's HTTP service and the courseware service sign with it.
//
// Threads: a plain value; Sign is safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/Url.h"

namespace net {

class HeaderMapSigner {
public:
    // The header's name; the request carries "headerMap: " + Sign(...).
    static constexpr char kHeaderName[] = "headerMap";
    // The signing texts the platform's servers check when the settings name no others.
    static constexpr char kDefaultSignKey[] = "VkLivePcPlatform";
    static constexpr char kDefaultSignAppId[] = "com.vklive.teacher";

    // `env` names the platform environment: without one the signature uses `signKey` as the platform key, with one
    // `signAppId`.
    HeaderMapSigner(const std::string& env, const std::string& signKey, const std::string& signAppId);

    // {"appDevicePlatform":...,"nonce":...,"sign":...,"timestamp":...} for `url` and the form body `body` (pieces
    // "key=value" joined with "&"; a piece without exactly one "=" is not signed).
    std::string Sign(base::Url url, const std::string& body, int64_t timestampMs, const std::string& nonce) const;
    const std::string& PlatformKey() const { return platformKey_; }

private:
    std::string platformKey_;
};

}  // namespace net
