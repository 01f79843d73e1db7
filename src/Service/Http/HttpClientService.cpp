// The HTTP client service: its settings, its life with the module manager and the signature. The requests live in
// HttpJsonRequests.cpp, HttpFileTransfers.cpp and HttpRecordRequests.cpp, handles in HttpHandle.cpp; every transfer
// is set up through net::TransferSetup (HttpClientServiceCore.h).
#include "Service/Http/HttpClientService.h"

#include <curl/curl.h>

#include <mutex>
#include <shared_mutex>

#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/HttpClientServiceCore.h"
#include "Service/Http/HttpHandle.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/RSAEncrypt.h"
#include "net/CaFileSettings.h"
#include "net/HandleCache.h"

namespace {

// Settings of the global store.
constexpr const char* kKeySslVer = "sslVer";
constexpr const char* kKeyEnv = "server.quibra.env";
constexpr const char* kKeySignKey = "server.quibra.signKey";
constexpr const char* kKeySignAppId = "server.quibra.signAppId";
constexpr const char* kKeyCaFile = net::kClientCaFileKey;
constexpr const char* kKeyLoginCert = "server.quibra.loginCert";

// Process-wide, because libcurl's global set-up belongs to the process and not to one service
// object; it has to run before the first easy handle is made.
std::once_flag g_curlInit;

}  // namespace

HttpClientService::HttpClientService() : core_(std::make_shared<Core>()) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Running transfers may still hold the Core, so its pointers are cleared here rather than left to
// die with the service.
HttpClientService::~HttpClientService() {
    std::unique_lock lock(core_->mutex);
    core_->live = false;
    core_->trd = nullptr;
    core_->timer = nullptr;
    core_->session = nullptr;
}

void HttpClientService::Load() {
    IConfig* config = Get<IConfig>();
    globalStore_ = config ? config->GlobalStore() : nullptr;
    {
        // The block ends the lock before RefreshSettings, which takes the same mutex; a
        // shared_mutex cannot be locked twice by one thread.
        std::unique_lock lock(core_->mutex);
        core_->trd = Get<ITrd>();
        core_->timer = Get<ITimer>();
        core_->session = Get<IUserSession>();
        core_->live = true;
    }
    if (globalStore_) globalStore_->changeEvent += SettingsChanged{this};
    // Runs after subscribing, so a change made after this first read still arrives through the
    // event.
    RefreshSettings();
}

void HttpClientService::UnLoad() {
    if (globalStore_) globalStore_->changeEvent -= SettingsChanged{this};
    globalStore_ = nullptr;
    net::HandleCache::CloseKept();
    std::unique_lock lock(core_->mutex);
    // From here the Core's post methods answer false, and completions already queued on the UI
    // thread find IsLive false and drop their result. Taking the lock exclusively first waits out
    // a Post that is still using trd.
    core_->live = false;
    core_->trd = nullptr;
    core_->timer = nullptr;
    core_->session = nullptr;
}

void HttpClientService::SettingsChanged::operator()(const std::string& key, const std::string&,
                                                    const std::string&) const {
    // These are the keys RefreshSettings reads; a setting added there needs its key here too, or
    // changes to it wait for the next refresh.
    if (key == kKeySslVer || key == kKeyEnv || key == kKeySignKey || key == kKeySignAppId || key == kKeyCaFile ||
        key == kKeyLoginCert) {
        service->RefreshSettings();
    }
}

void HttpClientService::RefreshSettings() {
    if (globalStore_ == nullptr) return;
    const int sslVer = globalStore_->GetInt(kKeySslVer, 0);
    std::string env = globalStore_->Get(kKeyEnv).AsString();
    std::string signKey = globalStore_->Find(kKeySignKey, kDefaultSignKey);
    std::string signAppId = globalStore_->Find(kKeySignAppId, kDefaultSignAppId);
    std::string caFile = globalStore_->Find(kKeyCaFile, "");
    // The login certificate goes to the RSA helper and not into the Core, so it is handled before
    // the lock is taken.
    SetRSAEncryptCert(globalStore_->Find(kKeyLoginCert, ""));
    // All values are read from the store first and then swapped in under one lock, so Sign cannot
    // pair a new key with an old app id.
    std::unique_lock lock(core_->mutex);
    core_->sslVer = sslVer;
    core_->env = std::move(env);
    core_->signKey = std::move(signKey);
    core_->signAppId = std::move(signAppId);
    core_->caFile = std::move(caFile);
}

std::string HttpClientService::Sign(base::Url url, std::string body) { return core_->Sign(url, body); }

std::string HttpClientService::BuildBody(const std::vector<base::UrlParam>& params) {
    std::string body;
    for (size_t i = 0; i < params.size(); ++i) {
        // The separator goes before every pair but the first: a=x&y and b=2 become "a=x%26y&b=2",
        // and an empty list gives an empty body. Keys are written as they are.
        if (i > 0) body.push_back('&');
        body += params[i].key;
        body.push_back('=');
        body += base::Url::Escape(params[i].value);
    }
    return body;
}

void HttpClientService::ModifySSLVer(CURL* curl) { core_->ApplySslVersion(curl); }

std::shared_ptr<IHttpHandle> HttpClientService::NewHandle() {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return nullptr;
    auto handle = std::make_shared<HttpHandle>(core_, curl);
    handle->Prepare();
    return handle;
}
