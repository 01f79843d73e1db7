// Raw RSA encryption of credentials with the login server's certificate (OpenSSL 3).
#include "Util/RSAEncrypt.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <mutex>
#include <vector>

#include "Util/Log.h"
#include "base/Base64.h"

namespace {

#define VK_LOAD_KEY_FAILED "load public key failed [%s]"
#define VK_ENCRYPT_FAILED "RSA_public_encrypt failed, reason: %s"
constexpr size_t kErrorTextMax = 512;

// Guards g_cert. The getter returns a copy made under the lock, so an encryption keeps its
// certificate while another thread sets a new one.
std::mutex g_certMutex;
std::string g_cert;

// Peeks at the calling thread's newest OpenSSL error without removing it, which is why callers
// clear the queue after logging.
std::string LastOpenSslError() {
    char buf[kErrorTextMax] = {0};
    ERR_error_string_n(ERR_peek_last_error(), buf, sizeof(buf));
    return buf;
}

}  // namespace

void SetRSAEncryptCert(const std::string& certBase64) {
    std::lock_guard<std::mutex> lock(g_certMutex);
    g_cert = certBase64;
}

std::string GetRSAEncryptCert() {
    std::lock_guard<std::mutex> lock(g_certMutex);
    return g_cert;
}

std::string RSAEncrypt(std::string text) { return RSAEncryptWithCert(text, GetRSAEncryptCert()); }

std::string RSAEncryptWithCert(const std::string& textIn, const std::string& certBase64) {
    const std::string text(textIn.c_str());  // up to the first zero byte
    const std::string der = base::Base64DecodeLoose(certBase64, base::Base64Foreign::kSkip);
    if (der.empty()) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves the pointer it is given, so it gets p; the certificate it returns must be
    // freed below.
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!cert) {
        ERR_clear_error();
        return {};
    }
    std::string result;
    EVP_PKEY* key = X509_get0_pubkey(cert);  // owned by the certificate
    EVP_PKEY_CTX* ctx = nullptr;
    // Runs once; a break leaves for the shared clean-up with the result still empty.
    do {
        if (!key) {
            ERR_clear_error();
            break;
        }
        if (!EVP_PKEY_is_a(key, "RSA")) {
            VKLOG_INFO("", VK_LOAD_KEY_FAILED, LastOpenSslError().c_str());
            ERR_clear_error();
            break;
        }
        const int size = EVP_PKEY_get_size(key);
        if (size <= 0 || text.size() > static_cast<size_t>(size)) break;  // never write outside the block
        std::vector<unsigned char> block(static_cast<size_t>(size), 0);
        // Right-aligned, the text is the low end of a big-endian number and the zeros in front do
        // not change its value. With a 1024-bit key the block has 128 bytes, so a 10-byte text
        // fills bytes 118 to 127.
        std::copy(text.begin(), text.end(), block.end() - static_cast<std::ptrdiff_t>(text.size()));
        std::vector<unsigned char> cipher(static_cast<size_t>(size), 0);
        size_t cipherLen = cipher.size();
        // Drops older errors of this thread, so the reason logged below belongs to this
        // encryption.
        ERR_clear_error();
        ctx = EVP_PKEY_CTX_new(key, nullptr);
        // The order matters: padding can be set only after the init. RSA_NO_PADDING needs input of
        // exactly the key size, hence the full block.
        if (!ctx || EVP_PKEY_encrypt_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) != 1 ||
            EVP_PKEY_encrypt(ctx, cipher.data(), &cipherLen, block.data(), block.size()) != 1) {
            VKLOG_INFO("", VK_ENCRYPT_FAILED, LastOpenSslError().c_str());
            ERR_clear_error();
            break;
        }
        result = base::Base64Encode(std::string_view(reinterpret_cast<const char*>(cipher.data()), cipherLen));
    } while (false);
    // Accepts null, as after an early break. The key is not freed here because it goes with the
    // certificate.
    EVP_PKEY_CTX_free(ctx);
    X509_free(cert);
    return result;
}
