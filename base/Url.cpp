// URL parsing and building for platform requests.
#include "base/Url.h"

#include <curl/curl.h>

#include <algorithm>

#include "base/StrUtil.h"

namespace base {

// Cuts an address into its parts by searching for separators, keeps the query as an ordered
// parameter list and joins the parts into text again. Parse and FromPath both hand the query to
// AddQueryParams, which appends, so parsing twice into one object accumulates parameters. ToString
// and GetQuery share ParamText, which follows list order, so SortParams has to run before them, or
// before ConcatParams, when sorted output is needed.
Url::Url(const std::string& text) { Parse(text); }

void Url::Parse(const std::string& text) {
    const size_t mark = text.find("://");
    if (mark == std::string::npos) return;
    scheme_ = text.substr(0, mark);
    const size_t hostStart = mark + 3;
    const size_t slash = text.find('/', hostStart);
    if (slash == std::string::npos) {
        const std::string rest = text.substr(hostStart);
        const size_t colon = rest.find(':');
        if (colon == std::string::npos) {
            host_ = rest;
        } else {
            host_ = rest.substr(0, colon);
            if (!ReadPort(rest.substr(colon + 1))) valid_ = false;
        }
        return;
    }
    const size_t colon = text.find(':', hostStart);
    if (colon != std::string::npos && colon < slash) {
        host_ = text.substr(hostStart, colon - hostStart);
        if (!ReadPort(text.substr(colon + 1, slash - colon - 1))) valid_ = false;
    } else {
        host_ = text.substr(hostStart, slash - hostStart);
        port_ = 0;
    }
    const size_t question = text.find('?', slash);
    path_ = text.substr(slash, question == std::string::npos ? std::string::npos : question - slash);
    if (question == std::string::npos) return;
    AddQueryParams(text.substr(question + 1));
}

bool Url::ReadPort(const std::string& text) {
    port_ = 0;
    if (text.empty()) return true;
    int64_t port = 0;
    // Digits only, read whole and in range: a port is never wrapped into another one.
    if (text[0] < '0' || text[0] > '9' || !ReadWholeInteger(text, port) || port < 1 || port > 65535) return false;
    // The range check must come before this cast: 65616 would otherwise turn into port 80.
    port_ = static_cast<uint16_t>(port);
    return true;
}

Url Url::FromPath(const std::string& pathAndQuery) {
    Url url;
    const size_t question = pathAndQuery.find('?');
    // Without a "?" the count is npos, which takes the whole text as the path.
    url.path_ = pathAndQuery.substr(0, question);
    if (question != std::string::npos) url.AddQueryParams(pathAndQuery.substr(question + 1));
    return url;
}

void Url::AddQueryParams(const std::string& query) {
    std::vector<std::string> pieces;
    SplitString(query, pieces, "&");
    for (const auto& piece : pieces) {
        if (piece.empty()) continue;
        // Only the first "=" separates, so "k=a=b" gives key "k" and value "a=b".
        const size_t eq = piece.find('=');
        if (eq == std::string::npos) {
            params_.emplace_back(piece, "", false);
        } else {
            params_.emplace_back(piece.substr(0, eq), piece.substr(eq + 1), false);
        }
    }
}

void Url::SetParam(const std::string& key, const std::string& value) {
    for (auto& p : params_) {
        if (p.key == key) {
            p.value = value;
            return;
        }
    }
    params_.emplace_back(key, value, false);
}

std::string Url::ParamText(bool leadingMark) const {
    std::string out;
    bool first = true;
    for (const auto& p : params_) {
        if (p.value.empty()) continue;
        // The flag tracks parameters written, not visited, so a skipped one leaves no stray
        // separator: an empty a followed by b=2 gives "?b=2".
        if (!first || leadingMark) out.push_back(first ? '?' : '&');
        first = false;
        out += p.key;
        out.push_back('=');
        out += (escapeAll_ || p.escape) ? Escape(p.value) : p.value;
    }
    return out;
}

std::string Url::ToString() const {
    const std::string portText = port_ != 0 ? ":" + std::to_string(port_) : std::string();
    std::string out = scheme_ + "://";
    // The host may carry a base path, and the port has to go in front of it: "h/api" with port
    // 8080 becomes "h:8080/api".
    const size_t slash = host_.find('/');
    if (slash != std::string::npos) {
        out += host_.substr(0, slash) + portText + host_.substr(slash);
    } else {
        out += host_ + portText;
    }
    out += path_;
    out += ParamText(true);
    return out;
}

std::string Url::GetQuery() const { return ParamText(false); }

void Url::SortParams() {
    std::stable_sort(params_.begin(), params_.end(),
                     [](const UrlParam& a, const UrlParam& b) { return a.key < b.key; });
}

std::string Url::ConcatParams() const {
    std::string out;
    for (const auto& p : params_) {
        // Skipped as in ParamText, so the concatenation covers the same parameters as the query
        // text: a=1, b empty, c=3 gives "a1c3".
        if (p.value.empty()) continue;
        out += p.key;
        out += p.value;
    }
    return out;
}

std::string Url::Escape(const std::string& value) {
    // curl reads a length of 0 as a request to call strlen, so empty input is answered here.
    if (value.empty()) return {};
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped) return {};
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

std::string Url::Unescape(const std::string& value) {
    if (value.empty()) return {};
    int length = 0;
    char* plain = curl_easy_unescape(nullptr, value.data(), static_cast<int>(value.size()), &length);
    if (!plain) return {};
    // Built from the reported length because a decoded %00 is a NUL inside the data: "a%00b" gives
    // three bytes.
    std::string out(plain, static_cast<size_t>(length));
    curl_free(plain);
    return out;
}

}  // namespace base
