// One request as the loopback platform server received it: what tests inspect after a transfer.
// Plain value; copies are independent. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vktest {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct RecordedPart {
    std::string name;
    std::string fileName;     // empty when the part carried no file name
    std::string contentType;  // empty when the part named none
    std::string bytes;        // the part's content, exactly as received
};

struct RecordedRequest {
    size_t index = 0;          // 0 for the first request the server saw, then 1, 2, ...
    bool tls = false;          // arrived on the HTTPS listener
    bool unscripted = false;   // no route matched: answered 404
    std::string method;        // "GET", "POST", ...
    std::string path;          // the path without the query, percent-decoded as the server routes it
    std::string target;        // the request target exactly as sent ("/a/b?x=1")
    std::string rawQuery;      // the text after "?", as sent
    NameValues rawQueryPairs;  // query pieces in order, cut at "&" and the first "="; values as sent
    NameValues query;    // the same pairs with %XX decoded ("+" stays "+"); a piece without "=" has an empty value
    NameValues headers;  // every header (names as sent; sorted by name, case-insensitively)
    std::string body;    // the body after Content-Encoding (gzip, deflate) was undone; empty for multipart
    std::vector<RecordedPart> parts;  // multipart/form-data parts in body order

    bool HasHeader(const std::string& name) const;      // case-insensitive name
    std::string Header(const std::string& name) const;  // first value, or empty
    size_t HeaderCount(const std::string& name) const;
    bool HasQuery(const std::string& key) const;
    std::string Query(const std::string& key) const;  // first decoded value, or empty
    // The body read as a form: pairs cut at "&" and the first "=", values %XX-decoded.
    NameValues FormPairs() const;
    std::string Form(const std::string& key) const;           // first decoded form value, or empty
    const RecordedPart* Part(const std::string& name) const;  // first part with that name, or null
};

// Percent-decoding as libcurl's unescape does it: %XX becomes the byte, everything else (also "+") is kept.
std::string PercentDecode(const std::string& text);
// Cuts "a=1&b&c=2=3" into {a,1},{b,""},{c,"2=3"}; values are kept as written.
NameValues SplitPairs(const std::string& text);

}  // namespace vktest
