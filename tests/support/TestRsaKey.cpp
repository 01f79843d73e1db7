// Generated RSA key material and raw decryption of login fields for credential-encryption tests.
#include "support/TestRsaKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "support/CertTools.h"

namespace vktest {

// Turns bytes into Base64 and back, and builds on that a key pair whose certificate is published
// as Base64 and whose private half opens what was encrypted to it. DecryptLoginField relies on
// DecryptBlock, which relies on Base64Decode; a failure at any step travels up as an empty
// optional.
std::string Base64Encode(const std::string& bytes) {
    if (bytes.empty()) return {};
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 4 bytes need 9, and the resize leaves 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string out(3 * (text.size() / 4) + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes.
    if (text.size() >= 1 && text[text.size() - 1] == '=') --len;
    // "TQ==" decodes to n = 3; both '=' checks take one off, leaving the single byte "M".
    if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
    out.resize(len);
    return out;
}

TestRsaKey::TestRsaKey(int bits) {
    key_ = certs::NewRsaKey(bits);
    if (!key_) throw std::runtime_error("test RSA key: generation failed");
    X509* cert = certs::NewCert(key_, "login.test", nullptr, nullptr, false, {}, {});
    if (!cert) throw std::runtime_error("test RSA key: certificate failed");
    certDer_ = certs::CertDer(cert);
    X509_free(cert);
    certBase64_ = Base64Encode(certDer_);
}

TestRsaKey::~TestRsaKey() { EVP_PKEY_free(key_); }

int TestRsaKey::BlockSize() const { return EVP_PKEY_get_size(key_); }

std::string TestRsaKey::Modulus() const {
    BIGNUM* n = nullptr;
    // With n null, OpenSSL allocates the number and the caller must free it.
    if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) != 1) return {};
    std::string out(static_cast<size_t>(BlockSize()), '\0');
    // Pads with zeros on the left, so the length stays BlockSize() whatever the number's value.
    BN_bn2binpad(n, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
    BN_free(n);
    return out;
}

std::optional<std::string> TestRsaKey::DecryptBlock(const std::string& base64) const {
    auto cipher = Base64Decode(base64);
    // Without padding, RSA takes input exactly as long as the modulus, so other lengths are turned
    // away before OpenSSL sees them.
    if (!cipher || cipher->size() != static_cast<size_t>(BlockSize())) return std::nullopt;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
    if (!ctx) return std::nullopt;
    std::optional<std::string> result;
    size_t outLen = cipher->size();
    std::string out(outLen, '\0');
    if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLen,
                         reinterpret_cast<const unsigned char*>(cipher->data()), cipher->size()) == 1) {
        // Raw RSA answers the number; put it right-aligned in a full block.
        out.resize(outLen);
        // If a 128-byte block came back as 126 bytes, two zero bytes go in front.
        if (outLen < cipher->size()) out.insert(0, cipher->size() - outLen, '\0');
        result = out;
    }
    EVP_PKEY_CTX_free(ctx);
    return result;
}

std::optional<std::string> TestRsaKey::DecryptLoginField(const std::string& base64) const {
    auto block = DecryptBlock(base64);
    if (!block) return std::nullopt;
    size_t first = block->find_first_not_of('\0');
    // A block of zeros only gives an empty string, distinct from the nullopt of a failed
    // decryption. Zero bytes that began the text itself are dropped too.
    if (first == std::string::npos) return std::string();
    return block->substr(first);
}

std::string TestRsaKey::EcCertBase64() {
    EVP_PKEY* key = certs::NewEcKey();
    if (!key) return {};
    X509* cert = certs::NewCert(key, "ec.test", nullptr, nullptr, false, {}, {});
    std::string out = cert ? Base64Encode(certs::CertDer(cert)) : std::string();
    // X509_free accepts null, so a failed certificate needs no branch of its own.
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace vktest
