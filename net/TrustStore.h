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
// Threads: For and ReleaseKept on any thread (ReleaseKept when no transfer is being set up); a store may be used by any
// number of connections at once (the first ones to need it wait for one load).
#pragma once

#include <openssl/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "net/CaBundle.h"

namespace net {

class TrustStore {
public:
    // The store of the system's trust plus the extra CA file `caFile` (empty: the system's trust alone). Null with
    // `status` set when the file is refused (unreadable, or no certificate in it). The last few stores asked for are
    // kept.
    static std::shared_ptr<const TrustStore> For(const std::string& caFile, CaBundle::Status* status);
    // Frees the kept stores.
    static void ReleaseKept();
    // The system's CA bundle file (libcurl's, or the test's stand-in); empty when there is none.
    static std::string SystemCaFile();

    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // Whether the system's bundle file and folder load (and OpenSSL made the store); loads them when not yet done. A
    // refused store fails every handshake.
    bool Usable() const;
    // Makes `sslCtx` (an SSL_CTX) trust exactly this store, loading it first when needed; false when it is refused.
    bool ApplyTo(void* sslCtx) const;
    // Whether the store has been loaded (a TLS connection, or Usable, needed it).
    bool Loaded() const;

    // Test control: the bundle file and folder that stand for the system's trust (both empty: libcurl's own again).
    // Forgets every kept store.
    static void SetSystemTrustForTest(const std::string& caFile, const std::string& caPath);

private:
    // The trust of the system's bundle file and folder (either may be empty) and the extra certificates, not loaded.
    TrustStore(std::string systemFile, std::string systemPath, std::shared_ptr<const CaBundle> extra);
    // Loads the store once; the first callers wait for it.
    void Load() const;

    const std::string systemFile_;
    const std::string systemPath_;
    const std::shared_ptr<const CaBundle> extra_;
    mutable std::once_flag loadOnce_;
    mutable std::atomic<bool> loaded_{false};
    mutable X509_STORE* store_ = nullptr;  // written once by Load
    mutable bool usable_ = false;          // written once by Load
};

}  // namespace net
