// The hub server's credentials: HMAC-SHA256 under the platform's key.
#include "hub/Credentials.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdint>

namespace hub {
namespace {

// Derives sign-in signatures and the control proof as HMACs over purpose-tagged text, and creates
// and compares such secrets. The tags keep the two apart: a sign-in for layer im and identifier u1
// covers "sign-in:im:u1", which can never equal "control".
constexpr char kSignInPurpose[] = "sign-in:";
constexpr char kControlPurpose[] = "control";
constexpr size_t kKeyBytes = 32;

std::string Hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

std::string Mac(const std::string& key, const std::string& text) {
    // An empty result marks failure, and SameSecret refuses empty texts, so a missing key matches
    // nothing.
    if (key.empty()) {
        return {};
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size) == nullptr) {
        return {};
    }
    return Hex(mac, size);
}

}  // namespace

std::string SignInSignature(const std::string& key, const std::string& layer, const std::string& identifier) {
    // The layer's name and the identifier are kept apart by the layer's character set (no ':').
    return Mac(key, kSignInPurpose + layer + ":" + identifier);
}

std::string ControlProof(const std::string& key) { return Mac(key, kControlPurpose); }

bool SameSecret(const std::string& a, const std::string& b) {
    // Lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewPlatformKey() {
    unsigned char bytes[kKeyBytes];
    // RAND_bytes reports success only with 1; otherwise the key is empty, and Mac produces nothing
    // under it.
    if (RAND_bytes(bytes, static_cast<int>(kKeyBytes)) != 1) {
        return {};
    }
    return Hex(bytes, kKeyBytes);
}

}  // namespace hub
