// The one way an HTTP user of the system sets up a libcurl easy handle: TLS always verified (peer and host) against
// the system's trust plus the certificates of an optional extra CA file, proxy, time limits, redirects over HTTP and
// HTTPS only, no signals, and libcurl's verbose trace kept from every output (also when a caller turns it on later).
// What a transfer sends and where its reply goes stay with the user, set after Apply. The trust is one store shared
// by every transfer with the same extra file (net/TrustStore.h): libcurl loads no CA file or folder itself, and a CA
// file or folder a caller names on the handle after Apply is not used.
//
// A handle taken from net::HandleCache keeps its connections between transfers; Apply makes a transfer whose trust
// differs from the one the handle's connections were verified with connect afresh.
//
// An extra CA file that cannot be read or holds no valid PEM certificate is refused: Apply answers false and
// ErrorLine() is the one line the user logs (the same text for every user); the transfer then fails without sending
// anything (Perform, Check) and any TLS handshake on the handle fails with CURLE_SSL_CACERT_BADFILE.
//
// Not provided: the request itself (URL, method, body, headers, write and progress functions), the TLS version, and
// logging (each user logs ErrorLine() through its own log).
//
// Threads: one object belongs to one transfer; Apply on the thread that sets the transfer up, Perform or Check on the
// thread that runs it, never at once. The object must outlive every perform of the handle it set up.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace net {

class TrustStore;

struct TransferOptions {
    // Extra CA file (PEM) added to the system's trust; empty: the system's trust alone.
    std::string caFile;
    // Proxy as libcurl reads it ("host:port", "http://host:port", "socks5h://host:port"); empty: no proxy, none from
    // the environment either.
    std::string proxy;
    // "user:password" for the proxy; used only with a proxy.
    std::string proxyCredentials;
    // libcurl's proxy type (CURLPROXY_*); -1: from the proxy text (HTTP when it names no scheme).
    long proxyType = -1;
    // Time to connect, in milliseconds; 0: libcurl's default.
    long connectTimeoutMs = 0;
    // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds is abandoned; 0 seconds: no such limit.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 0;
    // The whole transfer's limit in milliseconds (uploads give theirs here); 0: none.
    long totalTimeoutMs = 0;
    bool followRedirects = true;
    // Redirects followed at most; -1: libcurl's default.
    long maxRedirects = -1;
};

class TransferSetup {
public:
    // The start of every refusal line (CaBundle::kRefused); the line goes on with the file's path and the reason in
    // brackets.
    static const char* const kCaFileRefused;

    TransferSetup();
    ~TransferSetup();
    TransferSetup(TransferSetup&&) noexcept;
    TransferSetup& operator=(TransferSetup&&) noexcept;

    // Sets `curl` up after `options`; false when the extra CA file is refused (see ErrorLine).
    bool Apply(CURL* curl, const TransferOptions& options);
    bool Refused() const { return !errorLine_.empty(); }
    // "extra CA file refused, the transfer fails: <path> (<reason>)"; empty unless refused.
    const std::string& ErrorLine() const { return errorLine_; }
    // CURLE_OK, or CURLE_SSL_CACERT_BADFILE when the CA file was refused: for transfers run through a multi handle,
    // checked before the handle is added.
    CURLcode Check() const;
    // curl_easy_perform(curl), or CURLE_SSL_CACERT_BADFILE at once, nothing sent, when the CA file was refused.
    CURLcode Perform(CURL* curl) const;

private:
    // Makes the handle trust the system's certificates plus `caFile`'s (one shared store), or refuses the file.
    void ApplyTrust(CURL* curl, const std::string& caFile);

    std::shared_ptr<const TrustStore> trust_;  // read by the TLS set-up callback while the handle performs
    std::string errorLine_;
};

}  // namespace net
