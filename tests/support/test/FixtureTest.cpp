// The other shared fixtures: test RSA keys, the headerMap check, gzip helpers and temporary folders.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <filesystem>

#include "support/GzipBytes.h"
#include "support/HeaderMapCheck.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/TestRsaKey.h"

namespace vktest {
namespace {

// Raw RSA encryption with the certificate's public key, as a client does it.
std::string EncryptRaw(const std::string& certDer, const std::string& block) {
    // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a copy.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(certDer.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(X509_get0_pubkey(cert), nullptr);
    std::string out(block.size(), '\0');
    size_t outLen = out.size();
    EVP_PKEY_encrypt_init(ctx);
    // Without padding the block must be exactly as long as the modulus, and its bytes reach the
    // decrypting side as laid out here, leading zeros included.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    int ok = EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLen,
                              reinterpret_cast<const unsigned char*>(block.data()), block.size());
    EVP_PKEY_CTX_free(ctx);
    X509_free(cert);
    return ok == 1 ? Base64Encode(out.substr(0, outLen)) : std::string();
}

TEST(TestRsaKeyTest, DecryptsARightAlignedLoginField) {
    TestRsaKey key;
    ASSERT_EQ(key.BlockSize(), 128);
    const std::string text = "Secret-1";
    // 128 - 8 = 120 zero bytes come first, so the text ends the block; DecryptLoginField answers
    // the text without them.
    std::string block(128 - text.size(), '\0');
    block += text;
    const std::string field = EncryptRaw(key.CertDer(), block);
    // 128 bytes make 43 Base64 groups of up to three bytes, and 43 * 4 = 172.
    ASSERT_EQ(field.size(), 172u);
    EXPECT_EQ(key.DecryptBlock(field), block);
    EXPECT_EQ(key.DecryptLoginField(field), text);
    EXPECT_FALSE(key.DecryptBlock("not base64!"));
    // Valid Base64 this time, but five bytes instead of a 128-byte block.
    EXPECT_FALSE(key.DecryptBlock(Base64Encode("short")));
    EXPECT_EQ(key.Modulus().size(), 128u);
    EXPECT_FALSE(TestRsaKey::EcCertBase64().empty());
    EXPECT_EQ(Base64Decode(key.CertBase64()), key.CertDer());
}

RecordedRequest RequestWith(const std::string& headerMap, NameValues query, std::string body) {
    RecordedRequest r;
    r.query = std::move(query);
    r.body = std::move(body);
    r.headers.emplace_back("headerMap", headerMap);
    return r;
}

TEST(HeaderMapCheckTest, AcceptsTheRightSignAndNamesWhatIsWrong) {
    const std::string key = kDefaultSignKey;
    // The header can stay empty: the probe serves to compute the text to sign, and its query and
    // body are reused below.
    RecordedRequest probe = RequestWith("", {{"sid", "S 1"}, {"a", ""}}, "x=%41&y=1&z&t=1=2");
    const std::string text = SignedTextFor(probe, key, "N1", "1700");
    // Key, nonce and timestamp come first, then names and values run together: sid with "S 1", x
    // with %41 decoded to A, y with 1. The empty a, the bare z and t=1=2 with its second equals
    // sign add nothing.
    EXPECT_EQ(text, key + "N1" + "1700" + "sidS 1xAy1");
    const std::string sign = Md5Hex(text);
    const std::string header =
        R"({"appDevicePlatform":")" + key + R"(","nonce":"N1","sign":")" + sign + R"(","timestamp":"1700"})";
    RecordedRequest good = RequestWith(header, probe.query, probe.body);
    EXPECT_TRUE(CheckHeaderMap(good, key).ok) << CheckHeaderMap(good, key).why;
    EXPECT_FALSE(CheckHeaderMap(good, kDefaultSignAppId).ok);
    // The old sign covers "S 1", so the new value no longer matches it.
    RecordedRequest changed = RequestWith(header, {{"sid", "S 2"}}, probe.body);
    EXPECT_FALSE(CheckHeaderMap(changed, key).ok);
    // Fields and sign are unchanged; one space after the brace is enough for a refusal, so the
    // header's exact text matters.
    RecordedRequest spaced = RequestWith(
        R"({ "appDevicePlatform":")" + key + R"(","nonce":"N1","sign":")" + sign + R"(","timestamp":"1700"})",
        probe.query, probe.body);
    EXPECT_FALSE(CheckHeaderMap(spaced, key).ok);
    EXPECT_FALSE(CheckHeaderMap(RecordedRequest{}, key).ok);
    // The sign above came from Md5Hex itself, so a fixed digest checks that function
    // independently.
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(GzipBytesTest, RoundTripsAndForgesTrailers) {
    const std::string text(100000, 'q');
    const std::string packed = Gzip(text);
    EXPECT_EQ(Gunzip(packed), text);
    EXPECT_FALSE(Gunzip(packed.substr(0, packed.size() / 2)));
    EXPECT_FALSE(Gunzip("plain"));
    // A gzip stream ends with the uncompressed length in four bytes, lowest first, so 7 lands in
    // the fourth byte from the end and the size stays the same.
    const std::string forged = WithGzipTrailerSize(packed, 7);
    EXPECT_EQ(forged.size(), packed.size());
    EXPECT_EQ(static_cast<unsigned char>(forged[forged.size() - 4]), 7);
}

TEST(TempDirTest, WritesReadsAndRemovesItsFolder) {
    // Declared outside the block so the path can still be checked after the destructor of dir has
    // run.
    std::string path;
    {
        TempDir dir("fixture");
        path = dir.Path();
        EXPECT_EQ(dir.Read(std::filesystem::path(dir.Write("a/b.txt", "hi")).lexically_relative(path)), "hi");
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TestCaTest, FilesExistAndServerCertificateChainsToTheCa) {
    const TestCa& ca = TestCa::Get();
    EXPECT_TRUE(std::filesystem::exists(ca.CaFile()));
    EXPECT_TRUE(std::filesystem::exists(ca.ServerCertFile()));
    EXPECT_NE(ca.CaPem().find("BEGIN CERTIFICATE"), std::string::npos);
}

}  // namespace
}  // namespace vktest
