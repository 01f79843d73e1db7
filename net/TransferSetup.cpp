// Setting up a libcurl easy handle the one way every HTTP user does: verified TLS with added trust, proxy, limits,
// no trace output.
#include "net/TransferSetup.h"

#include <openssl/ssl.h>

#include "net/HandleCache.h"
#include "net/TrustStore.h"

namespace net {

namespace {

constexpr char kProtocols[] = "http,https";

// libcurl's trace goes nowhere, whatever CURLOPT_VERBOSE says.
int DiscardTrace(CURL*, curl_infotype, char*, size_t, void*) { return 0; }

// The connection trusts the shared store: the system's certificates and the extra CA file's.
CURLcode UseTrust(CURL*, void* sslCtx, void* trust) {
    return static_cast<const TrustStore*>(trust)->ApplyTo(sslCtx) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// A refused CA file fails every handshake of the handle.
CURLcode RefuseTrust(CURL*, void*, void*) { return CURLE_SSL_CACERT_BADFILE; }

// No trace output, no signals, HTTP and HTTPS only (redirects too), peers and hosts verified.
void SetQuietAndVerified(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiscardTrace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
}

// The given proxy, or none (an empty text also keeps the environment's proxy away).
void SetProxy(CURL* curl, const TransferOptions& options) {
    curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
    const bool credentials = !options.proxy.empty() && !options.proxyCredentials.empty();
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, credentials ? options.proxyCredentials.c_str() : nullptr);
    if (options.proxyType >= 0) curl_easy_setopt(curl, CURLOPT_PROXYTYPE, options.proxyType);
}

void SetLimits(CURL* curl, const TransferOptions& options) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs > 0 ? options.connectTimeoutMs : 0L);
    const bool lowSpeed = options.lowSpeedSeconds > 0;
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeed ? options.lowSpeedBytes : 0L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeed ? options.lowSpeedSeconds : 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs > 0 ? options.totalTimeoutMs : 0L);
}

}  // namespace

const char* const TransferSetup::kCaFileRefused = CaBundle::kRefused;

TransferSetup::TransferSetup() = default;
TransferSetup::~TransferSetup() = default;
TransferSetup::TransferSetup(TransferSetup&&) noexcept = default;
TransferSetup& TransferSetup::operator=(TransferSetup&&) noexcept = default;

bool TransferSetup::Apply(CURL* curl, const TransferOptions& options) {
    SetQuietAndVerified(curl);
    ApplyTrust(curl, options.caFile);
    SetProxy(curl, options);
    SetLimits(curl, options);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    return errorLine_.empty();
}

void TransferSetup::ApplyTrust(CURL* curl, const std::string& caFile) {
    trust_.reset();
    errorLine_.clear();
    // libcurl loads no CA file or folder of its own and caches none: the shared store holds the system's trust.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, RefuseTrust);
    CaBundle::Status status = CaBundle::Status::kOk;
    trust_ = TrustStore::For(caFile, &status);
    // A kept handle whose connections were verified with other trust reuses none of them, nor their TLS sessions (a
    // resumed session skips the certificate check).
    const bool sameTrust = HandleCache::SetUpWith(curl, trust_);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, sameTrust ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, sameTrust ? 1L : 0L);
    if (status != CaBundle::Status::kOk) {
        errorLine_ = CaBundle::RefusalLine(caFile, status);
        return;
    }
    // Without a store nothing is trusted: every handshake fails.
    if (!trust_) return;
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, UseTrust);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, trust_.get());
}

CURLcode TransferSetup::Check() const { return Refused() ? CURLE_SSL_CACERT_BADFILE : CURLE_OK; }

CURLcode TransferSetup::Perform(CURL* curl) const {
    if (Refused()) return CURLE_SSL_CACERT_BADFILE;
    return curl_easy_perform(curl);
}

}  // namespace net
