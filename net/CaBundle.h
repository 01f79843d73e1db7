// The certificates of an extra CA file (PEM), added to the trust of TLS connections beside the system's certificates
// (net/TrustStore.h).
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

    // Reads every PEM certificate of `path`; null with `status` set when the file is refused.
    static std::shared_ptr<const CaBundle> Load(const std::string& path, Status* status);
    // The two steps of Load: the file's bytes (false when it cannot be read or is too large), and the certificates
    // of a file's text (null with `status` set when it is refused).
    static bool ReadFile(const std::string& path, std::string* bytes);
    static std::shared_ptr<const CaBundle> Parse(const std::string& text, Status* status);
    // The words the refusal line gives for `status`.
    static const char* Reason(Status status);

    ~CaBundle();
    CaBundle(const CaBundle&) = delete;
    CaBundle& operator=(const CaBundle&) = delete;

    // Adds the certificates to `store` (a certificate already there stays); false when OpenSSL refuses one.
    bool AddTo(X509_STORE* store) const;
    size_t Count() const { return certs_.size(); }

private:
    CaBundle() = default;

    std::vector<X509*> certs_;
};

}  // namespace net
