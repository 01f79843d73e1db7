// The HTTP client service: signed JSON requests over libcurl, one transfer per request on the pool, results on
// the UI thread after the platform's reply envelope.
#include "Service/Http/HttpClientService.h"

#include <curl/curl.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "Module/InvokeResult.h"
#include "Module/ModuleManager.h"
#include "Module/PostCbToken.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/HttpContext.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "Util/MD5.h"
#include "Util/RSAEncrypt.h"
#include "Util/SecretMask.h"
#include "Util/StrUtil.h"
#include "Util/SysUtil.h"

namespace {

// Settings of the global store.
constexpr const char* kKeySslVer = "sslVer";
constexpr const char* kKeyEnv = "server.quibra.env";
constexpr const char* kKeySignKey = "server.quibra.signKey";
constexpr const char* kKeySignAppId = "server.quibra.signAppId";
constexpr const char* kKeyCaFile = "http.caFile";
constexpr const char* kKeyLoginCert = "server.quibra.loginCert";

// Log tags and lines.
constexpr const char* kTagPost = "http.post";
constexpr const char* kTagQuibra = "proto.quibra";
#define VK_CURL_INIT_FAIL "post fail on curl init fail. url:%s"
#define VK_PROXY "proxy:%s"
#define VK_REQ_URL "req ===> url:%s"
#define VK_REQ_BODY "req ===> body:%s"
#define VK_PERFORM_FAIL "post fail on perform. code:%d  %s \nurl:%s"
#define VK_HTTP_FAIL "post fail on http. state:%ld \nurl:%s"
#define VK_REQ_RESP "req ===>\nurl:%s\nresp:\n%s"
#define VK_CODE_NULL "http rsp code is null"
#define VK_CALLBACK_ERROR "call back error, url:%s"
constexpr const char* kCurlInitFailText = "curl init fail";

// Wire texts.
constexpr const char* kHeaderAccept = "Accept: application/json";
constexpr const char* kHeaderContentType = "Content-Type: application/json";
constexpr const char* kHeaderCharsets = "Charsets: utf-8";
constexpr const char* kHeaderContentLength = "Content-Length: ";
constexpr const char* kHeaderSign = "headerMap: ";
constexpr const char* kPostMethod = "POST";
constexpr const char* kRedirectProtocols = "http,https";
constexpr const char* kPlainProtocols = "http";
constexpr const char* kCodeForceOffline = "-4";

constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 30;

// Result codes.
constexpr int kOk = 0;
constexpr int kNoTransfer = 1;
constexpr int kNetworkFailure = 3;
constexpr int kBadReply = 6;
constexpr int kContextRefused = 10;

std::once_flag g_curlInit;

int DiscardDebug(CURL*, curl_infotype, char*, size_t, void*) { return 0; }

size_t OnWriteString(char* data, size_t size, size_t count, void* userData) {
    static_cast<std::string*>(userData)->append(data, size * count);
    return size * count;
}

// Adds the extra CA file to the system trust libcurl loaded (OpenSSL backend).
CURLcode AddExtraCa(CURL*, void* sslCtx, void* caFile) {
    const auto* file = static_cast<const std::string*>(caFile);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    if (store == nullptr || X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

struct CurlDeleter {
    void operator()(CURL* curl) const {
        if (curl) curl_easy_cleanup(curl);
    }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const {
        if (list) curl_slist_free_all(list);
    }
};

std::string StyledText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    return Json::writeString(builder, value);
}

}  // namespace

// What the service shares with its running transfers: the module pointers, the live flag and a locked copy of
// the settings the pool threads read. Transfers hold it by shared pointer, so it outlives the service object.
struct HttpClientService::Core {
    mutable std::shared_mutex mutex;
    bool live = false;
    ITrd* trd = nullptr;
    ITimer* timer = nullptr;
    IUserSession* session = nullptr;
    int sslVer = 0;
    std::string env;
    std::string signKey = kDefaultSignKey;
    std::string signAppId = kDefaultSignAppId;
    std::string caFile;

    // Posts to the UI thread while the service is live; false when the task will not run.
    bool PostToUi(std::function<void()> task) const {
        std::shared_lock lock(mutex);
        if (!live || trd == nullptr) return false;
        return trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr);
    }
    bool IsLive() const {
        std::shared_lock lock(mutex);
        return live;
    }
};

