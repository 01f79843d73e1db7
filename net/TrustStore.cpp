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

namespace net {

namespace {

// Stores kept built, the most recently asked for first: one per extra CA file a process uses, and a few spare.
constexpr size_t kKeptStores = 4;

struct SystemTrust {
    std::string caFile;
    std::string caPath;
};

// What the process keeps: made on first use, freed by ReleaseKept, never destroyed at exit (transfers may still be
// set up while static objects go).
struct Kept {
    bool systemKnown = false;
    SystemTrust system;
    std::deque<std::pair<std::string, std::shared_ptr<const TrustStore>>> stores;  // by the extra file's text
};

std::mutex g_keptMutex;
Kept* g_kept = nullptr;  // guarded by g_keptMutex

Kept& KeptLocked() {
    if (g_kept == nullptr) g_kept = new Kept;
    return *g_kept;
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

std::shared_ptr<const TrustStore> TrustStore::For(const std::string& caFile, CaBundle::Status* status) {
    *status = CaBundle::Status::kOk;
    std::string text;
    if (!caFile.empty() && !CaBundle::ReadFile(caFile, &text)) {
        *status = CaBundle::Status::kUnreadable;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_keptMutex);
    Kept& kept = KeptLocked();
    for (auto it = kept.stores.begin(); it != kept.stores.end(); ++it) {
        if (it->first != text) continue;
        auto entry = std::move(*it);
        kept.stores.erase(it);
        kept.stores.push_front(entry);
        return entry.second;
    }
    std::shared_ptr<const CaBundle> extra;
    if (!caFile.empty()) {
        extra = CaBundle::Parse(text, status);
        if (!extra) return nullptr;
    }
    if (!kept.systemKnown) {
        kept.system = LibcurlTrust();
        kept.systemKnown = true;
    }
    std::shared_ptr<const TrustStore> made(new TrustStore(kept.system.caFile, kept.system.caPath, std::move(extra)));
    kept.stores.emplace_front(std::move(text), made);
    if (kept.stores.size() > kKeptStores) kept.stores.pop_back();
    return made;
}

std::string TrustStore::SystemCaFile() {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    Kept& kept = KeptLocked();
    if (!kept.systemKnown) {
        kept.system = LibcurlTrust();
        kept.systemKnown = true;
    }
    return kept.system.caFile;
}

void TrustStore::ReleaseKept() {
    Kept* kept = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        std::swap(kept, g_kept);
    }
    delete kept;
}

TrustStore::TrustStore(std::string systemFile, std::string systemPath, std::shared_ptr<const CaBundle> extra)
    : systemFile_(std::move(systemFile)), systemPath_(std::move(systemPath)), extra_(std::move(extra)) {}

void TrustStore::Load() const {
    std::call_once(loadOnce_, [this] {
        X509_STORE* store = X509_STORE_new();
        bool loaded = store != nullptr;
        if (loaded && !systemFile_.empty() && X509_STORE_load_file(store, systemFile_.c_str()) != 1) loaded = false;
        if (loaded && !systemPath_.empty() && X509_STORE_load_path(store, systemPath_.c_str()) != 1) loaded = false;
        if (store != nullptr) X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        if (loaded && extra_ != nullptr && !extra_->AddTo(store)) loaded = false;
        ERR_clear_error();
        store_ = store;
        usable_ = loaded;
        loaded_.store(true, std::memory_order_release);
    });
}

bool TrustStore::Usable() const {
    Load();
    return usable_;
}

bool TrustStore::Loaded() const { return loaded_.load(std::memory_order_acquire); }

TrustStore::~TrustStore() {
    if (store_ != nullptr) X509_STORE_free(store_);
}

bool TrustStore::ApplyTo(void* sslCtx) const {
    if (sslCtx == nullptr || !Usable()) return false;
    // The context takes its own reference; the store is only read from now on.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), store_);
    return true;
}

void TrustStore::SetSystemTrustForTest(const std::string& caFile, const std::string& caPath) {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    Kept& kept = KeptLocked();
    kept.stores.clear();
    kept.systemKnown = !caFile.empty() || !caPath.empty();
    kept.system = SystemTrust{caFile, caPath};
}

}  // namespace net
