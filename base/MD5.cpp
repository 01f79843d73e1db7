// The RFC 1321 message digest, processed as a stream.
#include "base/MD5.h"

#include <cstring>

#include "base/StrUtil.h"

namespace base {

namespace {

// Computes MD5 over data given in pieces of any size. Update counts the bits, completes a partly
// filled 64-byte buffer and passes each full block to Transform, which folds it into the four
// state words; a remainder waits in the buffer. Digest sends the padding and the length through
// that same Update, reads the result from the state and then puts state, count and buffer back, so
// that more data can follow. Its result is kept until new data or a Reset makes it stale.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four rounds' functions and one step of each: a = b + ((a + f(b, c, d) + word + sine) <<< shift). Written out
// step by step below, so every shift and sine is a constant and no step branches.
inline uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }  // (b & c) | (~b & d)
inline uint32_t G(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }  // (d & b) | (~d & c)
inline uint32_t H(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t I(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, uint32_t sine, int shift) {
    // Only a changes. Callers rotate the argument order instead of moving values: a step on (a, b,
    // c, d) is followed by one on (d, a, b, c).
    a = b + RotateLeft(a + Fn(b, c, d) + word + sine, shift);
}

}  // namespace

MD5::MD5() { Reset(); }

MD5::MD5(const std::string& data) {
    Reset();
    Update(data);
}

void MD5::Reset() {
    // The starting state fixed by RFC 1321; a different word here would change every digest.
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    count_[0] = count_[1] = 0;
    std::memset(buffer_, 0, sizeof(buffer_));
    std::memset(digest_, 0, sizeof(digest_));
    finished_ = false;
}

void MD5::Update(const std::string& data) { Update(data.data(), data.size()); }

void MD5::Update(const void* data, size_t length) {
    // New data makes the kept digest stale, so the next Digest computes it again.
    finished_ = false;
    const auto* input = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the buffer, taken before the count moves on. After 70 bytes the
    // count is 560 bits, and 560 >> 3 = 70 leaves 6 under the mask.
    size_t index = (count_[0] >> 3) & 0x3F;
    // Both words are joined for the addition, so a carry out of the low word reaches the high one.
    uint64_t bits = (static_cast<uint64_t>(count_[1]) << 32 | count_[0]) + (static_cast<uint64_t>(length) << 3);
    count_[0] = static_cast<uint32_t>(bits);
    count_[1] = static_cast<uint32_t>(bits >> 32);
    size_t offset = 0;
    if (index > 0) {
        size_t fill = std::min(length, 64 - index);
        std::memcpy(buffer_ + index, input, fill);
        offset = fill;
        index += fill;
        // The block is still incomplete: its bytes wait in the buffer and the state stays as it
        // was.
        if (index < 64) {
            return;
        }
        Transform(buffer_);
    }
    // Whole blocks are digested straight from the caller's memory, without a copy through the
    // buffer.
    for (; offset + 64 <= length; offset += 64) {
        Transform(input + offset);
    }
    // The buffer holds nothing pending here, so the tail of under 64 bytes goes to its start,
    // where the next call's index expects it.
    if (offset < length) {
        std::memcpy(buffer_, input + offset, length - offset);
    }
}

const uint8_t* MD5::Digest() {
    // The pointer leads into this object, so its bytes change when a later Digest or Reset
    // rewrites them.
    if (finished_) {
        return digest_;
    }
    // Padding runs through Update and alters all three, so they are saved to let the message go on
    // afterwards.
    uint32_t savedState[4];
    uint32_t savedCount[2];
    uint8_t savedBuffer[64];
    std::memcpy(savedState, state_, sizeof(state_));
    std::memcpy(savedCount, count_, sizeof(count_));
    std::memcpy(savedBuffer, buffer_, sizeof(buffer_));

    // Taken before the padding, because Update would add the padding's own bits to the count. The
    // low byte comes first.
    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(count_[0] >> (8 * i));
        lengthBytes[4 + i] = static_cast<uint8_t>(count_[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    size_t index = (count_[0] >> 3) & 0x3F;
    // Fills up to 56 bytes modulo 64, leaving 8 for the length, and adds at least one byte. With 3
    // bytes waiting it adds 53; with 60 it adds 60, which runs into a second block.
    size_t padLength = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, padLength);
    Update(lengthBytes, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest_[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
        }
    }

    std::memcpy(state_, savedState, sizeof(state_));
    std::memcpy(count_, savedCount, sizeof(count_));
    std::memcpy(buffer_, savedBuffer, sizeof(buffer_));
    // Set last, since the Update calls above cleared it.
    finished_ = true;
    return digest_;
}

std::string MD5::ToHexString() { return HexText(Digest(), sizeof(digest_)); }

void MD5::Transform(const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Built byte by byte, low byte first, so the result depends neither on the host's byte
        // order nor on the block's alignment.
        m[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

    Step<F>(a, b, c, d, m[0], 0xd76aa478, 7);
    Step<F>(d, a, b, c, m[1], 0xe8c7b756, 12);
    Step<F>(c, d, a, b, m[2], 0x242070db, 17);
    Step<F>(b, c, d, a, m[3], 0xc1bdceee, 22);
    Step<F>(a, b, c, d, m[4], 0xf57c0faf, 7);
    Step<F>(d, a, b, c, m[5], 0x4787c62a, 12);
    Step<F>(c, d, a, b, m[6], 0xa8304613, 17);
    Step<F>(b, c, d, a, m[7], 0xfd469501, 22);
    Step<F>(a, b, c, d, m[8], 0x698098d8, 7);
    Step<F>(d, a, b, c, m[9], 0x8b44f7af, 12);
    Step<F>(c, d, a, b, m[10], 0xffff5bb1, 17);
    Step<F>(b, c, d, a, m[11], 0x895cd7be, 22);
    Step<F>(a, b, c, d, m[12], 0x6b901122, 7);
    Step<F>(d, a, b, c, m[13], 0xfd987193, 12);
    Step<F>(c, d, a, b, m[14], 0xa679438e, 17);
    Step<F>(b, c, d, a, m[15], 0x49b40821, 22);

    // The second round takes the words from 1 in steps of 5 modulo 16: 1, 6, 11, 0 and so on.
    Step<G>(a, b, c, d, m[1], 0xf61e2562, 5);
    Step<G>(d, a, b, c, m[6], 0xc040b340, 9);
    Step<G>(c, d, a, b, m[11], 0x265e5a51, 14);
    Step<G>(b, c, d, a, m[0], 0xe9b6c7aa, 20);
    Step<G>(a, b, c, d, m[5], 0xd62f105d, 5);
    Step<G>(d, a, b, c, m[10], 0x02441453, 9);
    Step<G>(c, d, a, b, m[15], 0xd8a1e681, 14);
    Step<G>(b, c, d, a, m[4], 0xe7d3fbc8, 20);
    Step<G>(a, b, c, d, m[9], 0x21e1cde6, 5);
    Step<G>(d, a, b, c, m[14], 0xc33707d6, 9);
    Step<G>(c, d, a, b, m[3], 0xf4d50d87, 14);
    Step<G>(b, c, d, a, m[8], 0x455a14ed, 20);
    Step<G>(a, b, c, d, m[13], 0xa9e3e905, 5);
    Step<G>(d, a, b, c, m[2], 0xfcefa3f8, 9);
    Step<G>(c, d, a, b, m[7], 0x676f02d9, 14);
    Step<G>(b, c, d, a, m[12], 0x8d2a4c8a, 20);

    // The third round starts at word 5 and goes in steps of 3: 5, 8, 11, 14, 1.
    Step<H>(a, b, c, d, m[5], 0xfffa3942, 4);
    Step<H>(d, a, b, c, m[8], 0x8771f681, 11);
    Step<H>(c, d, a, b, m[11], 0x6d9d6122, 16);
    Step<H>(b, c, d, a, m[14], 0xfde5380c, 23);
    Step<H>(a, b, c, d, m[1], 0xa4beea44, 4);
    Step<H>(d, a, b, c, m[4], 0x4bdecfa9, 11);
    Step<H>(c, d, a, b, m[7], 0xf6bb4b60, 16);
    Step<H>(b, c, d, a, m[10], 0xbebfbc70, 23);
    Step<H>(a, b, c, d, m[13], 0x289b7ec6, 4);
    Step<H>(d, a, b, c, m[0], 0xeaa127fa, 11);
    Step<H>(c, d, a, b, m[3], 0xd4ef3085, 16);
    Step<H>(b, c, d, a, m[6], 0x04881d05, 23);
    Step<H>(a, b, c, d, m[9], 0xd9d4d039, 4);
    Step<H>(d, a, b, c, m[12], 0xe6db99e5, 11);
    Step<H>(c, d, a, b, m[15], 0x1fa27cf8, 16);
    Step<H>(b, c, d, a, m[2], 0xc4ac5665, 23);

    // The fourth round starts at word 0 and goes in steps of 7: 0, 7, 14, 5.
    Step<I>(a, b, c, d, m[0], 0xf4292244, 6);
    Step<I>(d, a, b, c, m[7], 0x432aff97, 10);
    Step<I>(c, d, a, b, m[14], 0xab9423a7, 15);
    Step<I>(b, c, d, a, m[5], 0xfc93a039, 21);
    Step<I>(a, b, c, d, m[12], 0x655b59c3, 6);
    Step<I>(d, a, b, c, m[3], 0x8f0ccc92, 10);
    Step<I>(c, d, a, b, m[10], 0xffeff47d, 15);
    Step<I>(b, c, d, a, m[1], 0x85845dd1, 21);
    Step<I>(a, b, c, d, m[8], 0x6fa87e4f, 6);
    Step<I>(d, a, b, c, m[15], 0xfe2ce6e0, 10);
    Step<I>(c, d, a, b, m[6], 0xa3014314, 15);
    Step<I>(b, c, d, a, m[13], 0x4e0811a1, 21);
    Step<I>(a, b, c, d, m[4], 0xf7537e82, 6);
    Step<I>(d, a, b, c, m[11], 0xbd3af235, 10);
    Step<I>(c, d, a, b, m[2], 0x2ad7d2bb, 15);
    Step<I>(b, c, d, a, m[9], 0xeb86d391, 21);

    // Added to the old state, not stored over it: this chains each block to those before it. The
    // sums wrap modulo 2^32.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

}  // namespace base
