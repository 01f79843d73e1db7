// Setting up a libcurl easy handle the one way every HTTP user does: verified TLS with added trust, proxy, limits,
// no trace output.
#include "net/TransferSetup.h"

#include <openssl/ssl.h>

#include "net/CaBundle.h"

namespace net {

namespace {

constexpr char kProtocols[] = "http,https";

// libcurl's trace goes nowhere, whatever CURLOPT_VERBOSE says.
int DiscardTrace(CURL*, curl_infotype, char*, size_t, void*) { return 0; }

// Adds the extra CA file's certificates to the trust libcurl loaded from the system for this connection.
CURLcode AddTrust(CURL*, void* sslCtx, void* bundle) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    if (store == nullptr || !static_cast<const CaBundle*>(bundle)->AddTo(store)) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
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
    bundle_.reset();
    errorLine_.clear();
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, nullptr);
    if (caFile.empty()) return;
    CaBundle::Status status = CaBundle::Status::kOk;
    bundle_ = CaBundle::Load(caFile, &status);
    if (!bundle_) {
        errorLine_ = CaBundle::RefusalLine(caFile, status);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, RefuseTrust);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddTrust);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, bundle_.get());
    // The store the certificates are added to is this connection's own, never one cached for later ones.
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
}

CURLcode TransferSetup::Check() const { return Refused() ? CURLE_SSL_CACERT_BADFILE : CURLE_OK; }

CURLcode TransferSetup::Perform(CURL* curl) const {
    if (Refused()) return CURLE_SSL_CACERT_BADFILE;
    return curl_easy_perform(curl);
}

}  // namespace net
