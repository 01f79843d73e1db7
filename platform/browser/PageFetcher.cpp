// Page documents over HTTP(S) with libcurl.
#include "browser/PageFetcher.h"

#include <curl/curl.h>

#include <memory>

#include "net/TransferSetup.h"

namespace browser {
namespace {

// Downloads one page document with libcurl and reports it as a FetchResult. Fetch lends a Transfer
// on its stack to two callbacks: OnWrite gathers the body up to a cap, and OnProgress polls the
// caller's cancel flag. After the transfer, the flag and the size mark are examined before
// libcurl's own code, and status, final address and body are filled in only when none of them
// reports a failure.
constexpr long kMaxRedirects = 20;

struct Transfer {
    std::string body;
    bool tooLarge = false;
    // Must be set before the transfer starts, as OnProgress dereferences it unchecked.
    const std::atomic<bool>* cancel = nullptr;
};

size_t OnWrite(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<Transfer*>(userData);
    size_t n = size * count;
    // A body of exactly kMaxBody bytes passes; a chunk that would go beyond it is dropped whole.
    // Returning 0 makes libcurl stop with a write error, and `tooLarge` keeps the cause.
    if (t->body.size() + n > PageFetcher::kMaxBody) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

int OnProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(userData);
    // A nonzero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. It also
    // calls this while no data arrives, so a cancel takes effect on a stalled server too.
    return t->cancel->load() ? 1 : 0;
}

// Folds libcurl's codes into the engine's; a failed proxy lookup counts as an unresolved name, and
// codes not listed become ERR_FAILED.
int MapError(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return ERR_NONE;
        case CURLE_ABORTED_BY_CALLBACK:
            return ERR_ABORTED;
        case CURLE_COULDNT_CONNECT:
            return ERR_CONNECTION_REFUSED;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERR_NAME_NOT_RESOLVED;
        case CURLE_OPERATION_TIMEDOUT:
            return ERR_TIMED_OUT;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return ERR_CERT_AUTHORITY_INVALID;
        case CURLE_SSL_CONNECT_ERROR:
            return ERR_SSL_PROTOCOL_ERROR;
        case CURLE_GOT_NOTHING:
            return ERR_EMPTY_RESPONSE;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return ERR_CONNECTION_RESET;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERR_TOO_MANY_REDIRECTS;
        case CURLE_URL_MALFORMAT:
            return ERR_INVALID_URL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERR_UNKNOWN_URL_SCHEME;
        default:
            return ERR_FAILED;
    }
}

// Lets unique_ptr clean up the handle on every return path of Fetch.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

FetchResult PageFetcher::Fetch(const std::string& url, const Settings& settings, const std::atomic<bool>& cancel) {
    FetchResult result;
    net::TransferSetup setup;  // outlives the easy handle
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = ERR_FAILED;
        return result;
    }
    Transfer t;
    t.cancel = &cancel;
    CURL* c = curl.get();
    net::TransferOptions options;
    options.caFile = settings.extra_ca_file;
    options.connectTimeoutMs = settings.connect_timeout_ms;
    options.totalTimeoutMs = settings.load_timeout_ms;
    options.maxRedirects = kMaxRedirects;
    if (!setup.Apply(c, options)) result.logLine = setup.ErrorLine();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // libcurl leaves progress calls off by default; without this OnProgress would not run and a
    // cancel would not stop the transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!settings.product_version.empty()) {
        std::string agent = "Mozilla/5.0 " + settings.product_version;
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
        // libcurl copies option strings.
    }
    CURLcode code = setup.Perform(c);
    // Tested first, so a cancel that comes after the last byte still yields ERR_ABORTED, even if
    // the transfer succeeded.
    if (cancel.load()) {
        result.error = ERR_ABORTED;
        return result;
    }
    if (t.tooLarge) {
        result.error = ERR_FAILED;
        return result;
    }
    result.error = MapError(code);
    if (result.error != ERR_NONE) return result;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    // The string belongs to the curl handle, so it is copied into the result before the handle is
    // cleaned up.
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) result.finalUrl = effective;
    // A 404 returns with its status and final address set but without the body received for it;
    // 399 and below count as success.
    if (result.status >= 400) {
        result.error = ERR_HTTP_RESPONSE_CODE_FAILURE;
        return result;
    }
    result.body = std::move(t.body);
    return result;
}

}  // namespace browser
