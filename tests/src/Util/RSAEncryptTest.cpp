// Credential encryption against a generated login-server key.
#include <gtest/gtest.h>

#include <mutex>

#include "Util/RSAEncrypt.h"
#include "src/LogCapture.h"
#include "support/TestRsaKey.h"

namespace {

// One key serves the whole suite because generating an RSA key is slow; the tests only read it.
// Its 1024 bits give a modulus of 128 bytes, which is the source of the lengths used below.
class RSAEncryptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { key_ = new vktest::TestRsaKey(1024); }
    static void TearDownTestSuite() {
        delete key_;
        key_ = nullptr;
    }
    static vktest::TestRsaKey* key_;
};
vktest::TestRsaKey* RSAEncryptTest::key_ = nullptr;

TEST_F(RSAEncryptTest, EncryptsRightAlignedTextsThatDecryptWithTheKey) {
    // 127 is the longest text that still leaves a zero byte at the front of the 128-byte block,
    // which keeps the number below the modulus whatever the text holds.
    for (size_t length : {0u, 1u, 16u, 127u}) {
        const std::string text(length, 'k');
        const std::string field = RSAEncryptWithCert(text, key_->CertBase64());
        // Base64 turns every 3 bytes into 4 characters: 128 bytes need 43 groups, so 172
        // characters.
        ASSERT_EQ(field.size(), 172u) << length;
        EXPECT_EQ(field.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(key_->DecryptLoginField(field), text) << length;
        EXPECT_EQ(RSAEncryptWithCert(text, key_->CertBase64()), field) << "deterministic";
    }
}

TEST_F(RSAEncryptTest, TextEndsAtItsFirstZeroByte) {
    // The explicit length 5 keeps the zero byte and "cd" in the string; built from the literal
    // alone it would already end at "ab".
    const std::string field = RSAEncryptWithCert(std::string("ab\0cd", 5), key_->CertBase64());
    EXPECT_EQ(key_->DecryptLoginField(field), "ab");
}

TEST_F(RSAEncryptTest, CertificateTextMayCarryLineBreaks) {
    std::string wrapped = key_->CertBase64();
    // The step is 66 because each insertion adds 2 characters to the 64 of the line before it.
    for (size_t at = 64; at < wrapped.size(); at += 66) wrapped.insert(at, "\r\n");
    EXPECT_EQ(key_->DecryptLoginField(RSAEncryptWithCert("pw", wrapped)), "pw");
}

TEST_F(RSAEncryptTest, BlockNotBelowTheModulusAndOverlongTextGiveEmpty) {
    LogCapture lines;
    // 128 bytes of 0xff are the largest 1024-bit number, so no 1024-bit modulus can be above it.
    EXPECT_EQ(RSAEncryptWithCert(std::string(128, '\xff'), key_->CertBase64()), "");
    EXPECT_TRUE(lines.Contains("[INFO][RSAEncryptWithCert] RSA_public_encrypt failed, reason: "));
    EXPECT_EQ(RSAEncryptWithCert(std::string(129, 'a'), key_->CertBase64()), "");
}

TEST_F(RSAEncryptTest, EcCertificateAndGarbageGiveEmpty) {
    LogCapture lines;
    EXPECT_EQ(RSAEncryptWithCert("pw", vktest::TestRsaKey::EcCertBase64()), "");
    EXPECT_TRUE(lines.Contains("[INFO][RSAEncryptWithCert] load public key failed ["));
    EXPECT_EQ(RSAEncryptWithCert("pw", "bm90IGEgY2VydGlmaWNhdGU="), "");
    EXPECT_EQ(RSAEncryptWithCert("pw", ""), "");
}

TEST_F(RSAEncryptTest, UsesTheConfiguredCertificate) {
    SetRSAEncryptCert("");
    EXPECT_EQ(RSAEncrypt("pw"), "");
    // RSAEncrypt takes no certificate argument, so it depends on the last SetRSAEncryptCert call.
    SetRSAEncryptCert(key_->CertBase64());
    EXPECT_EQ(key_->DecryptLoginField(RSAEncrypt("pw")), "pw");
    SetRSAEncryptCert("");
}

}  // namespace
