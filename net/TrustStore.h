// The trust of a verified TLS connection: the system's certificates (the CA bundle file and folder libcurl was built
// with) plus, when given, an extra CA file's. A store is built once for each text of the extra file and shared,
// read-only, by every connection that trusts the same certificates: parsing the system's bundle (some 140
// certificates, tens of milliseconds) and the extra file happens once, not once per connection. The extra file is
// read at every transfer's set-up, so a changed file is trusted from the next transfer on.
//
// A store whose system bundle file or folder cannot be loaded is refused (Usable() false), as libcurl refuses a
// transfer whose CA file or folder it cannot load. Stores carry libcurl's verification flags (trusted certificates
// first, partial chains ending at a trusted certificate accepted).
//
// The kept stores live until the process ends. A shared library that sets transfers up frees them when it is
// unloaded: win::FreeOnLibraryUnload(&net::TrustStore::ReleaseKept).
//
// Not provided: certificate revocation lists, the proxy's own trust.
//
// Threads: For and ReleaseKept on any thread (ReleaseKept when no transfer is being set up); a store is immutable and
// may be used by any number of connections at once.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

#include "net/CaBundle.h"

namespace net {

class TrustStore {
public:
    // The store of the system's trust plus the extra CA file `caFile` (empty: the system's trust alone). Null with
    // `status` set when the file is refused (unreadable, or no certificate in it); null with kOk when OpenSSL cannot
    // make a store. The last few stores asked for stay built.
    static std::shared_ptr<const TrustStore> For(const std::string& caFile, CaBundle::Status* status);
    // Frees the kept stores.
    static void ReleaseKept();

    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // Whether the system's bundle file and folder were loaded; a refused store fails every handshake.
    bool Usable() const { return usable_; }
    // Makes `sslCtx` (an SSL_CTX) trust exactly this store; false when the store is refused.
    bool ApplyTo(void* sslCtx) const;

    // Test control: the bundle file and folder that stand for the system's trust (both empty: libcurl's own again).
    // Forgets every kept store.
    static void SetSystemTrustForTest(const std::string& caFile, const std::string& caPath);

private:
    TrustStore() = default;
    // A store of the system's bundle file and folder (either may be empty) and the extra certificates.
    static std::shared_ptr<const TrustStore> Build(const std::string& caFile, const std::string& caPath,
                                                   const CaBundle* extra);

    X509_STORE* store_ = nullptr;
    bool usable_ = false;
};

}  // namespace net
