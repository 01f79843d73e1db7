// AES-128 (FIPS-197): key expansion and the block cipher and its inverse, with the standard's tables.
#include "Util/AES.h"

#include <cstring>

#include "base/Base64.h"

namespace {

// The S-box of FIPS-197 (figure 7).
constexpr uint8_t kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76, 0xca, 0x82, 0xc9,
    0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0, 0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f,
    0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15, 0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07,
    0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75, 0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3,
    0x29, 0xe3, 0x2f, 0x84, 0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58,
    0xcf, 0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, 0x51, 0xa3,
    0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, 0xcd, 0x0c, 0x13, 0xec, 0x5f,
    0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, 0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88,
    0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, 0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac,
    0x62, 0x91, 0x95, 0xe4, 0x79, 0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a,
    0xae, 0x08, 0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, 0x70,
    0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, 0xe1, 0xf8, 0x98, 0x11,
    0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf, 0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42,
    0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// Each entry is the XTime of the one before: 0x80 loses its top bit and becomes 0x1b, then 0x36.
// Ten entries are enough because KeyExpansion reads index i / 4 - 1 for i = 4 to 40.
constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Doubles a byte in the AES field. A bit shifted out at the top is folded back by XOR with 0x1b:
// 0x57 gives 0xae, while 0x80 gives 0x1b once the cast has dropped bit 8.
uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00)); }

// Shift-and-add product with XOR as the addition: x doubles on each pass and is added where y has
// a bit set. Mul(0x80, 3) is 0x80 ^ 0x1b = 0x9b.
uint8_t Mul(uint8_t x, uint8_t y) {
    uint8_t product = 0;
    while (y) {
        if (y & 1) product ^= x;
        x = XTime(x);
        y >>= 1;
    }
    return product;
}

// XOR undoes itself, so the cipher and its inverse share this step.
void AddRoundKey(uint8_t s[16], const uint8_t k[16]) {
    for (int i = 0; i < 16; ++i) s[i] ^= k[i];
}

// Byte n is row n % 4, column n / 4: row r shifts left by r columns.
void ShiftRows(uint8_t s[16]) {
    // The copy is needed because cells still to be read would be overwritten in place: t[1] takes
    // s[5], and t[13] wraps round to s[1].
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[c * 4 + r] = s[((c + r) % 4) * 4 + r];
    std::memcpy(s, t, 16);
}

// Uses the index pairs of ShiftRows with the two sides swapped, so t[5] takes s[1] back.
void InvShiftRows(uint8_t s[16]) {
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[((c + r) % 4) * 4 + r] = s[c * 4 + r];
    std::memcpy(s, t, 16);
}

void MixColumns(uint8_t s[16]) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + c * 4;
        // The four inputs are saved first, because col[0] is rewritten before the other rows use
        // its old value. The factors of a row XOR to 1 (2 ^ 3 ^ 1 ^ 1), so a column of four equal
        // bytes comes out unchanged.
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = static_cast<uint8_t>(Mul(a0, 2) ^ Mul(a1, 3) ^ a2 ^ a3);
        col[1] = static_cast<uint8_t>(a0 ^ Mul(a1, 2) ^ Mul(a2, 3) ^ a3);
        col[2] = static_cast<uint8_t>(a0 ^ a1 ^ Mul(a2, 2) ^ Mul(a3, 3));
        col[3] = static_cast<uint8_t>(Mul(a0, 3) ^ a1 ^ a2 ^ Mul(a3, 2));
    }
}

// Multiplies by the inverse of the MixColumns matrix: the row 14, 11, 13, 9 moves one place to the
// right with each output byte.
void InvMixColumns(uint8_t s[16]) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + c * 4;
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = static_cast<uint8_t>(Mul(a0, 14) ^ Mul(a1, 11) ^ Mul(a2, 13) ^ Mul(a3, 9));
        col[1] = static_cast<uint8_t>(Mul(a0, 9) ^ Mul(a1, 14) ^ Mul(a2, 11) ^ Mul(a3, 13));
        col[2] = static_cast<uint8_t>(Mul(a0, 13) ^ Mul(a1, 9) ^ Mul(a2, 14) ^ Mul(a3, 11));
        col[3] = static_cast<uint8_t>(Mul(a0, 11) ^ Mul(a1, 13) ^ Mul(a2, 9) ^ Mul(a3, 14));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

AES::AES(const uint8_t key[16]) {
    std::memcpy(sbox_, kSbox, sizeof(sbox_));
    // The S-box holds every byte value once, so this fills the whole inverse table: sbox_[0] is
    // 0x63, hence invSbox_[0x63] is 0. sbox_ must be filled before this loop and before
    // KeyExpansion, which reads it.
    for (int i = 0; i < 256; ++i) invSbox_[sbox_[i]] = static_cast<uint8_t>(i);
    KeyExpansion(key);
}

AES& AES::Instance() {
    static AES instance([] {
        // Static because the lambda returns a pointer to it, which the constructor reads after the
        // lambda has ended.
        static uint8_t key[16];
        ParseKeyHex(kDefaultKeyHex, key);
        return key;
    }());
    return instance;
}

