// Reading an extra CA file into certificates and adding them to a TLS connection's trust store.
#include "net/CaBundle.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace net {

namespace {

// No CA file is larger; a bigger file is not read into memory.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

constexpr char kReasonUnreadable[] = "cannot be read";
constexpr char kReasonMalformed[] = "holds no valid PEM certificate";
constexpr char kReasonOpen[] = " (";
constexpr char kReasonClose[] = ")";

}  // namespace

// Appends to `bytes` without clearing it, so the caller passes an empty string; after false it may
// hold part of the file.
bool CaBundle::ReadFile(const std::string& path, std::string* bytes) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    char block[16384];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof(block), file.get());
        bytes->append(block, n);
        // Checked after the append, so at most one block beyond the limit is held; a file of
        // exactly 16 MiB still passes.
        if (bytes->size() > kMaxFileBytes) return false;
        // A short read means the end or an error, and ferror tells which. A file of exactly 16384
        // bytes takes a second read that returns 0.
        if (n < sizeof(block)) return std::ferror(file.get()) == 0;
    }
}

std::shared_ptr<const CaBundle> CaBundle::Load(const std::string& path, Status* status) {
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        *status = Status::kUnreadable;
        return nullptr;
    }
    return Parse(bytes, status);
}

std::shared_ptr<const CaBundle> CaBundle::Parse(const std::string& text, Status* status) {
    *status = Status::kMalformed;
    // The BIO reads straight from `text` without copying it, so `text` must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  &BIO_free);
    if (!bio) return nullptr;
    // Every PEM block is read; text between blocks is skipped, a block that does not parse refuses the file.
    STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
    // Errors left in the thread's queue could be taken by a later TLS call for its own.
    ERR_clear_error();
    if (items == nullptr) return nullptr;
    std::shared_ptr<CaBundle> bundle(new CaBundle());
    for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
        X509_INFO* item = sk_X509_INFO_value(items, i);
        // A PEM file may also hold keys or revocation lists; such items carry no certificate.
        if (item->x509 == nullptr) continue;
        // The bundle takes its own reference, because freeing the items below drops theirs; the
        // destructor releases it.
        X509_up_ref(item->x509);
        bundle->certs_.push_back(item->x509);
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    if (bundle->certs_.empty()) return nullptr;
    *status = Status::kOk;
    return bundle;
}

const char CaBundle::kRefused[] = "extra CA file refused, the transfer fails: ";

const char* CaBundle::Reason(Status status) {
    return status == Status::kUnreadable ? kReasonUnreadable : kReasonMalformed;
}

std::string CaBundle::RefusalLine(const std::string& path, Status status) {
    return std::string(kRefused) + path + kReasonOpen + Reason(status) + kReasonClose;
}

CaBundle::~CaBundle() {
    for (X509* cert : certs_) X509_free(cert);
}

bool CaBundle::AddTo(X509_STORE* store) const {
    for (X509* cert : certs_) {
        // The store takes its own reference, so it may outlive the bundle. On failure the
        // certificates added before stay in the store.
        if (X509_STORE_add_cert(store, cert) != 1) {
            ERR_clear_error();
            return false;
        }
    }
    return true;
}

// Builds a store holding only this bundle, then lets OpenSSL check chain, dates and name in one
// verification.
bool CaBundle::Verifies(const std::string& pemChain, const std::string& host) const {
    if (pemChain.empty() || host.empty()) return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pemChain.data(), static_cast<int>(pemChain.size())),
                                                  &BIO_free);
    if (!bio) return false;
    // Reading moves the BIO past the first certificate, so the loop below goes on with the
    // intermediates.
    std::unique_ptr<X509, decltype(&X509_free)> leaf(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                     &X509_free);
    if (!leaf) {
        ERR_clear_error();
        return false;
    }
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    // The stack owns what is pushed. Intermediates only help to build the path; they are not
    // trusted themselves.
    while (X509* more = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        sk_X509_push(intermediates.get(), more);
    // The loop ends on a failed read, which queues an error even at the normal end of the text.
    ERR_clear_error();
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    // Declared last so that it is freed first: it points to the store, leaf and intermediates
    // without owning them.
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    if (!store || !ctx || !AddTo(store.get())) return false;
    if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), intermediates.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    // An address names the certificate's IP entries; anything else its DNS names.
    bool named = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    if (!named) {
        ERR_clear_error();
        named = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
    }
    // Without a name set, verification would accept a valid chain for any host, so it is not even
    // tried.
    const bool ok = named && X509_verify_cert(ctx.get()) == 1;
    ERR_clear_error();
    return ok;
}

}  // namespace net
