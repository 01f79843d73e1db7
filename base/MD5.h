// Streaming MD5 digest (RFC 1321), the one MD5 of the tree: request signatures, file digests, cache names.
//
// Threads: one thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

class MD5 {
public:
    MD5();
    // Digests the bytes of `data` at once.
    explicit MD5(const std::string& data);

    void Update(const void* data, size_t length);
    void Update(const std::string& data);
    // The digest of everything given since construction or the last Reset. More data may follow.
    const uint8_t* Digest();
    // The digest as 32 lower-case hexadecimal digits.
    std::string ToHexString();
    void Reset();

private:
    void Transform(const uint8_t block[64]);

    uint32_t state_[4];
    uint32_t count_[2];  // bit count, low and high word
    uint8_t buffer_[64];
    uint8_t digest_[16];
    bool finished_;
};

}  // namespace base
