// Key material for credential-encryption tests: a generated 1024-bit RSA key with a self-signed certificate (the
// login server's certificate stand-in), raw decryption of an encrypted login field, and an EC certificate that an
// RSA-only reader must refuse. Any thread; each object owns its key.
#pragma once

#include <openssl/types.h>

#include <optional>
#include <string>

namespace vktest {

class TestRsaKey {
public:
    // Generates a new key of `bits` bits and its self-signed certificate.
    explicit TestRsaKey(int bits = 1024);
    ~TestRsaKey();
    TestRsaKey(const TestRsaKey&) = delete;
    TestRsaKey& operator=(const TestRsaKey&) = delete;

    // The certificate as Base64 of its DER bytes, one line (the form of "server.quibra.loginCert").
    const std::string& CertBase64() const { return certBase64_; }
    const std::string& CertDer() const { return certDer_; }
    // Modulus size in bytes (128 for 1024 bits).
    int BlockSize() const;
    // The modulus as big-endian bytes (BlockSize() long).
    std::string Modulus() const;

    // Decrypts a Base64 login field without padding: the whole block, or nothing when the text is not Base64 of
    // exactly one block or decryption fails.
    std::optional<std::string> DecryptBlock(const std::string& base64) const;
    // The block with its leading zero bytes removed: the encrypted text when it was right-aligned in the block.
    std::optional<std::string> DecryptLoginField(const std::string& base64) const;

    // A self-signed certificate over an EC (P-256) key, Base64 of its DER bytes.
    static std::string EcCertBase64();

private:
    EVP_PKEY* key_ = nullptr;
    std::string certDer_;
    std::string certBase64_;
};

// Base64 without line breaks, and its reverse (nothing on bad input).
std::string Base64Encode(const std::string& bytes);
std::optional<std::string> Base64Decode(const std::string& text);

}  // namespace vktest
