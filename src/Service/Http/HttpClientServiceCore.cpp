// The HTTP service's shared state and the steps its transfers share.
#include "Service/Http/HttpClientServiceCore.h"

#include <cerrno>

#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "base/SecretMask.h"
#include "net/HeaderMapSigner.h"

namespace {

// The error text is passed as an argument of "%s", so a percent sign inside it is not read as a
// format.
constexpr const char* kCaRefusedLine = "%s";
constexpr const char* kHeaderSign = "headerMap: ";
// As libcurl's list of allowed protocols this leaves HTTPS out, so an https URL fails instead of
// being sent.
constexpr const char* kPlainProtocols = "http";
constexpr const char* kBadUrlLine = "url refused, its port is not 1-65535: %s";

}  // namespace

bool HttpClientService::Core::PostToUi(std::function<void()> task) const {
    // Held across the Post call, so UnLoad, which needs the lock exclusively, cannot clear trd
    // between the check and its use.
    std::shared_lock lock(mutex);
    if (!live || trd == nullptr) return false;
    return trd->Post(
        ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr);
}

bool HttpClientService::Core::RefusesUrl(const base::Url& url, const char* tag) {
    if (url.IsValid()) return false;
    VKLOG_ERROR(tag, kBadUrlLine, base::MaskSecrets(url.ToString()).c_str());
    return true;
}

bool HttpClientService::Core::IsLive() const {
    std::shared_lock lock(mutex);
    return live;
}

bool HttpClientService::Core::PostToPool(std::function<void()> task) const {
    std::shared_lock lock(mutex);
    if (!live || trd == nullptr) return false;
    return trd->Post(
        ITrd::kPoolThread, [task = std::move(task)](void*) { task(); }, nullptr);
}

bool HttpClientService::Core::SendToUi(const std::function<void()>& task) const {
    ITrd* t = nullptr;
    {
        // Only the pointer is read under the lock. UnLoad takes it exclusively on the UI thread,
        // so a pool thread holding it while waiting for that thread would block both for good.
        std::shared_lock lock(mutex);
        if (!live) return false;
        t = trd;
    }
    // The task can be captured by reference because Send returns only after it has run or been
    // refused.
    return t != nullptr && t->Send(
                               ITrd::kUiThread, [&task](void*) { task(); }, nullptr);
}

std::string HttpClientService::Core::Sign(const base::Url& url, const std::string& body) const {
    std::string envCopy;
    std::string key;
    std::string appId;
    uint64_t stamp = 0;
    {
        // Copies keys and environment as one consistent set and reads the clock while timer cannot
        // be cleared; the signing itself runs without the lock. Without a timer the local clock in
        // milliseconds stands in for the server's time.
        std::shared_lock lock(mutex);
        envCopy = env;
        key = signKey;
        appId = signAppId;
        stamp = timer ? timer->GetServerTimeStamp() : static_cast<uint64_t>(GetLocalTimeMs());
    }
    const net::HeaderMapSigner signer(envCopy, key, appId);
    // Each call passes a new GUID, so signing the same URL twice does not reuse the earlier one.
    return signer.Sign(url, body, static_cast<int64_t>(stamp), NewGuidString());
}

std::string HttpClientService::Core::SignedHeaderLine(const base::Url& url, const std::string& body) const {
    return kHeaderSign + Sign(url, body);
}

void HttpClientService::Core::SetUp(CURL* curl, net::TransferSetup& setup, net::TransferOptions options,
                                    const char* tag) const {
    {
        std::shared_lock lock(mutex);
        options.caFile = caFile;
    }
    // A refusal is only logged here and the caller goes on; it takes effect when the caller runs
    // setup.Perform or asks setup.Check, so one of the two must be used.
    if (!setup.Apply(curl, options)) VKLOG_ERROR(tag, kCaRefusedLine, setup.ErrorLine().c_str());
}

void HttpClientService::Core::ApplySslVersion(CURL* curl) const {
    int version = 0;
    {
        std::shared_lock lock(mutex);
        version = sslVer;
    }
    // Indexed by the setting itself. From 4 on, the minimum and the maximum are joined by OR,
    // which pins one version: 6 allows TLS 1.2 alone, while 1 allows TLS 1.0 and later.
    static constexpr long kVersions[8] = {
        0,
        CURL_SSLVERSION_TLSv1,
        CURL_SSLVERSION_SSLv2,
        CURL_SSLVERSION_SSLv3,
        static_cast<long>(CURL_SSLVERSION_TLSv1_0) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_0),
        static_cast<long>(CURL_SSLVERSION_TLSv1_1) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_1),
        static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2),
        static_cast<long>(CURL_SSLVERSION_TLSv1_3) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3),
    };
    // Keeps the index inside the table; 0, the default setting, leaves libcurl's own choice in
    // place.
    if (version < 1 || version > 7) return;
    if (curl_easy_setopt(curl, CURLOPT_SSLVERSION, kVersions[version]) != CURLE_OK) {
        // libcurl refuses the protocols OpenSSL no longer speaks (SSLv2, SSLv3): no TLS transfer can honour the
        // setting, so HTTPS is left out rather than silently using another version.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kPlainProtocols);
    }
}

namespace httpsvc {

size_t OnWriteString(char* data, size_t size, size_t count, void* userData) {
    static_cast<std::string*>(userData)->append(data, size * count);
    // libcurl takes any count other than the one it offered as a write error and ends the
    // transfer.
    return size * count;
}

bool StatusFailed(CURL* curl, long* status) {
    *status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    // 204 passes; 304 fails, and so does the 0 left when no response arrived.
    return *status < 200 || *status > 299;
}

std::string BaseName(const std::string& path) {
    std::string folder;
    std::string name;
    FileUtil::SplitPath(path, folder, name);
    return name;
}

// Codes without a case of their own share 1: ENOENT gives 2, EINVAL gives 1.
int FileCause(int error) {
    switch (error) {
        case ENOENT:
            return 2;
        case EMFILE:
            return 4;
        case EACCES:
            return 5;
        case ENOSPC:
            return 13;
        default:
            return 1;
    }
}

}  // namespace httpsvc
