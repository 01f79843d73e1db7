// libcurl easy handles kept between transfers, so that a transfer to a host reached before goes over the connection
// (and TLS session) already open to it instead of connecting and shaking hands again. A handle goes back reset
// (curl_easy_reset keeps its open connections and session cache, and drops every option) and the next transfer
// takes it.
//
// Kept connections never widen trust: a handle remembers the trust it was set up with (TransferSetup::Apply tells the
// cache). A transfer set up with other trust (another extra CA file, or the same file with other contents: another
// TrustStore) connects afresh without resuming a TLS session (a resumed session skips the certificate check), and its
// handle is closed when it goes back, never kept; so is a handle whose CA file was refused. Within one trust, libcurl
// itself reuses a connection only for the same host, port, proxy and TLS settings.
//
// Not provided: sharing one connection between transfers at once (each transfer has a handle of its own), handles
// not taken from the cache (TransferSetup treats them as new).
//
// Threads: any thread. A handle is used by one transfer at a time; it may go back on any thread.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>

namespace net {

class TrustStore;

class HandleCache {
public:
    // Puts a handle back into the cache (or closes it, see above).
    struct Return {
        void operator()(CURL* curl) const;
    };
    using Handle = std::unique_ptr<CURL, Return>;

    // Handles kept at most; the one given back longest ago is closed first.
    static constexpr size_t kMaxKept = 8;

    // The handle given back last, or a new one; null when libcurl cannot make one.
    static Handle Take();

    // Records that `curl` is set up with `trust` (null: a refused CA file) for its next transfer. Answers false when
    // the handle holds connections made with other trust: the transfer must connect afresh without resuming a TLS
    // session, and the handle will be closed when it goes back. A handle not taken from the cache answers true.
    static bool SetUpWith(CURL* curl, const std::shared_ptr<const TrustStore>& trust);

    // Test observation: handles kept now. Test control: closes them.
    static size_t KeptCount();
    static void CloseKept();
};

}  // namespace net
