// Building, keeping and applying the shared trust stores of verified TLS connections.
#include "net/TrustStore.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <deque>
#include <mutex>
#include <utility>

#include "net/CaBundle.h"

namespace net {

namespace {

// Stores kept built, the most recently asked for first: one per extra CA file a process uses, and a few spare.
constexpr size_t kKeptStores = 4;

struct SystemTrust {
    std::string caFile;
    std::string caPath;
};

struct Cache {
    std::mutex mutex;
    bool systemKnown = false;
    SystemTrust system;
    std::deque<std::pair<std::string, std::shared_ptr<const TrustStore>>> stores;  // by the extra file's PEM text
};

Cache& TheCache() {
    static Cache* cache = new Cache;
    return *cache;
}

// The CA bundle file and folder libcurl was built with (what it loads when a transfer names none).
SystemTrust LibcurlTrust() {
    SystemTrust trust;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return trust;
    char* file = nullptr;
    char* path = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &file) == CURLE_OK && file != nullptr) trust.caFile = file;
    if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &path) == CURLE_OK && path != nullptr) trust.caPath = path;
    curl_easy_cleanup(curl);
    return trust;
}

}  // namespace

std::shared_ptr<const TrustStore> TrustStore::Build(const std::string& caFile, const std::string& caPath,
                                                    const CaBundle* extra) {
    std::shared_ptr<TrustStore> trust(new TrustStore());
    trust->store_ = X509_STORE_new();
    if (trust->store_ == nullptr) return nullptr;
    bool loaded = true;
    if (!caFile.empty() && X509_STORE_load_file(trust->store_, caFile.c_str()) != 1) loaded = false;
    if (!caPath.empty() && X509_STORE_load_path(trust->store_, caPath.c_str()) != 1) loaded = false;
    X509_STORE_set_flags(trust->store_, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    if (extra != nullptr && !extra->AddTo(trust->store_)) loaded = false;
    ERR_clear_error();
    trust->usable_ = loaded;
    return trust;
}

std::shared_ptr<const TrustStore> TrustStore::For(const std::shared_ptr<const CaBundle>& extra) {
    Cache& cache = TheCache();
    const std::string key = extra ? extra->Pem() : std::string();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto it = cache.stores.begin(); it != cache.stores.end(); ++it) {
        if (it->first != key) continue;
        auto entry = std::move(*it);
        cache.stores.erase(it);
        cache.stores.push_front(entry);
        return entry.second;
    }
    if (!cache.systemKnown) {
        cache.system = LibcurlTrust();
        cache.systemKnown = true;
    }
    // Built under the lock: connections that start together wait for one build instead of making one each.
    std::shared_ptr<const TrustStore> built = Build(cache.system.caFile, cache.system.caPath, extra.get());
    if (!built) return nullptr;
    cache.stores.emplace_front(key, built);
    if (cache.stores.size() > kKeptStores) cache.stores.pop_back();
    return built;
}

TrustStore::~TrustStore() {
    if (store_ != nullptr) X509_STORE_free(store_);
}

bool TrustStore::ApplyTo(void* sslCtx) const {
    if (!usable_ || sslCtx == nullptr) return false;
    // The context takes its own reference; the store is only read from now on.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), store_);
    return true;
}

void TrustStore::SetSystemTrustForTest(const std::string& caFile, const std::string& caPath) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.stores.clear();
    cache.systemKnown = !caFile.empty() || !caPath.empty();
    cache.system = SystemTrust{caFile, caPath};
}

}  // namespace net
