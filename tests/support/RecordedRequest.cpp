// Reading helpers of a recorded request: headers by name, query and form pairs.
#include "support/RecordedRequest.h"

#include <strings.h>

namespace vktest {

namespace {

// Lookups here are linear searches in stored order, so the first of several equal names wins.
// Header names compare without regard to case, query and form keys exactly. A missing name reads
// as empty text, the same as an empty value; HasHeader() and HasQuery() tell the two apart.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FirstValue(const NameValues& pairs, const std::string& key) {
    for (const auto& [k, v] : pairs) {
        if (k == key) return v;
    }
    return {};
}

}  // namespace

std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must lie inside the text, so a cut-off "%4" at the end is kept as
        // written. "%41" gives 4 * 16 + 1 = 65, "A"; "%zz" fails HexValue() and keeps its percent
        // sign.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

NameValues SplitPairs(const std::string& text) {
    NameValues pairs;
    if (text.empty()) return pairs;
    size_t start = 0;
    // The last piece ends at size(), which puts start at size() + 1 and ends the loop. For "a=1&"
    // start becomes 4, equal to the size, and the empty piece found there is skipped.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            if (eq == std::string::npos) {
                pairs.emplace_back(piece, "");
            } else {
                pairs.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
            }
        }
        start = end + 1;
    }
    return pairs;
}

bool RecordedRequest::HasHeader(const std::string& name) const { return HeaderCount(name) > 0; }

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return {};
}

size_t RecordedRequest::HeaderCount(const std::string& name) const {
    size_t n = 0;
    for (const auto& [k, v] : headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) ++n;
    }
    return n;
}

bool RecordedRequest::HasQuery(const std::string& key) const {
    for (const auto& [k, v] : query) {
        if (k == key) return true;
    }
    return false;
}

std::string RecordedRequest::Query(const std::string& key) const { return FirstValue(query, key); }

NameValues RecordedRequest::FormPairs() const {
    NameValues pairs = SplitPairs(body);
    // Decoding comes after the cutting, so a %26 or %3D inside a value cannot split it. Keys stay
    // as sent.
    for (auto& [k, v] : pairs) v = PercentDecode(v);
    return pairs;
}

std::string RecordedRequest::Form(const std::string& key) const { return FirstValue(FormPairs(), key); }

// The pointer leads into `parts`, so it holds only while this request lives and its parts are not
// changed.
const RecordedPart* RecordedRequest::Part(const std::string& name) const {
    for (const auto& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

}  // namespace vktest
