// Credential encryption against a generated login-server key.
#include <glog/logging.h>
#include <gtest/gtest.h>

#include <mutex>

#include "Util/RSAEncrypt.h"
#include "support/TestRsaKey.h"

namespace {

class InfoLines : public google::LogSink {
public:
    InfoLines() { google::AddLogSink(this); }
    ~InfoLines() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
              size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(message, length);
    }
    bool Has(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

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
    for (size_t length : {0u, 1u, 16u, 127u}) {
        const std::string text(length, 'k');
        const std::string field = RSAEncryptWithCert(text, key_->CertBase64());
        ASSERT_EQ(field.size(), 172u) << length;
        EXPECT_EQ(field.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(key_->DecryptLoginField(field), text) << length;
        EXPECT_EQ(RSAEncryptWithCert(text, key_->CertBase64()), field) << "deterministic";
    }
}

TEST_F(RSAEncryptTest, TextEndsAtItsFirstZeroByte) {
    const std::string field = RSAEncryptWithCert(std::string("ab\0cd", 5), key_->CertBase64());
    EXPECT_EQ(key_->DecryptLoginField(field), "ab");
}

TEST_F(RSAEncryptTest, CertificateTextMayCarryLineBreaks) {
    std::string wrapped = key_->CertBase64();
    for (size_t at = 64; at < wrapped.size(); at += 66) wrapped.insert(at, "\r\n");
    EXPECT_EQ(key_->DecryptLoginField(RSAEncryptWithCert("pw", wrapped)), "pw");
}

TEST_F(RSAEncryptTest, BlockNotBelowTheModulusAndOverlongTextGiveEmpty) {
    InfoLines lines;
    EXPECT_EQ(RSAEncryptWithCert(std::string(128, '\xff'), key_->CertBase64()), "");
    EXPECT_TRUE(lines.Has("RSA_public_encrypt failed, reason: "));
    EXPECT_EQ(RSAEncryptWithCert(std::string(129, 'a'), key_->CertBase64()), "");
}

TEST_F(RSAEncryptTest, EcCertificateAndGarbageGiveEmpty) {
    InfoLines lines;
    EXPECT_EQ(RSAEncryptWithCert("pw", vktest::TestRsaKey::EcCertBase64()), "");
    EXPECT_TRUE(lines.Has("load public key failed ["));
    EXPECT_EQ(RSAEncryptWithCert("pw", "bm90IGEgY2VydGlmaWNhdGU="), "");
    EXPECT_EQ(RSAEncryptWithCert("pw", ""), "");
}

TEST_F(RSAEncryptTest, UsesTheConfiguredCertificate) {
    SetRSAEncryptCert("");
    EXPECT_EQ(RSAEncrypt("pw"), "");
    SetRSAEncryptCert(key_->CertBase64());
    EXPECT_EQ(key_->DecryptLoginField(RSAEncrypt("pw")), "pw");
    SetRSAEncryptCert("");
}

}  // namespace
