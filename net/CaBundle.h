// The certificates of an extra CA file (PEM), read when a transfer is set up and added to the trust of the TLS
// connections the transfer makes, beside the system's certificates (net/TrustStore.h).
//
// Threads: Load on any thread; a loaded bundle is immutable and may be used from any thread.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <vector>

namespace net {

class CaBundle {
public:
    enum class Status {
        kOk,
        kUnreadable,  // the file cannot be opened or read (or is too large to be a CA file)
        kMalformed,   // the file holds no certificate, or a PEM block that does not parse
    };

    // Reads every PEM certificate of `path`; null with `status` set when the file is refused. The file is read each
    // time; a text read recently answers the bundle parsed then.
    static std::shared_ptr<const CaBundle> Load(const std::string& path, Status* status);
    // The words the refusal line gives for `status`.
    static const char* Reason(Status status);

    ~CaBundle();
    CaBundle(const CaBundle&) = delete;
    CaBundle& operator=(const CaBundle&) = delete;

    // Adds the certificates to `store` (a certificate already there stays); false when OpenSSL refuses one.
    bool AddTo(X509_STORE* store) const;
    size_t Count() const { return certs_.size(); }
    // The file's text as it was read: two bundles of the same text hold the same certificates.
    const std::string& Pem() const { return pem_; }

private:
    CaBundle() = default;
    static std::shared_ptr<const CaBundle> Parse(std::string bytes, Status* status);

    std::vector<X509*> certs_;
    std::string pem_;
};

}  // namespace net