namespace {

// One JSON transfer, shared by the calling thread, the pool thread and the UI thread in turn.
struct Transfer {
    std::shared_ptr<HttpClientService::Core> core;
    std::unique_ptr<CURL, CurlDeleter> curl;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    std::string urlText;
    std::string body;
    int bodyKind = 0;
    bool post = false;
    std::shared_ptr<Url> working;
    CancelTokenPtr token;
    std::string reply;
    std::string caFile;  // kept alive for the TLS callback
    HttpContext* context = nullptr;
    ResultCallback completion;
};

// The "headerMap" text: key, nonce and server time stamp, signed with the URL's and the body's pairs.
std::string SignWith(const HttpClientService::Core& core, Url url, const std::string& body) {
    std::string env;
    std::string key;
    std::string appId;
    uint64_t stamp = 0;
    {
        std::shared_lock lock(core.mutex);
        env = core.env;
        key = core.signKey;
        appId = core.signAppId;
        stamp = core.timer ? core.timer->GetServerTimeStamp() : static_cast<uint64_t>(GetLocalTimeMs());
    }
    const std::string timestamp = std::to_string(stamp);
    const std::string nonce = NewGuidString();
    const std::string platformKey = env.empty() ? key : appId;
    if (!body.empty()) {
        std::vector<std::string> pieces;
        SplitString(body, pieces, "&");
        for (const auto& piece : pieces) {
            std::vector<std::string> kv;
            SplitString(piece, kv, "=");
            if (kv.size() == 2) url.AddParam({kv[0], Url::Unescape(kv[1]), false});
        }
    }
    url.SortParams();
    const std::string sign = MD5(platformKey + nonce + timestamp + url.ConcatParams()).ToHexString();
    Json::Value header(Json::objectValue);
    header["timestamp"] = timestamp;
    header["nonce"] = nonce;
    header["appDevicePlatform"] = platformKey;
    header["sign"] = sign;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, header);
}

// The UI-thread end of a transfer: the context vets the reply, then the completion gets it (unless cancelled).
void Deliver(const std::shared_ptr<Transfer>& t, int code) {
    if (!t->core->IsLive()) return;
    if (t->context && !t->context->AdjustResp(code, t->urlText, t->body, t->reply)) code = kContextRefused;
    InvokeResult(t->completion, code, t->reply, t->token);
}

}  // namespace

HttpClientService::HttpClientService() : core_(std::make_shared<Core>()) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
        std::unique_lock lock(core_->mutex);
        core_->trd = Get<ITrd>();
        core_->timer = Get<ITimer>();
        core_->session = Get<IUserSession>();
        core_->live = true;
    }
    if (globalStore_) globalStore_->changeEvent += SettingsChanged{this};
    RefreshSettings();
}

void HttpClientService::UnLoad() {
    if (globalStore_) globalStore_->changeEvent -= SettingsChanged{this};
    globalStore_ = nullptr;
    std::unique_lock lock(core_->mutex);
    core_->live = false;
    core_->trd = nullptr;
    core_->timer = nullptr;
    core_->session = nullptr;
}

void HttpClientService::SettingsChanged::operator()(const std::string& key, const std::string&,
                                                    const std::string&) const {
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
    SetRSAEncryptCert(globalStore_->Find(kKeyLoginCert, ""));
    std::unique_lock lock(core_->mutex);
    core_->sslVer = sslVer;
    core_->env = std::move(env);
    core_->signKey = std::move(signKey);
    core_->signAppId = std::move(signAppId);
    core_->caFile = std::move(caFile);
}

std::string HttpClientService::Sign(Url url, std::string body) { return SignWith(*core_, std::move(url), body); }

std::string HttpClientService::BuildBody(const std::vector<UrlParam>& params) {
    std::string body;
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) body.push_back('&');
        body += params[i].key;
        body.push_back('=');
        body += Url::Escape(params[i].value);
    }
    return body;
}

