// The platform's check of the client's "headerMap" signature header: recomputes the sign over the request's query
// and form pairs with the configured key, as the platform server does. Any thread.
#pragma once

#include <string>

#include "support/RecordedRequest.h"

namespace vktest {

// The keys the loopback server checks with unless a test sets others (the client's defaults for
// "server.quibra.signKey" and "server.quibra.signAppId").
extern const char* const kDefaultSignKey;
extern const char* const kDefaultSignAppId;

struct HeaderMapResult {
    bool ok = false;
    std::string why;  // what did not match, for test messages
    std::string timestamp, nonce, appDevicePlatform, sign;
    std::string signedText;  // what the server signed
};

// Signed text: key + nonce + timestamp + the pairs (query values %XX-decoded, then the body's "k=v" pieces that cut
// into exactly two parts, decoded) sorted by key (stable), concatenated as key + value, empty values left out.
std::string SignedTextFor(const RecordedRequest& req, const std::string& key, const std::string& nonce,
                          const std::string& timestamp);
// Checks the request's "headerMap" header: compact JSON, "appDevicePlatform" equal to `key`, and "sign" equal to the
// lower-case MD5 of the signed text.
HeaderMapResult CheckHeaderMap(const RecordedRequest& req, const std::string& key);
// Lower-case hexadecimal MD5.
std::string Md5Hex(const std::string& bytes);

}  // namespace vktest
