// The block cipher against the FIPS-197 vector, its buffer rules, and the stored form of a remembered password.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Util/AES.h"

namespace {

// Checks the cipher from the inside out: single blocks against a published vector, then buffers
// with a length and a capacity, then secrets stored as Base64 text. Keys come in as hex through
// ParseKeyHex, while the buffer and secret tests use the shared instance. This helper turns raw
// bytes into lowercase hex, high digit first, so that 0xc9 becomes "c9" and a failed comparison
// prints readable text.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

TEST(AES, Fips197VectorBothWays) {
    uint8_t key[16];
    ASSERT_TRUE(AES::ParseKeyHex("000102030405060708090a0b0c0d0e0f", key));
    AES aes(key);
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i * 0x11);  // 00112233...ff
    aes.CipherBlock(block);
    EXPECT_EQ(Hex(block, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    aes.InvCipherBlock(block);
    EXPECT_EQ(Hex(block, 16), "00112233445566778899aabbccddeeff");
}

TEST(AES, ParseKeyHexTakesOnly32HexDigits) {
    // The first byte is a marker: after the refused inputs it must still be 7, so a failed parse
    // leaves the caller's key as it was.
    uint8_t key[16] = {7};
    EXPECT_FALSE(AES::ParseKeyHex("", key));
    // One digit short at 31; the next has the right length but ends in a character that is no hex
    // digit.
    EXPECT_FALSE(AES::ParseKeyHex("000102030405060708090a0b0c0d0e0", key));
    EXPECT_FALSE(AES::ParseKeyHex("000102030405060708090a0b0c0d0e0g", key));
    EXPECT_EQ(key[0], 7);
    EXPECT_TRUE(AES::ParseKeyHex(AES::kDefaultKeyHex, key));
    EXPECT_EQ(key[0], 0xc9);
    EXPECT_EQ(key[15], 0x65);
}

TEST(AES, BuffersAreCipheredBlockByBlockAndNeverPastTheirCapacity) {
    AES& aes = AES::Instance();
    uint8_t one[16] = "fifteen chars!!";  // 15 characters and the terminator: exactly one block
    uint8_t buffer[48] = {};
    // The same text goes into the first and third block with zeros between, to show where
    // processing stops and that position does not matter.
    std::memcpy(buffer, one, 16);
    std::memcpy(buffer + 32, one, 16);
    aes.Cipher(buffer, 0, sizeof(buffer));
    uint8_t expected[16];
    std::memcpy(expected, one, 16);
    aes.CipherBlock(expected);
    EXPECT_EQ(Hex(buffer, 16), Hex(expected, 16));
    EXPECT_EQ(Hex(buffer + 16, 16), std::string(32, '0')) << "length 0 on a 15-character text is one block";
    EXPECT_EQ(Hex(buffer + 32, 16), Hex(one, 16));

    aes.Cipher(buffer + 32, 1, 16);  // a partial block is processed whole
    EXPECT_EQ(Hex(buffer + 32, 16), Hex(expected, 16)) << "each block enciphers the same wherever it stands";

    uint8_t tight[20] = {};
    aes.Cipher(tight, 20, sizeof(tight));  // the second block would run past the buffer: left alone
    EXPECT_EQ(Hex(tight + 16, 4), "00000000");
    // Deciphering keeps the same limit: it restores the one whole block and leaves the four bytes
    // after it alone.
    aes.InvCipher(tight, 20, sizeof(tight));
    EXPECT_EQ(Hex(tight, 20), std::string(40, '0'));
}

TEST(AES, StoredSecretsHaveTheirLengthsAndReadBack) {
    const AES& aes = AES::Instance();
    // Secrets are filled up to whole 16-byte blocks, and Base64 turns every 3 bytes, or a last
    // part of them, into 4 characters. So 17 bytes become 32, then 11 groups or 44 characters; 48
    // bytes divide evenly into 64 characters without padding.
    struct Case {
        size_t bytes;
        size_t chars;
        const char* ending;
    } cases[] = {{1, 24, "=="}, {10, 24, "=="}, {16, 24, "=="}, {17, 44, "="}, {32, 44, "="},
                 {33, 64, ""},  {48, 64, ""},   {49, 88, "=="}, {64, 88, "=="}};
    for (const auto& c : cases) {
        std::string secret;
        for (size_t i = 0; i < c.bytes; ++i) secret += static_cast<char>('a' + i % 26);
        const auto stored = aes.EncipherToBase64(secret);
        ASSERT_TRUE(stored) << c.bytes;
        EXPECT_EQ(stored->size(), c.chars) << c.bytes;
        EXPECT_EQ(stored->find_first_of("\r\n"), std::string::npos) << "one configuration line";
        EXPECT_TRUE(stored->ends_with(c.ending)) << *stored;
        // Every string ends with an empty one, so rows without padding need this check of their
        // own.
        if (*c.ending == '\0') {
            EXPECT_NE(stored->back(), '=');
        }
        EXPECT_EQ(aes.DecipherFromBase64(*stored), secret) << c.bytes;
    }
    EXPECT_FALSE(aes.EncipherToBase64(""));
    // One byte above the limit of 64, which the table's last row still accepts.
    EXPECT_FALSE(aes.EncipherToBase64(std::string(65, 'x')));
    EXPECT_EQ(aes.DecipherFromBase64(*aes.EncipherToBase64("密码pw")), "密码pw");
}

TEST(AES, StoredFormsReadBackSkippingForeignCharactersAndRefusingDamage) {
    const AES& aes = AES::Instance();
    std::string stored = *aes.EncipherToBase64("secret-password");
    // Cut after 10 characters, in the middle of a group of four, so the decoder must carry a
    // partial group across the skipped ones.
    std::string noisy = stored.substr(0, 10) + "\r\n *" + stored.substr(10);
    EXPECT_EQ(aes.DecipherFromBase64(noisy), "secret-password");
    // 20 characters hold 15 bytes, one short of a block.
    EXPECT_FALSE(aes.DecipherFromBase64(stored.substr(0, 20))) << "cut short";
    EXPECT_FALSE(aes.DecipherFromBase64(*aes.EncipherToBase64(std::string(64, 'x')) + "AAAAAAAAAAAAAAAAAAAAAA=="))
        << "more than 64 bytes";
    EXPECT_FALSE(aes.DecipherFromBase64("QUJD")) << "not whole blocks";
    EXPECT_EQ(aes.DecipherFromBase64(""), "") << "nothing stored reads as the empty secret";
}

TEST(AES, TheInstanceIsBuiltOnceFromAnyThread) {
    AES* seen[4] = {};
    std::thread threads[4];
    // Each thread writes its own slot, so no lock is needed, and the joins come before the slots
    // are read. `i` is captured by value because the loop goes on changing it.
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&, i] { seen[i] = &AES::Instance(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, &AES::Instance());
}

}  // namespace
