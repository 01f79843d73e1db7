// Base64 encoding and decoding (standard alphabet, "=" padding), strict and loose.
#include "base/Base64.h"

#include <array>
#include <cstdint>

namespace base {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupsPerLine = 19;
constexpr char kLineBreak[] = "\r\n";

// Each byte's six bits, -1 outside the alphabet.
constexpr std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return values;
}();

int Value(char c) { return kValues[static_cast<unsigned char>(c)]; }

// Writes the four characters of three bytes; answers the position after them.
char* PutBlock(char* out, const unsigned char* p) {
    const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    out[0] = kAlphabet[(v >> 18) & 0x3F];
    out[1] = kAlphabet[(v >> 12) & 0x3F];
    out[2] = kAlphabet[(v >> 6) & 0x3F];
    out[3] = kAlphabet[v & 0x3F];
    return out + 4;
}

// The padded group of the last one or two bytes (n of them); nothing for none.
void PutTail(char* out, const unsigned char* p, size_t n) {
    if (n == 0) return;
    const uint32_t v = (uint32_t{p[0]} << 16) | (n > 1 ? uint32_t{p[1]} << 8 : 0);
    out[0] = kAlphabet[(v >> 18) & 0x3F];
    out[1] = kAlphabet[(v >> 12) & 0x3F];
    out[2] = n > 1 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out[3] = '=';
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t blocks = bytes.size() / 3;
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    char* o = out.data();
    for (size_t i = 0; i < blocks; ++i) o = PutBlock(o, p + i * 3);
    PutTail(o, p + blocks * 3, bytes.size() % 3);
    return out;
}

std::string Base64EncodeLines(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t blocks = bytes.size() / 3;
    std::string out((bytes.size() + 2) / 3 * 4 + blocks / kGroupsPerLine * 2, '\0');
    char* o = out.data();
    for (size_t i = 0; i < blocks; ++i) {
        o = PutBlock(o, p + i * 3);
        if ((i + 1) % kGroupsPerLine == 0) {
            o[0] = kLineBreak[0];
            o[1] = kLineBreak[1];
            o += 2;
        }
    }
    PutTail(o, p + blocks * 3, bytes.size() % 3);
    return out;
}

bool Base64Decode(std::string_view text, std::string* out) {
    out->clear();
    // Line breaks are skipped: a text that has some is decoded from a copy without them.
    std::string joined;
    if (text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos) {
        joined.reserve(text.size());
        for (char c : text) {
            if (c != '\r' && c != '\n') joined += c;
        }
        text = joined;
    }
    if (text.size() % 4 != 0) return false;
    if (text.empty()) return true;
    // Every group but the last has four alphabet characters; the last may end in one or two "=".
    const size_t last = text.size() - 4;
    const int pad = text[last + 3] != '=' ? 0 : text[last + 2] == '=' ? 2 : 1;
    std::string result(text.size() / 4 * 3 - static_cast<size_t>(pad), '\0');
    char* o = result.data();
    // The groups before the last, four characters to three bytes without a look at padding.
    for (size_t i = 0; i < last; i += 4) {
        const int a = Value(text[i]);
        const int b = Value(text[i + 1]);
        const int c = Value(text[i + 2]);
        const int d = Value(text[i + 3]);
        if ((a | b | c | d) < 0) return false;
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        o[0] = static_cast<char>((v >> 16) & 0xFF);
        o[1] = static_cast<char>((v >> 8) & 0xFF);
        o[2] = static_cast<char>(v & 0xFF);
        o += 3;
    }
    const int a = Value(text[last]);
    const int b = Value(text[last + 1]);
    const int c = pad == 2 ? 0 : Value(text[last + 2]);
    const int d = pad > 0 ? 0 : Value(text[last + 3]);
    if ((a | b | c | d) < 0) return false;
    const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    *o++ = static_cast<char>((v >> 16) & 0xFF);
    if (pad < 2) *o++ = static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) *o++ = static_cast<char>(v & 0xFF);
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
