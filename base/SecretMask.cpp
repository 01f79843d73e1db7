// Secret masking for log lines.
#include "base/SecretMask.h"

#include <cctype>
#include <iterator>

namespace base {

namespace {

// Every name whose value is a secret. Extend this table when a request gains a new one.
constexpr std::string_view kSecretNames[] = {
    "sid",
    "token",
    "userSig",
    "loginInfo",
    "verCode",
    "password",
    "encryptCode",
    "key",
    "secretValue",
    // Personal data of a prize receiver's address.
    "receiverName",
    "receiverPhoneNum",
    "receiverAddressArea",
    "receiverAddressDetail",
};
constexpr std::string_view kMask = "***";
constexpr size_t kShownCodePoints = 4;

bool IsQueryStart(char c) {
    return c == '?' || c == '&' || c == ';' || c == ':' || std::isspace(static_cast<unsigned char>(c));
}

// Masks query/form values: name=value where name starts the text or follows ?, & or a blank.
std::string MaskQueryValues(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const bool atStart = i == 0 || IsQueryStart(text[i - 1]);
        bool masked = false;
        if (atStart) {
            for (std::string_view name : kSecretNames) {
                if (text.compare(i, name.size(), name) != 0) continue;
                size_t eq = i + name.size();
                if (eq >= text.size() || text[eq] != '=') continue;
                size_t end = eq + 1;
                while (end < text.size() && text[end] != '&' && text[end] != '#' &&
                       !std::isspace(static_cast<unsigned char>(text[end]))) {
                    ++end;
                }
                out.append(text.substr(i, eq + 1 - i));
                out.append(MaskValue(text.substr(eq + 1, end - eq - 1)));
                i = end;
                masked = true;
                break;
            }
        }
        if (!masked) out.push_back(text[i++]);
    }
    return out;
}

// Masks JSON members "name" : "value" (and "name" : number/literal) at any depth.
std::string MaskJsonMembers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out.push_back(text[i++]);
            continue;
        }
        bool masked = false;
        for (std::string_view name : kSecretNames) {
            if (text.compare(i + 1, name.size(), name) != 0) continue;
            size_t close = i + 1 + name.size();
            if (close >= text.size() || text[close] != '"') continue;
            size_t colon = close + 1;
            while (colon < text.size() && std::isspace(static_cast<unsigned char>(text[colon]))) ++colon;
            if (colon >= text.size() || text[colon] != ':') continue;
            size_t v = colon + 1;
            while (v < text.size() && std::isspace(static_cast<unsigned char>(text[v]))) ++v;
            if (v >= text.size()) continue;
            out.append(text.substr(i, v - i));
            if (text[v] == '"') {
                size_t end = v + 1;
                std::string value;
                while (end < text.size() && text[end] != '"') {
                    if (text[end] == '\\' && end + 1 < text.size()) value.push_back(text[end++]);
                    value.push_back(text[end++]);
                }
                out.push_back('"');
                out.append(MaskValue(value));
                if (end < text.size()) out.push_back('"');
                i = end < text.size() ? end + 1 : end;
            } else if (text[v] == '{' || text[v] == '[') {
                i = v;  // a container: its own members are looked at as the walk goes on
            } else {
                size_t end = v;
                while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' &&
                       !std::isspace(static_cast<unsigned char>(text[end]))) {
                    ++end;
                }
                out.append(MaskValue(text.substr(v, end - v)));
                i = end;
            }
            masked = true;
            break;
        }
        if (!masked) out.push_back(text[i++]);
    }
    return out;
}

}  // namespace

std::string MaskValue(std::string_view value) {
    if (value.empty()) return {};
    size_t cut = 0;
    size_t points = 0;
    while (cut < value.size() && points < kShownCodePoints) {
        ++cut;
        while (cut < value.size() && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) ++cut;
        ++points;
    }
    std::string out(value.substr(0, cut));
    out.append(kMask);
    return out;
}

std::string MaskSecrets(std::string_view text) { return MaskJsonMembers(MaskQueryValues(text)); }

std::string MaskProxy(std::string_view proxy) {
    size_t at = proxy.rfind('@');
    if (at == std::string_view::npos) return std::string(proxy);
    size_t schemeEnd = proxy.find("://");
    size_t userStart = (schemeEnd != std::string_view::npos && schemeEnd < at) ? schemeEnd + 3 : 0;
    std::string_view userInfo = proxy.substr(userStart, at - userStart);
    size_t colon = userInfo.find(':');
    std::string out(proxy.substr(0, userStart));
    if (colon == std::string_view::npos) {
        out.append(MaskValue(userInfo));
    } else {
        out.append(MaskValue(userInfo.substr(0, colon)));
        out.push_back(':');
        out.append(MaskValue(userInfo.substr(colon + 1)));
    }
    out.append(proxy.substr(at));
    return out;
}

bool IsSecretName(std::string_view name) {
    for (std::string_view n : kSecretNames) {
        if (n == name) return true;
    }
    return false;
}

}  // namespace base
