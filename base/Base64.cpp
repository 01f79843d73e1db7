// Base64 encoding and decoding (standard alphabet, "=" padding), strict and loose.
#include "base/Base64.h"

#include <cstdint>

namespace base {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupsPerLine = 19;

void AppendBlock(std::string& out, const unsigned char* p) {
    const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += kAlphabet[(v >> 6) & 0x3F];
    out += kAlphabet[v & 0x3F];
}

void AppendTail(std::string& out, const unsigned char* p, size_t n) {
    if (n == 0) return;
    const uint32_t v = (uint32_t{p[0]} << 16) | (n > 1 ? uint32_t{p[1]} << 8 : 0);
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += n > 1 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
}

int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t blocks = bytes.size() / 3;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < blocks; ++i) AppendBlock(out, p + i * 3);
    AppendTail(out, p + blocks * 3, bytes.size() % 3);
    return out;
}

std::string Base64EncodeLines(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t blocks = bytes.size() / 3;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + blocks / kGroupsPerLine * 2);
    for (size_t i = 0; i < blocks; ++i) {
        AppendBlock(out, p + i * 3);
        if ((i + 1) % kGroupsPerLine == 0) out += "\r\n";
    }
    AppendTail(out, p + blocks * 3, bytes.size() % 3);
    return out;
}

bool Base64Decode(std::string_view text, std::string* out) {
    out->clear();
    std::string chars;
    chars.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') chars += c;
    }
    if (chars.size() % 4 != 0) return false;
    std::string result;
    result.reserve(chars.size() / 4 * 3);
    for (size_t i = 0; i < chars.size(); i += 4) {
        const bool last = i + 4 == chars.size();
        int pad = 0;
        if (last && chars[i + 3] == '=') pad = chars[i + 2] == '=' ? 2 : 1;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = k >= 4 - pad ? 0 : Value(chars[i + k]);
            if (d < 0) return false;
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        result += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2) result += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) result += static_cast<char>(v & 0xFF);
    }
    *out = std::move(result);
    return true;
}

std::string Base64DecodeLoose(std::string_view text, Base64Foreign foreign) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int d = Value(c);
        if (d < 0) {
            if (foreign == Base64Foreign::kStop) break;
            continue;
        }
        bits = (bits << 6) | static_cast<uint32_t>(d);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace base