CancelTokenPtr HttpClientService::JsonApi(const Url& url, const std::string& body, JsonCallback done,
                                          HttpContext* context, int timeoutSec) {
    MsgCallback wrapped;
    if (done) wrapped = [done = std::move(done)](int code, std::string, Json::Value& value) { done(code, value); };
    return JsonApiEx(url, body, std::move(wrapped), context, false, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApi(const Url& url, const std::vector<UrlParam>& params, JsonCallback done,
                                          HttpContext* context, int timeoutSec) {
    return JsonApi(url, BuildBody(params), std::move(done), context, timeoutSec);
}

CancelTokenPtr HttpClientService::JsonApiPost(const Url& url, const std::string& body, JsonCallback done,
                                              HttpContext* context, int timeoutSec, int bodyKind) {
    MsgCallback wrapped;
    if (done) wrapped = [done = std::move(done)](int code, std::string, Json::Value& value) { done(code, value); };
    return JsonApiEx(url, body, std::move(wrapped), context, true, timeoutSec, bodyKind);
}

CancelTokenPtr HttpClientService::JsonApiPost(const Url& url, const std::vector<UrlParam>& params, JsonCallback done,
                                              HttpContext* context, int timeoutSec) {
    return JsonApiPost(url, BuildBody(params), std::move(done), context, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApiEx(const Url& url, const std::string& body, MsgCallback done,
                                            HttpContext* context, int timeoutSec) {
    return JsonApiEx(url, body, std::move(done), context, true, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApiEx(const Url& url, const std::vector<UrlParam>& params, MsgCallback done,
                                            HttpContext* context, int timeoutSec) {
    return JsonApiEx(url, BuildBody(params), std::move(done), context, timeoutSec);
}

CancelTokenPtr HttpClientService::JsonApiEx(const Url& url, const std::string& body, MsgCallback done,
                                            HttpContext* context, bool post, int timeoutSec, int bodyKind) {
    auto working = std::make_shared<Url>();
    std::weak_ptr<Core> weakCore = core_;
    // The reply parser: the platform's envelope ("code", "message") under a context, plain JSON without one.
    auto parser = [done = std::move(done), working, context, weakCore](int code, std::string reply) {
        const std::string networkError = kNetworkErrorText;
        Json::Value null;
        if (code != kOk) {
            if (done) done(code, networkError, null);
            return;
        }
        Json::Value value;
        Json::CharReaderBuilder builder;
        builder["collectComments"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (!reader->parse(reply.data(), reply.data() + reply.size(), &value, &errors)) {
            if (done) done(kBadReply, networkError, null);
            return;
        }
        const std::string urlText = MaskSecrets(working->ToString());
        VKLOG_INFO(kTagQuibra, VK_REQ_RESP, urlText.c_str(), MaskSecrets(StyledText(value)).c_str());
        if (!done) return;
        if (context == nullptr) {
            done(kOk, std::string(), value);
            return;
        }
        std::string codeText;
        std::string message;
        bool readable = true;
        try {
            const Json::Value& codeValue = value["code"];
            if (codeValue.isNull()) {
                VKLOG_ERROR("", VK_CODE_NULL);
                readable = false;
            } else {
                codeText = codeValue.isString() ? codeValue.asString() : std::to_string(codeValue.asInt64());
                const Json::Value& messageValue = value["message"];
                message = messageValue.isNull() ? networkError : messageValue.asString();
            }
        } catch (const std::exception&) {
            readable = false;
        }
        if (!readable) {
            if (!codeText.empty() || !message.empty()) VKLOG_ERROR("", VK_CALLBACK_ERROR, urlText.c_str());
            done(kBadReply, message, null);
            return;
        }
        const int result = codeText == "0" ? kOk : TextToInt(codeText);
        try {
            done(result, message, value);
        } catch (...) {
            // A completion that throws has had its one call; it is not called again.
            VKLOG_ERROR("", VK_CALLBACK_ERROR, urlText.c_str());
        }
        if (codeText == kCodeForceOffline) {
            auto core = weakCore.lock();
            IUserSession* session = nullptr;
            if (core) {
                std::shared_lock lock(core->mutex);
                session = core->live ? core->session : nullptr;
            }
            if (session) session->OnForceOffline();
        }
    };
    return HttpRequest(url, working, body, std::move(parser), context, post, timeoutSec, bodyKind);
}

void HttpClientService::ModifySSLVer(CURL* curl) {
    int sslVer;
    std::string caFile;
    {
        std::shared_lock lock(core_->mutex);
        sslVer = core_->sslVer;
        caFile = core_->caFile;
    }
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
    if (sslVer < 1 || sslVer > 7) return;
    if (curl_easy_setopt(curl, CURLOPT_SSLVERSION, kVersions[sslVer]) != CURLE_OK) {
        // libcurl refuses the protocols OpenSSL no longer speaks (SSLv2, SSLv3): no TLS transfer can honour the
        // setting, so HTTPS is left out rather than silently using another version.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kPlainProtocols);
    }
}

CancelTokenPtr HttpClientService::HttpRequest(const Url& url, std::shared_ptr<Url> working, const std::string& body,
                                              std::function<void(int, std::string)> completion, HttpContext* context,
                                              bool post, int timeoutSec, int bodyKind) {
    auto t = std::make_shared<Transfer>();
    t->core = core_;
    t->curl.reset(curl_easy_init());
    if (!t->curl || !core_->IsLive()) {
        VKLOG_ERROR(kTagPost, VK_CURL_INIT_FAIL, MaskSecrets(url.ToString()).c_str());
        if (completion) completion(kNoTransfer, kCurlInitFailText);
        return nullptr;
    }
    CURL* curl = t->curl.get();
    *working = url;
    t->working = working;
    t->completion = completion;
    t->token = std::make_shared<PostCbToken>(completion);
    t->context = context;
    t->post = post;
    t->bodyKind = bodyKind;
    t->body = body;
    {
        std::shared_lock lock(core_->mutex);
        t->caFile = core_->caFile;
    }

    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiscardDebug);
    if (post && bodyKind == kBodyForm) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else if (post) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, kPostMethod);
    }
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWriteString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t->reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSec));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (context) {
        const std::string proxy = context->GetProxy();
        if (!proxy.empty()) {
            VKLOG_INFO("", VK_PROXY, MaskProxy(proxy).c_str());
            curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        }
    }
    // Certificates are verified (libcurl's default), against the system's trust plus the configured CA file.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t->caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &t->caFile);
    }
    ModifySSLVer(curl);

    if (context) context->AdjustReq(curl, working.get(), &t->body);
    t->urlText = working->ToString();

    // The working URL as the context completed it, copied for signing on the pool thread.
    auto signUrl = std::make_shared<Url>(*working);
    auto task = [t, signUrl]() {
        CURL* curl = t->curl.get();
        VKLOG_INFO(kTagQuibra, VK_REQ_URL, MaskSecrets(t->urlText).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        curl_slist* headers = nullptr;
        if (!t->body.empty()) {
            if (t->bodyKind == kBodyJson) {
                headers = curl_slist_append(headers, kHeaderAccept);
                headers = curl_slist_append(headers, kHeaderContentType);
                headers = curl_slist_append(headers, kHeaderCharsets);
                VKLOG_INFO(kTagQuibra, VK_REQ_BODY, MaskSecrets(t->body).c_str());
            }
            // A GET sends no body, so it announces none.
            if (t->post) {
                headers = curl_slist_append(headers, (kHeaderContentLength + std::to_string(t->body.size())).c_str());
            }
        }
        headers = curl_slist_append(headers, (kHeaderSign + SignWith(*t->core, *signUrl, t->body)).c_str());
        t->headers.reset(headers);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (t->post && (t->bodyKind == kBodyForm || !t->body.empty())) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t->body.c_str());
        }
        int code = kOk;
        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagPost, VK_PERFORM_FAIL, static_cast<int>(rc), curl_easy_strerror(rc),
                        MaskSecrets(t->urlText).c_str());
            code = kNetworkFailure;
        } else {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status < 200 || status > 299) {
                VKLOG_ERROR(kTagPost, VK_HTTP_FAIL, status, MaskSecrets(t->urlText).c_str());
                code = kNetworkFailure;
            }
        }
        t->curl.reset();
        t->headers.reset();
        auto core = t->core;
        core->PostToUi([t, code]() { Deliver(t, code); });
    };
    ITrd* trd = nullptr;
    {
        std::shared_lock lock(core_->mutex);
        trd = core_->trd;
    }
    CancelTokenPtr token = t->token;
    if (trd == nullptr || !trd->Post(
                              ITrd::kPoolThread, [task](void*) { task(); }, nullptr)) {
        // The pool refused the transfer: it fails like a transfer that never started.
        core_->PostToUi([t]() { Deliver(t, kNoTransfer); });
    }
    return token;
}
