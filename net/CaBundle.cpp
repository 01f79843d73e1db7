// Reading an extra CA file into certificates and adding them to a TLS connection's trust store.
#include "net/CaBundle.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace net {

namespace {

// No CA file is larger; a bigger file is not read into memory.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

constexpr char kReasonUnreadable[] = "cannot be read";
constexpr char kReasonMalformed[] = "holds no valid PEM certificate";

}  // namespace

bool CaBundle::ReadFile(const std::string& path, std::string* bytes) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    char block[16384];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof(block), file.get());
        bytes->append(block, n);
        if (bytes->size() > kMaxFileBytes) return false;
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
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  &BIO_free);
    if (!bio) return nullptr;
    // Every PEM block is read; text between blocks is skipped, a block that does not parse refuses the file.
    STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
    ERR_clear_error();
    if (items == nullptr) return nullptr;
    std::shared_ptr<CaBundle> bundle(new CaBundle());
    for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
        X509_INFO* item = sk_X509_INFO_value(items, i);
        if (item->x509 == nullptr) continue;
        X509_up_ref(item->x509);
        bundle->certs_.push_back(item->x509);
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    if (bundle->certs_.empty()) return nullptr;
    *status = Status::kOk;
    return bundle;
}

const char* CaBundle::Reason(Status status) {
    return status == Status::kUnreadable ? kReasonUnreadable : kReasonMalformed;
}

CaBundle::~CaBundle() {
    for (X509* cert : certs_) X509_free(cert);
}

bool CaBundle::AddTo(X509_STORE* store) const {
    for (X509* cert : certs_) {
        if (X509_STORE_add_cert(store, cert) != 1) {
            ERR_clear_error();
            return false;
        }
    }
    return true;
}

}  // namespace net
