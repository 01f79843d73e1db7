// The platform side of the "headerMap" request signature.
#include "support/HeaderMapCheck.h"

#include <json/reader.h>
#include <json/value.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

namespace vktest {

// Checks a request's signature header by computing the sign again. CheckHeaderMap parses the
// header, compares it with the one compact spelling it accepts, then has SignedTextFor build the
// text and Md5Hex hash it. It stops at the first mismatch and explains it in why; fields filled
// before that stay readable, and ok turns true only at the end.
const char* const kDefaultSignKey = "VkLivePcPlatform";
const char* const kDefaultSignAppId = "com.vklive.teacher";

namespace {

// Cuts at `sep` the way the client does: inner empty pieces stay, a final empty piece is dropped.
std::vector<std::string> Cut(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        out += hex;
    }
    return out;
}

std::string SignedTextFor(const RecordedRequest& req, const std::string& key, const std::string& nonce,
                          const std::string& timestamp) {
    // Query pairs go in first, so the stable sort keeps them ahead of body pairs with the same
    // key.
    NameValues pairs = req.query;
    for (const auto& piece : Cut(req.body, '&')) {
        auto kv = Cut(piece, '=');
        // "a=1" cuts into two pieces and counts; "a=" gives one and "a=b=c" three, so neither is
        // signed. The key is used as sent, without decoding.
        if (kv.size() == 2) pairs.emplace_back(kv[0], PercentDecode(kv[1]));
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text = key + nonce + timestamp;
    for (const auto& [k, v] : pairs) {
        // With key K, nonce N, timestamp T and the pairs b=2, a=1 and an empty c, the text is
        // "KNTa1b2".
        if (!v.empty()) text += k + v;
    }
    return text;
}

HeaderMapResult CheckHeaderMap(const RecordedRequest& req, const std::string& key) {
    HeaderMapResult r;
    if (req.HeaderCount("headerMap") != 1) {
        r.why = "expected one headerMap header, got " + std::to_string(req.HeaderCount("headerMap"));
        return r;
    }
    std::string text = req.Header("headerMap");
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors) || !v.isObject()) {
        r.why = "headerMap is not a JSON object: " + text;
        return r;
    }
    for (const char* member : {"timestamp", "nonce", "appDevicePlatform", "sign"}) {
        // Indexing a missing member yields a null value, which is not a string, so absent and
        // wrongly typed members fail alike.
        if (!v[member].isString()) {
            r.why = std::string("headerMap member missing or not text: ") + member;
            return r;
        }
    }
    r.timestamp = v["timestamp"].asString();
    r.nonce = v["nonce"].asString();
    r.appDevicePlatform = v["appDevicePlatform"].asString();
    r.sign = v["sign"].asString();
    // Members stand in alphabetical order without spaces. Values go in unescaped, so a header
    // whose value holds an escaped quote fails the comparison.
    std::string compact = "{\"appDevicePlatform\":\"" + r.appDevicePlatform + "\",\"nonce\":\"" + r.nonce +
                          "\",\"sign\":\"" + r.sign + "\",\"timestamp\":\"" + r.timestamp + "\"}";
    if (text != compact) {
        r.why = "headerMap is not the compact text: " + text;
        return r;
    }
    if (r.appDevicePlatform != key) {
        r.why = "appDevicePlatform " + r.appDevicePlatform + " is not the configured key";
        return r;
    }
    r.signedText = SignedTextFor(req, key, r.nonce, r.timestamp);
    std::string expected = Md5Hex(r.signedText);
    // The comparison is exact, so a sign in upper-case hex is refused.
    if (r.sign != expected) {
        r.why = "sign " + r.sign + " does not match " + expected + " over " + r.signedText;
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace vktest
