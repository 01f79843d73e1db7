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
    "pwd",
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
// Counted in UTF-8 code points, not bytes, so that the cut does not split a character.
constexpr size_t kShownCodePoints = 4;

bool IsQueryStart(char c) {
    return c == '?' || c == '&' || c == ';' || c == ':' || std::isspace(static_cast<unsigned char>(c));
}

// Whether a secret name starts with the byte: a cheap look before the names are compared (most bytes of a URL or a
// reply start none of them).
struct FirstLetters {
    // Filled from kSecretNames at compile time, so a name added there needs no second edit here.
    constexpr FirstLetters() {
        for (std::string_view name : kSecretNames) starts[static_cast<unsigned char>(name.front())] = true;
    }
    bool starts[256] = {};
};
constexpr FirstLetters kFirstLetters;

bool MayStartName(std::string_view text, size_t i) {
    return i < text.size() && kFirstLetters.starts[static_cast<unsigned char>(text[i])];
}

// Masks query/form values: name=value where name starts the text or follows ?, & or a blank. The text between masked
// values is copied in runs.
std::string MaskQueryValues(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;  // text before this is in `out`
    size_t i = 0;
    while (i < text.size()) {
        // The name must also begin at a boundary: "mytoken=x" is left alone, since a "y" stands
        // before "token". At i == 0 there is no byte before it to look at.
        if (!MayStartName(text, i) || !(i == 0 || IsQueryStart(text[i - 1]))) {
            ++i;
            continue;
        }
        bool masked = false;
        for (std::string_view name : kSecretNames) {
            if (text.compare(i, name.size(), name) != 0) continue;
            size_t eq = i + name.size();
            // Rejects a longer name that merely begins like a secret one, such as "sidebar=1" for
            // "sid".
            if (eq >= text.size() || text[eq] != '=') continue;
            size_t end = eq + 1;
            while (end < text.size() && text[end] != '&' && text[end] != '#' &&
                   !std::isspace(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            // Copies everything since the last masked value, through the "=". So
            // "?token=abcdefgh&x=1" becomes "?token=abcd***&x=1".
            out.append(text.substr(copied, eq + 1 - copied));
            out.append(MaskValue(text.substr(eq + 1, end - eq - 1)));
            // The walk resumes on the delimiter, which stays uncopied and can serve as the
            // boundary before the next name.
            i = end;
            copied = end;
            masked = true;
            break;
        }
        if (!masked) ++i;
    }
    out.append(text.substr(copied));
    return out;
}

// Masks JSON members "name" : "value" (and "name" : number/literal) at any depth. The text between masked values is
// copied in runs.
std::string MaskJsonMembers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;  // text before this is in `out`
    size_t i = 0;
    while (i < text.size()) {
        // Goes from quote to quote. A closing quote is tried as an opening one too; the checks for
        // the name, its closing quote and the colon sort it out.
        i = text.find('"', i);
        if (i == std::string_view::npos) break;
        if (!MayStartName(text, i + 1)) {
            ++i;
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
            // The text ends before a value, as a cut-off log text may; there is nothing to mask.
            if (v >= text.size()) continue;
            out.append(text.substr(copied, v - copied));
            if (text[v] == '"') {
                size_t end = v + 1;
                std::string value;
                while (end < text.size() && text[end] != '"') {
                    // A backslash is taken together with the byte after it, so an escaped quote
                    // does not end the value.
                    if (text[end] == '\\' && end + 1 < text.size()) value.push_back(text[end++]);
                    value.push_back(text[end++]);
                }
                out.push_back('"');
                out.append(MaskValue(value));
                // A value cut off by the end of the text gets no closing quote, just as it had
                // none.
                if (end < text.size()) out.push_back('"');
                // Steps past the closing quote, so that it is not tried as the start of a name.
                i = end < text.size() ? end + 1 : end;
            } else if (text[v] == '{' || text[v] == '[') {
                i = v;  // a container: its own members are looked at as the walk goes on
            } else {
                // A number or literal ends at a comma, a closing bracket or a blank: 12345678
                // becomes 1234***, without quotes.
                size_t end = v;
                while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' &&
                       !std::isspace(static_cast<unsigned char>(text[end]))) {
                    ++end;
                }
                out.append(MaskValue(text.substr(v, end - v)));
                i = end;
            }
            // For a container this is its opening bracket, which is then copied with the next run.
            copied = i;
            masked = true;
            break;
        }
        if (!masked) ++i;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

std::string MaskValue(std::string_view value) {
    // An empty value stays empty, so a log still shows that nothing was given.
    if (value.empty()) return {};
    size_t cut = 0;
    size_t points = 0;
    while (cut < value.size() && points < kShownCodePoints) {
        // One step takes a lead byte, and the loop below takes its continuation bytes (10xxxxxx),
        // so a three-byte character counts as one of the four.
        ++cut;
        while (cut < value.size() && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) ++cut;
        ++points;
    }
    std::string out(value.substr(0, cut));
    out.append(kMask);
    return out;
}

// The JSON pass reads the output of the query pass, so a line holding both a URL and a JSON reply
// gets both treatments.
std::string MaskSecrets(std::string_view text) { return MaskJsonMembers(MaskQueryValues(text)); }

std::string MaskProxy(std::string_view proxy) {
    // The last "@" ends the user info, so a password that itself holds an "@" is masked as a
    // whole.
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

// Compares the whole name, case included, unlike IsSecretSettingName.
bool IsSecretName(std::string_view name) {
    for (std::string_view n : kSecretNames) {
        if (n == name) return true;
    }
    return false;
}

// Looks only at the part after the last dot and ignores case when comparing it with the secret
// names.
bool IsSecretSettingName(std::string_view key) {
    const size_t dot = key.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? key : key.substr(dot + 1);
    auto sameIgnoringCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        }
        return true;
    };
    for (std::string_view name : kSecretNames) {
        if (name.size() > last.size()) continue;
        // Where the name would begin if the part ended with it. For "signKey" and "key" this is 4,
        // a capital "K", so it matches; "monkey" has a small "k" there and does not.
        const size_t start = last.size() - name.size();
        // The whole part, or its last word when a capital letter starts it ("signKey", "curPwd").
        if (start != 0 && !std::isupper(static_cast<unsigned char>(last[start]))) continue;
        if (sameIgnoringCase(last.substr(start), name)) return true;
    }
    return false;
}

// Works line by line and rewrites only the values of secret settings: "app.signKey = abcdefgh"
// becomes "app.signKey =abcd***", the blanks before the value being dropped.
std::string MaskConfigSecrets(std::string_view configText) {
    std::string out;
    out.reserve(configText.size());
    size_t pos = 0;
    while (pos < configText.size()) {
        const size_t lf = configText.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? configText.size() : lf;
        std::string_view line = configText.substr(pos, end - pos);
        // Moved on before the line is handled, so every branch below makes progress.
        pos = lf == std::string_view::npos ? configText.size() : lf + 1;
        // The first "=" divides key from value, so a value may hold further ones.
        const size_t eq = line.find('=');
        const size_t keyStart = line.find_first_not_of(" \t");
        // Lines without a setting pass unchanged: no "=", only blanks, a "#" comment, or nothing
        // before the "=".
        if (eq == std::string_view::npos || keyStart == std::string_view::npos || line[keyStart] == '#' ||
            keyStart >= eq) {
            out.append(line);
        } else {
            std::string_view key = line.substr(keyStart, eq - keyStart);
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
            if (!IsSecretSettingName(key)) {
                out.append(line);
            } else {
                std::string_view value = line.substr(eq + 1);
                // The carriage return of a CRLF line is set aside and put back after the mask, so
                // it is not counted as part of the value.
                const bool cr = !value.empty() && value.back() == '\r';
                if (cr) value.remove_suffix(1);
                const size_t valueStart = value.find_first_not_of(" \t");
                value = valueStart == std::string_view::npos ? std::string_view() : value.substr(valueStart);
                out.append(line.substr(0, eq + 1));
                out.append(MaskValue(value));
                if (cr) out.push_back('\r');
            }
        }
        // A last line without a line break gets none, so the text keeps its number of lines.
        if (lf != std::string_view::npos) out.push_back('\n');
    }
    return out;
}

}  // namespace base