bool AES::ParseKeyHex(const std::string& hex, uint8_t key[16]) {
    if (hex.size() != 32) return false;
    // Digits go to a local array first, so a bad digit halfway leaves the caller's key as it was.
    uint8_t parsed[16];
    for (size_t i = 0; i < 16; ++i) {
        const int hi = HexDigit(hex[2 * i]);
        const int lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        parsed[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    std::memcpy(key, parsed, 16);
    return true;
}

void AES::KeyExpansion(const uint8_t key[16]) {
    uint8_t w[44][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) w[i][j] = key[i * 4 + j];
    for (int i = 4; i < 44; ++i) {
        uint8_t t[4] = {w[i - 1][0], w[i - 1][1], w[i - 1][2], w[i - 1][3]};
        // Each fourth word is rotated by one byte, substituted and mixed with a round constant;
        // `first` keeps t[0], which is overwritten before t[3] needs it.
        if (i % 4 == 0) {
            const uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(sbox_[t[1]] ^ kRcon[i / 4 - 1]);
            t[1] = sbox_[t[2]];
            t[2] = sbox_[t[3]];
            t[3] = sbox_[first];
        }
        for (int j = 0; j < 4; ++j) w[i][j] = static_cast<uint8_t>(w[i - 4][j] ^ t[j]);
    }
    // Words 4r to 4r + 3 become the columns of round key r, in the byte order AddRoundKey expects.
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 4; ++c)
            for (int j = 0; j < 4; ++j) roundKeys_[r][c * 4 + j] = w[r * 4 + c][j];
}

void AES::CipherBlock(uint8_t s[16]) const {
    AddRoundKey(s, roundKeys_[0]);
    for (int round = 1; round <= 10; ++round) {
        for (int i = 0; i < 16; ++i) s[i] = sbox_[s[i]];
        ShiftRows(s);
        // The last round has no column mixing; InvCipherBlock relies on this when it starts with
        // key 10 and InvShiftRows.
        if (round != 10) MixColumns(s);
        AddRoundKey(s, roundKeys_[round]);
    }
}

void AES::InvCipherBlock(uint8_t s[16]) const {
    AddRoundKey(s, roundKeys_[10]);
    for (int round = 9; round >= 0; --round) {
        InvShiftRows(s);
        for (int i = 0; i < 16; ++i) s[i] = invSbox_[s[i]];
        AddRoundKey(s, roundKeys_[round]);
        // Mixing is undone after the key is removed, so the round keys serve both directions
        // unchanged. After key 0 nothing is left to undo.
        if (round != 0) InvMixColumns(s);
    }
}

uint8_t* AES::Cipher(uint8_t* buffer, int length, size_t capacity) {
    if (buffer == nullptr) return buffer;
    size_t len = length > 0 ? static_cast<size_t>(length) : 0;
    // Without a NUL inside the capacity this gives capacity + 1, and the loop's capacity test
    // still ends the work. "abc" gives 4, so one block. A negative length stays 0 and changes
    // nothing.
    if (length == 0) len = strnlen(reinterpret_cast<const char*>(buffer), capacity) + 1;
    for (size_t offset = 0; offset < len && offset + kBlockSize <= capacity; offset += kBlockSize)
        CipherBlock(buffer + offset);
    return buffer;
}

uint8_t* AES::InvCipher(uint8_t* buffer, int length, size_t capacity) {
    if (buffer == nullptr) return buffer;
    // Length 0 does nothing here, unlike in Cipher: enciphered bytes may contain NULs, so no
    // terminator can mark their end.
    const size_t len = length > 0 ? static_cast<size_t>(length) : 0;
    for (size_t offset = 0; offset < len && offset + kBlockSize <= capacity; offset += kBlockSize)
        InvCipherBlock(buffer + offset);
    return buffer;
}

std::optional<std::string> AES::EncipherToBase64(const std::string& secret) const {
    if (secret.empty() || secret.size() > kMaxStoredSecret) return std::nullopt;
    uint8_t area[kMaxStoredSecret + 1] = {};
    std::memcpy(area, secret.data(), secret.size());
    // Rounds up to whole blocks: 20 bytes become 32, while 16 stay 16 with no extra padding block.
    // The zeroed area supplies the padding.
    const size_t length = (secret.size() + kBlockSize - 1) / kBlockSize * kBlockSize;
    for (size_t offset = 0; offset < length; offset += kBlockSize) CipherBlock(area + offset);
    return base::Base64Encode(std::string_view(reinterpret_cast<const char*>(area), length));
}

std::optional<std::string> AES::DecipherFromBase64(const std::string& stored) const {
    std::string text;
    for (char c : stored) {
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '/' || c == '=';
        if (inAlphabet) text += c;
    }
    std::string bytes;
    // The size limit has to be tested before the copy into the fixed area below.
    if (!base::Base64Decode(text, &bytes) || bytes.size() > kMaxStoredSecret || bytes.size() % kBlockSize != 0)
        return std::nullopt;
    uint8_t area[kMaxStoredSecret] = {};
    std::memcpy(area, bytes.data(), bytes.size());
    for (size_t offset = 0; offset < bytes.size(); offset += kBlockSize) InvCipherBlock(area + offset);
    // The bound matters when the secret fills its blocks: 16 bytes carry no padding zero, and the
    // search must stop at 16.
    const size_t end = strnlen(reinterpret_cast<const char*>(area), bytes.size());
    return std::string(reinterpret_cast<const char*>(area), end);
}
