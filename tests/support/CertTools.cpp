// OpenSSL key and certificate helpers for the test CA and test keys.
#include "support/CertTools.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>

namespace vktest::certs {

namespace {

// Takes over the BIO and frees it. The text is copied first because `data` points into the BIO's
// own memory.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out = (n > 0 && data) ? std::string(data, static_cast<size_t>(n)) : std::string();
    BIO_free(bio);
    return out;
}

// The context tells OpenSSL which certificates a value refers to: "hash" is computed from the
// subject's key, and "keyid" is taken from the issuer. Without an issuer, the certificate stands
// in as its own.
bool AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not adding worked.
    // Position -1 appends.
    int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    return ok == 1;
}

}  // namespace

EVP_PKEY* NewRsaKey(int bits) { return EVP_RSA_gen(static_cast<unsigned int>(bits)); }

EVP_PKEY* NewEcKey() { return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"); }

// Each step runs only while `ok` holds, so the first failure skips the rest and the single exit
// frees the half-built certificate. The caller owns the result and keeps ownership of the keys and
// the issuer.
X509* NewCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
              const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) {
    static std::atomic<long> serial{1000};
    X509* cert = X509_new();
    if (!cert) return nullptr;
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    bool ok = X509_set_version(cert, 2) == 1;
    // The atomic counter gives each certificate made in this process its own serial, and the
    // process id shifts the starting point: process 4321 begins at 1000 + 432100 = 433100.
    ok = ok &&
         ASN1_INTEGER_set(X509_get_serialNumber(cert), serial.fetch_add(1) + static_cast<long>(getpid()) * 100) == 1;
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600) != nullptr;
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600) != nullptr;
    ok = ok && X509_set_pubkey(cert, key) == 1;
    // This pointer belongs to the certificate and must not be freed.
    X509_NAME* name = X509_get_subject_name(cert);
    ok = ok && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>("vklive tests"), -1, -1, 0) == 1;
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1;
    // When self-signed, the subject is copied as issuer, so both name entries must already be in
    // place.
    ok = ok && X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) == 1;
    if (ok && isCa) {
        ok = AddExt(cert, issuer, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExt(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             AddExt(cert, issuer, NID_subject_key_identifier, "hash");
    } else if (ok) {
        ok = AddExt(cert, issuer, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExt(cert, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             AddExt(cert, issuer, NID_ext_key_usage, "serverAuth") &&
             AddExt(cert, issuer, NID_subject_key_identifier, "hash");
        // "keyid:always" fails if the issuer has no subject key identifier, so an issuer needs the
        // one added in the CA branch.
        if (ok && issuer) ok = AddExt(cert, issuer, NID_authority_key_identifier, "keyid:always");
        // Builds a comma-separated list such as "DNS:a,DNS:b". With no names the extension is left
        // out. CA certificates ignore both lists.
        std::string san;
        for (const auto& d : dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
        for (const auto& ip : ipAddresses) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
        if (ok && !san.empty()) ok = AddExt(cert, issuer, NID_subject_alt_name, san.c_str());
    }
    // Signing comes last because the signature covers everything set above. Success is the
    // signature's length, hence the test for > 0.
    ok = ok && X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

std::string CertPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    PEM_write_bio_X509(bio, cert);
    return BioText(bio);
}

std::string CertDer(X509* cert) {
    // A null pointer makes i2d_X509 allocate the buffer, which must then be released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    int n = i2d_X509(cert, &der);
    if (n <= 0) return {};
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    return out;
}

std::string KeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    // No cipher is passed, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    // Mode 0600 lets only the owner read a newly created file, which matters for private keys.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from `done`.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // A write error can surface as late as close, so its result counts too.
    return ::close(fd) == 0;
}

}  // namespace vktest::certs
