// The AES-128 block cipher of FIPS-197, used block by block (no chaining, no padding of its own) to keep the
// remembered login password enciphered in the global configuration.
//
// Threads: a built object is never changed; Cipher and InvCipher may run on any thread at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class AES {
public:
    static constexpr size_t kBlockSize = 16;
    // The built-in key, hexadecimal; the login manager's setting "login.pwdKey" defaults to it.
    static constexpr const char* kDefaultKeyHex = "c94d0e7a31f85b26d0a9e4c17f3b8265";

    explicit AES(const uint8_t key[16]);
    virtual ~AES() = default;

    // The process-wide cipher with the built-in key, built once on first use.
    static AES& Instance();
    // Reads a 32-digit hexadecimal key; false (and `key` untouched) for any other text.
    static bool ParseKeyHex(const std::string& hex, uint8_t key[16]);

    // Enciphers the buffer in place, 16 bytes at a time, and answers it. Length 0 means the NUL-terminated text in
    // the buffer and its terminator. A last partial block is processed whole when the buffer holds it
    // (`capacity` bytes); a block that would run past the capacity is left untouched.
    uint8_t* Cipher(uint8_t* buffer, int length, size_t capacity);
    // Deciphers the buffer in place, 16 bytes at a time, over `length` bytes; the same capacity rule as Cipher.
    uint8_t* InvCipher(uint8_t* buffer, int length, size_t capacity);

    // The stored form of a remembered secret of 1 to kMaxStoredSecret bytes: zero-padded to whole blocks,
    // enciphered, Base64 on one line. Nothing for an empty or longer secret.
    static constexpr size_t kMaxStoredSecret = 64;
    std::optional<std::string> EncipherToBase64(const std::string& secret) const;
    // Reads a stored form back: Base64 skipping characters outside the alphabet, deciphered, cut at the first NUL.
    // Nothing when the text does not decode to whole blocks of at most kMaxStoredSecret bytes.
    std::optional<std::string> DecipherFromBase64(const std::string& stored) const;

    // One block, in place.
    void CipherBlock(uint8_t block[16]) const;
    void InvCipherBlock(uint8_t block[16]) const;

private:
    void KeyExpansion(const uint8_t key[16]);

    uint8_t sbox_[256];
    uint8_t invSbox_[256];
    uint8_t roundKeys_[11][16];
};
