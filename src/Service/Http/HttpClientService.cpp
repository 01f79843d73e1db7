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
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "Module/CmdCbToken.h"
#include "Module/InvokeResult.h"
#include "Module/ModuleManager.h"
#include "Module/PostCbToken.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/HttpContext.h"
#include "Service/Http/HttpReq.h"
#include "Service/Http/IHttpHandle.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/MD5.h"
#include "Util/RSAEncrypt.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "Util/SysUtil.h"
#include "base/TextConv.h"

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
constexpr const char* kOpenFileFailText = "open file fail";

// Downloads, uploads, handles and records.
constexpr const char* kTagDownload = "http.download";
constexpr const char* kTagUpload = "http.upload";
constexpr const char* kTagMultiPost = "http.uploadmultipost";
constexpr const char* kTagCustom = "http.custom";
constexpr const char* kTagProtoCustom = "proto.custom";
constexpr const char* kTagReq = "http.req";
#define VK_DOWNLOAD_START "url: %s, local: %s"
#define VK_DOWNLOAD_INIT_FAIL "download fail on curl init fail. url:%s"
#define VK_DOWNLOAD_OPEN_FAIL "download fail on open file fail. cause:%d OsError:%d url:%s"
#define VK_DOWNLOAD_PERFORM_FAIL "download fail on perform. code:%d  %s \nurl:%s"
#define VK_DOWNLOAD_HTTP_FAIL "download fail on http. state:%ld \nurl:%s"
#define VK_DOWNLOAD_WRITE_FAIL "OnDownloadGetData CFileException: CFileException:%d OsError:%d"
#define VK_UPLOAD_INIT_FAIL "upload fail on curl init fail. url:%s"
#define VK_UPLOAD_PERFORM_FAIL "upload fail on perform. code:%d  %s \nurl:%s"
#define VK_UPLOAD_HTTP_FAIL "upload fail on http. state:%ld \nurl:%s"
#define VK_UPLOAD_RESP "url: %s, local: %s \nresp: %s"
#define VK_CUSTOM_PERFORM_FAIL "req fail on perform. code:%d  %s \nurl:%s"
#define VK_CUSTOM_RESP "req ===>\nurl:%s\nresp <===\n%s"
#define VK_REQ_INIT_FAIL "req fail on curl init fail. url:%s"
#define VK_REQ_PERFORM_FAIL "req fail on perform. code:%d  %s \nurl:%s"
#define VK_REQ_HTTP_FAIL "req fail on http. state:%ld \nurl:%s"
#define VK_REQ_LOG_BODY "req ===>\nurl:%s\nbody:%s\nresp <===\n%s"
#define VK_REQ_PROGRESS "down: %lld/%lld %f up: %lld/%lld %f"
constexpr const char* kHeaderNoExpect = "Expect:";
constexpr const char* kPartialSuffix = ".part-";
constexpr const char* kPartFileContent = "fileContent";
constexpr const char* kPartOp = "op";
constexpr const char* kPartInsertOnly = "insertOnly";
constexpr const char* kPartImage = "image";
constexpr long kMultiWaitMs = 1000;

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
constexpr int kHttpStatusFailure = 4;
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
struct MultiDeleter {
    void operator()(CURLM* multi) const {
        if (multi) curl_multi_cleanup(multi);
    }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const {
        if (mime) curl_mime_free(mime);
    }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const {
        if (list) curl_slist_free_all(list);
    }
};

// Certificates are verified (libcurl's default), against the system's trust plus the configured CA file, which
// must outlive the transfer.
void SetVerification(CURL* curl, const std::string* caFile) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile->empty()) return;
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, caFile);
}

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
    // Queues a transfer on the pool while the service is live; false when it will not run.
    bool PostToPool(std::function<void()> task) const {
        std::shared_lock lock(mutex);
        if (!live || trd == nullptr) return false;
        return trd->Post(
            ITrd::kPoolThread, [task = std::move(task)](void*) { task(); }, nullptr);
    }
    // Runs the task on the UI thread and waits for it; false when the service is not live or the UI thread no
    // longer takes messages (the lock is not held while waiting, so unloading never waits for a transfer).
    bool SendToUi(const std::function<void()>& task) const {
        ITrd* t = nullptr;
        {
            std::shared_lock lock(mutex);
            if (!live) return false;
            t = trd;
        }
        return t != nullptr && t->Send(
                                   ITrd::kUiThread, [&task](void*) { task(); }, nullptr);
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
    std::shared_ptr<base::Url> working;
    CancelTokenPtr token;
    std::string reply;
    std::string caFile;  // kept alive for the TLS callback
    HttpContext* context = nullptr;
    ResultCallback completion;
};

// The "headerMap" text: key, nonce and server time stamp, signed with the URL's and the body's pairs.
std::string SignWith(const HttpClientService::Core& core, base::Url url, const std::string& body) {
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
        base::SplitString(body, pieces, "&");
        for (const auto& piece : pieces) {
            std::vector<std::string> kv;
            base::SplitString(piece, kv, "=");
            if (kv.size() == 2) url.AddParam({kv[0], base::Url::Unescape(kv[1]), false});
        }
    }
    url.SortParams();
    const std::string sign = base::MD5(platformKey + nonce + timestamp + url.ConcatParams()).ToHexString();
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

std::string HttpClientService::CaFile() const {
    std::shared_lock lock(core_->mutex);
    return core_->caFile;
}

std::string HttpClientService::Sign(base::Url url, std::string body) { return SignWith(*core_, std::move(url), body); }

std::string HttpClientService::BuildBody(const std::vector<base::UrlParam>& params) {
    std::string body;
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) body.push_back('&');
        body += params[i].key;
        body.push_back('=');
        body += base::Url::Escape(params[i].value);
    }
    return body;
}

CancelTokenPtr HttpClientService::JsonApi(const base::Url& url, const std::string& body, JsonCallback done,
                                          HttpContext* context, int timeoutSec) {
    MsgCallback wrapped;
    if (done) wrapped = [done = std::move(done)](int code, std::string, Json::Value& value) { done(code, value); };
    return JsonApiEx(url, body, std::move(wrapped), context, false, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApi(const base::Url& url, const std::vector<base::UrlParam>& params, JsonCallback done,
                                          HttpContext* context, int timeoutSec) {
    return JsonApi(url, BuildBody(params), std::move(done), context, timeoutSec);
}

CancelTokenPtr HttpClientService::JsonApiPost(const base::Url& url, const std::string& body, JsonCallback done,
                                              HttpContext* context, int timeoutSec, int bodyKind) {
    MsgCallback wrapped;
    if (done) wrapped = [done = std::move(done)](int code, std::string, Json::Value& value) { done(code, value); };
    return JsonApiEx(url, body, std::move(wrapped), context, true, timeoutSec, bodyKind);
}

CancelTokenPtr HttpClientService::JsonApiPost(const base::Url& url, const std::vector<base::UrlParam>& params, JsonCallback done,
                                              HttpContext* context, int timeoutSec) {
    return JsonApiPost(url, BuildBody(params), std::move(done), context, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApiEx(const base::Url& url, const std::string& body, MsgCallback done,
                                            HttpContext* context, int timeoutSec) {
    return JsonApiEx(url, body, std::move(done), context, true, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApiEx(const base::Url& url, const std::vector<base::UrlParam>& params, MsgCallback done,
                                            HttpContext* context, int timeoutSec) {
    return JsonApiEx(url, BuildBody(params), std::move(done), context, timeoutSec);
}

CancelTokenPtr HttpClientService::JsonApiEx(const base::Url& url, const std::string& body, MsgCallback done,
                                            HttpContext* context, bool post, int timeoutSec, int bodyKind) {
    auto working = std::make_shared<base::Url>();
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
        const std::string urlText = base::MaskSecrets(working->ToString());
        VKLOG_INFO(kTagQuibra, VK_REQ_RESP, urlText.c_str(), base::MaskSecrets(StyledText(value)).c_str());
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
        const int result = codeText == "0" ? kOk : base::TextToInt(codeText);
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

CancelTokenPtr HttpClientService::HttpRequest(const base::Url& url, std::shared_ptr<base::Url> working, const std::string& body,
                                              std::function<void(int, std::string)> completion, HttpContext* context,
                                              bool post, int timeoutSec, int bodyKind) {
    auto t = std::make_shared<Transfer>();
    t->core = core_;
    t->curl.reset(curl_easy_init());
    if (!t->curl || !core_->IsLive()) {
        VKLOG_ERROR(kTagPost, VK_CURL_INIT_FAIL, base::MaskSecrets(url.ToString()).c_str());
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
            VKLOG_INFO("", VK_PROXY, base::MaskProxy(proxy).c_str());
            curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        }
    }
    SetVerification(curl, &t->caFile);
    ModifySSLVer(curl);

    if (context) context->AdjustReq(curl, working.get(), &t->body);
    t->urlText = working->ToString();

    // The working URL as the context completed it, copied for signing on the pool thread.
    auto signUrl = std::make_shared<base::Url>(*working);
    auto task = [t, signUrl]() {
        CURL* curl = t->curl.get();
        VKLOG_INFO(kTagQuibra, VK_REQ_URL, base::MaskSecrets(t->urlText).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        curl_slist* headers = nullptr;
        if (!t->body.empty()) {
            if (t->bodyKind == kBodyJson) {
                headers = curl_slist_append(headers, kHeaderAccept);
                headers = curl_slist_append(headers, kHeaderContentType);
                headers = curl_slist_append(headers, kHeaderCharsets);
                VKLOG_INFO(kTagQuibra, VK_REQ_BODY, base::MaskSecrets(t->body).c_str());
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
                        base::MaskSecrets(t->urlText).c_str());
            code = kNetworkFailure;
        } else {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status < 200 || status > 299) {
                VKLOG_ERROR(kTagPost, VK_HTTP_FAIL, status, base::MaskSecrets(t->urlText).c_str());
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

// ---------------------------------------------------------------------------------------------------------------
// Downloads, uploads and handles.

namespace {

// The file-exception cause number the download log lines report, mapped from errno (1 when none fits).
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

// One download or upload: shared by the calling thread, the pool thread and the UI thread in turn. The progress
// function gets its address as its context argument.
struct FileTransfer : std::enable_shared_from_this<FileTransfer> {
    std::shared_ptr<HttpClientService::Core> core;
    std::unique_ptr<CURL, CurlDeleter> curl;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    std::unique_ptr<std::FILE, HttpReq::FileCloser> file;
    std::string caFile;  // kept alive for the TLS callback
    std::string urlText;
    std::string localPath;  // the caller's path
    std::string writePath;  // the file written (a temporary file beside localPath, or localPath)
    std::string reply;
    std::string fieldName;
    int timeoutSec = -1;
    std::shared_ptr<CmdCbToken> token;
    IHttpClient::ProgressFunc progress;
    std::atomic<bool> abort{false};
};

// A record reference held by a task: the record lives until every task that names it has run or been dropped.
class ReqRef {
public:
    explicit ReqRef(HttpReq* req) : req_(req) { req_->AddRef(); }
    ReqRef(const ReqRef& other) : req_(other.req_) { req_->AddRef(); }
    ReqRef& operator=(const ReqRef&) = delete;
    ~ReqRef() { req_->Release(); }
    HttpReq* get() const { return req_; }

private:
    HttpReq* req_;
};

size_t OnDownloadGetData(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<FileTransfer*>(userData);
    if (!t->file) return 0;
    const size_t bytes = size * count;
    if (bytes == 0) return 0;
    if (std::fwrite(data, 1, bytes, t->file.get()) != bytes) {
        const int error = errno;
        VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_WRITE_FAIL, FileCause(error), error);
        return 0;
    }
    return bytes;
}

int OnDownloadProgress(void* userData, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<FileTransfer*>(userData);
    if (!t->core->IsLive()) return 1;
    curl_off_t speed = 0;
    curl_easy_getinfo(t->curl.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed);
    if (total != 0) {
        // The transfer waits for the progress function, so its answer applies to the very next step. A UI thread
        // that no longer takes messages refuses the call, which ends the transfer.
        const bool ran = t->core->SendToUi([t, now, total, speed] {
            if (!t->core->IsLive()) {
                t->abort = true;
                return;
            }
            t->abort = !t->progress(now, total, static_cast<long>(speed), t);
        });
        if (!ran) t->abort = true;
    }
    return t->abort ? 1 : 0;
}

int OnUploadProgress(void* userData, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now) {
    auto* t = static_cast<FileTransfer*>(userData);
    if (!t->core->IsLive()) return 1;
    curl_off_t speed = 0;
    curl_easy_getinfo(t->curl.get(), CURLINFO_SPEED_UPLOAD_T, &speed);
    if (total != 0) {
        // Posted: the answer takes effect at a later progress call. The task holds the transfer.
        t->core->PostToUi([t = t->shared_from_this(), now, total, speed] {
            if (!t->core->IsLive()) {
                t->abort = true;
                return;
            }
            t->abort = !t->progress(now, total, static_cast<long>(speed), t.get());
        });
    }
    return t->abort ? 1 : 0;
}

// The record's reply: text appended (mode 0) or written to its file (mode 1).
size_t OnReqGetData(char* data, size_t size, size_t count, void* userData) {
    auto* req = static_cast<HttpReq*>(userData);
    const size_t bytes = size * count;
    if (req->mode == HttpReq::kModeText) {
        req->reply.append(data, bytes);
    } else if (req->mode == HttpReq::kModeFile) {
        if (!req->file || std::fwrite(data, 1, bytes, req->file.get()) != bytes) return 0;
    }
    return bytes;
}

// A transfer's HTTP status outside 200 to 299 (0 when none was received).
bool StatusFailed(CURL* curl, long* status) {
    *status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    return *status < 200 || *status > 299;
}

std::string BaseName(const std::string& path) {
    std::string folder;
    std::string name;
    FileUtil::SplitPath(path, folder, name);
    return name;
}

// One handle: the options it was made with, and whatever its owner added, for one request.
class HttpHandle : public IHttpHandle, public std::enable_shared_from_this<HttpHandle> {
public:
    HttpHandle(std::shared_ptr<HttpClientService::Core> core, CURL* curl, std::string caFile)
        : core_(std::move(core)), curl_(curl), caFile_(std::move(caFile)) {}

    CURL* GetCurl() override { return used_ ? nullptr : curl_.get(); }

    void Req(base::Url url, ReplyCallback done) override {
        if (used_ || !curl_) {
            if (done) done(kNoTransfer, std::string());
            return;
        }
        used_ = true;
        auto self = shared_from_this();
        ReplyCallback failed = done;
        auto task = [self, url = std::move(url), done = std::move(done)]() mutable { self->Run(url, std::move(done)); };
        if (!core_->PostToPool(std::move(task))) {
            // Refused by the pool: the transfer fails without starting.
            core_->PostToUi([self, done = std::move(failed)] {
                if (self->core_->IsLive() && done) done(kNetworkFailure, std::string());
            });
        }
    }

    // Sets the options every handle starts with.
    void Prepare() {
        CURL* curl = curl_.get();
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiscardDebug);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWriteString);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply_);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        SetVerification(curl, &caFile_);
    }

private:
    void Run(const base::Url& url, ReplyCallback done) {
        CURL* curl = curl_.get();
        const std::string urlText = url.ToString();
        curl_easy_setopt(curl, CURLOPT_URL, urlText.c_str());
        headers_.reset(curl_slist_append(nullptr, (kHeaderSign + SignWith(*core_, url, std::string())).c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get());
        int code = kOk;
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagCustom, VK_CUSTOM_PERFORM_FAIL, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(urlText).c_str());
            code = kNetworkFailure;
        } else if (StatusFailed(curl, &status)) {
            VKLOG_ERROR(kTagPost, VK_HTTP_FAIL, status, base::MaskSecrets(urlText).c_str());
            code = kNetworkFailure;
        }
        curl_.reset();
        headers_.reset();
        auto self = shared_from_this();
        core_->PostToUi([self, code, urlText, done = std::move(done)] {
            if (!self->core_->IsLive()) return;
            VKLOG_INFO(kTagProtoCustom, VK_CUSTOM_RESP, base::MaskSecrets(urlText).c_str(),
                       base::MaskSecrets(self->reply_).c_str());
            if (done) done(code, self->reply_);
        });
    }

    std::shared_ptr<HttpClientService::Core> core_;
    std::unique_ptr<CURL, CurlDeleter> curl_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    std::string caFile_;
    std::string reply_;
    bool used_ = false;
};

}  // namespace

CancelTokenPtr HttpClientService::Download(const base::Url& url, const std::string& text, const std::string& localPath,
                                           ResultCallback done) {
    return Download(url, text, localPath, std::move(done), ProgressFunc(), -1);
}

CancelTokenPtr HttpClientService::Download(const base::Url& url, const std::string&, const std::string& localPath,
                                           ResultCallback done, ProgressFunc progress, int timeoutSec) {
    auto t = std::make_shared<FileTransfer>();
    t->core = core_;
    t->urlText = url.ToString();
    t->localPath = localPath;
    t->timeoutSec = timeoutSec;
    t->progress = std::move(progress);
    const std::string shownUrl = base::MaskSecrets(t->urlText);
    VKLOG_INFO(kTagDownload, VK_DOWNLOAD_START, shownUrl.c_str(), localPath.c_str());
    t->curl.reset(curl_easy_init());
    if (!t->curl || !core_->IsLive()) {
        VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_INIT_FAIL, shownUrl.c_str());
        if (done) done(kNoTransfer, kCurlInitFailText);
        return nullptr;
    }
    std::string folder;
    std::string name;
    FileUtil::SplitPath(localPath, folder, name);
    FileUtil::MakesureDirExist(folder);
    // Without a time limit the file appears only complete: written beside the target, renamed over it on success.
    t->writePath = timeoutSec == -1 ? localPath + kPartialSuffix + NewGuidString() : localPath;
    t->file.reset(std::fopen(t->writePath.c_str(), "wb+"));
    if (!t->file) {
        const int error = errno;
        VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_OPEN_FAIL, FileCause(error), error, shownUrl.c_str());
        if (done) done(kNoTransfer, kOpenFileFailText);
        return nullptr;
    }
    // Unbuffered, so a failing write is seen by the write callback that made it.
    std::setvbuf(t->file.get(), nullptr, _IONBF, 0);
    t->token = std::make_shared<CmdCbToken>();
    t->caFile = CaFile();

    CURL* curl = t->curl.get();
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiscardDebug);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnDownloadGetData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.get());
    if (t->progress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnDownloadProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t.get());
    }
    if (timeoutSec >= 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSec));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    SetVerification(curl, &t->caFile);
    ModifySSLVer(curl);

    auto signUrl = std::make_shared<base::Url>(url);
    auto task = [t, signUrl, done]() {
        CURL* curl = t->curl.get();
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        t->headers.reset(curl_slist_append(nullptr, (kHeaderSign + SignWith(*t->core, *signUrl, "")).c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers.get());
        int code = kOk;
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_PERFORM_FAIL, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        } else if (StatusFailed(curl, &status)) {
            VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_HTTP_FAIL, status, base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        }
        if (t->file && std::fclose(t->file.release()) != 0 && code == kOk) {
            const int error = errno;
            VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_WRITE_FAIL, FileCause(error), error);
            code = kNoTransfer;
        }
        if (t->writePath != t->localPath) {
            if (code == kOk && std::rename(t->writePath.c_str(), t->localPath.c_str()) != 0) {
                const int error = errno;
                VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_OPEN_FAIL, FileCause(error), error,
                            base::MaskSecrets(t->urlText).c_str());
                code = kNoTransfer;
            }
            if (code != kOk) FileUtil::DeleteFile(t->writePath);
        }
        t->curl.reset();
        t->headers.reset();
        t->core->PostToUi([t, code, done] {
            if (!t->core->IsLive() || t->token->IsCancelled()) return;
            if (done) done(code, std::string());
        });
    };
    CancelTokenPtr token = t->token;
    if (!core_->PostToPool(std::move(task))) {
        t->file.reset();
        if (t->writePath != t->localPath) FileUtil::DeleteFile(t->writePath);
        core_->PostToUi([t, done] {
            if (!t->core->IsLive() || t->token->IsCancelled()) return;
            if (done) done(kNoTransfer, std::string());
        });
    }
    return token;
}

CancelTokenPtr HttpClientService::UploadFile(const base::Url& url, const std::string& localPath, ReplyCallback done,
                                             ProgressFunc progress, HttpContext* context,
                                             const std::string& fieldName) {
    auto t = std::make_shared<FileTransfer>();
    t->core = core_;
    t->localPath = localPath;
    t->fieldName = fieldName;
    t->progress = std::move(progress);
    t->curl.reset(curl_easy_init());
    if (!t->curl || !core_->IsLive()) {
        VKLOG_ERROR(kTagUpload, VK_UPLOAD_INIT_FAIL, base::MaskSecrets(url.ToString()).c_str());
        if (done) done(kNoTransfer, kCurlInitFailText);
        return nullptr;
    }
    t->token = std::make_shared<CmdCbToken>();
    t->caFile = CaFile();
    t->headers.reset(curl_slist_append(nullptr, kHeaderNoExpect));

    CURL* curl = t->curl.get();
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiscardDebug);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWriteString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t->reply);
    if (t->progress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnUploadProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t.get());
    }
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    SetVerification(curl, &t->caFile);
    ModifySSLVer(curl);

    auto working = std::make_shared<base::Url>(url);
    std::string emptyBody;
    if (context) context->AdjustReq(curl, working.get(), &emptyBody);
    t->urlText = working->ToString();

    auto callerUrl = std::make_shared<base::Url>(url);
    auto task = [t, working, callerUrl, done]() {
        CURL* curl = t->curl.get();
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        t->headers.reset(
            curl_slist_append(t->headers.release(), (kHeaderSign + SignWith(*t->core, *working, "")).c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers.get());
        t->mime.reset(curl_mime_init(curl));
        curl_mimepart* part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, t->fieldName.c_str());
        int code = kOk;
        CURLcode rc = curl_mime_filedata(part, t->localPath.c_str());
        if (rc == CURLE_OK) {
            curl_mime_filename(part, base::Utf8ToAnsi(BaseName(t->localPath)).c_str());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, t->mime.get());
            rc = curl_easy_perform(curl);
        }
        long status = 0;
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagUpload, VK_UPLOAD_PERFORM_FAIL, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        } else if (StatusFailed(curl, &status)) {
            VKLOG_ERROR(kTagUpload, VK_UPLOAD_HTTP_FAIL, status, base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        }
        t->curl.reset();
        VKLOG_INFO(kTagUpload, VK_UPLOAD_RESP, base::MaskSecrets(callerUrl->ToString()).c_str(), t->localPath.c_str(),
                   base::MaskSecrets(t->reply).c_str());
        t->core->PostToUi([t, code, done] {
            if (!t->core->IsLive() || t->token->IsCancelled()) return;
            if (done) done(code, t->reply);
        });
    };
    CancelTokenPtr token = t->token;
    if (!core_->PostToPool(std::move(task))) {
        core_->PostToUi([t, done] {
            if (!t->core->IsLive() || t->token->IsCancelled()) return;
            if (done) done(kNoTransfer, std::string());
        });
    }
    return token;
}

CancelTokenPtr HttpClientService::UploadFileMutiPost(const base::Url& url, const std::string& localPath, ReplyCallback done,
                                                     ProgressFunc progress, int timeoutSec) {
    auto t = std::make_shared<FileTransfer>();
    t->core = core_;
    t->localPath = localPath;
    t->urlText = url.ToString();
    t->progress = std::move(progress);
    t->curl.reset(curl_easy_init());
    if (t->curl) t->multi.reset(curl_multi_init());
    if (!t->curl || !t->multi || !core_->IsLive()) {
        VKLOG_ERROR(kTagMultiPost, VK_UPLOAD_INIT_FAIL, base::MaskSecrets(t->urlText).c_str());
        if (done) done(kNoTransfer, kCurlInitFailText);
        return nullptr;
    }
    t->token = std::make_shared<CmdCbToken>();
    t->caFile = CaFile();
    t->headers.reset(curl_slist_append(nullptr, kHeaderNoExpect));
    t->mime.reset(curl_mime_init(t->curl.get()));

    CURL* curl = t->curl.get();
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiscardDebug);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWriteString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t->reply);
    if (t->progress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnUploadProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t.get());
    }
    if (timeoutSec >= 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSec));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    SetVerification(curl, &t->caFile);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, t->mime.get());

    auto signUrl = std::make_shared<base::Url>(url);
    auto task = [t, signUrl, done]() {
        CURL* curl = t->curl.get();
        curl_mimepart* part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, kPartFileContent);
        const CURLcode fileRc = curl_mime_filedata(part, t->localPath.c_str());
        part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, kPartOp);
        curl_mime_data(part, "", 0);
        part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, kPartInsertOnly);
        curl_mime_data(part, "", 0);
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        t->headers.reset(
            curl_slist_append(t->headers.release(), (kHeaderSign + SignWith(*t->core, *signUrl, "")).c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers.get());

        int code = kOk;
        bool multiFailed = false;
        if (fileRc != CURLE_OK) {
            code = kNoTransfer;
        } else {
            curl_multi_add_handle(t->multi.get(), curl);
            int running = 0;
            CURLMcode mc = curl_multi_perform(t->multi.get(), &running);
            while (mc == CURLM_OK && running > 0 && t->core->IsLive()) {
                mc = curl_multi_poll(t->multi.get(), nullptr, 0, kMultiWaitMs, nullptr);
                if (mc != CURLM_OK) break;
                mc = curl_multi_perform(t->multi.get(), &running);
            }
            if (mc != CURLM_OK) {
                code = static_cast<int>(mc);
                multiFailed = true;
            }
            if (!multiFailed) {
                // The transfer's own outcome: a libcurl failure or an HTTP status outside 200 to 299 gives 1.
                CURLcode result = running > 0 ? CURLE_ABORTED_BY_CALLBACK : CURLE_OK;
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(t->multi.get(), &left)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) result = msg->data.result;
                }
                long status = 0;
                if (result != CURLE_OK) {
                    VKLOG_ERROR(kTagMultiPost, VK_UPLOAD_PERFORM_FAIL, static_cast<int>(result),
                                curl_easy_strerror(result), base::MaskSecrets(t->urlText).c_str());
                    code = kNoTransfer;
                } else if (StatusFailed(curl, &status)) {
                    VKLOG_ERROR(kTagMultiPost, VK_UPLOAD_HTTP_FAIL, status, base::MaskSecrets(t->urlText).c_str());
                    code = kNoTransfer;
                }
            }
            curl_multi_remove_handle(t->multi.get(), curl);
        }
        t->multi.reset();
        t->curl.reset();
        t->mime.reset();
        t->headers.reset();
        t->core->PostToUi([t, code, done] {
            if (!t->core->IsLive() || t->token->IsCancelled()) return;
            if (done) done(code, t->reply);
        });
    };
    CancelTokenPtr token = t->token;
    if (!core_->PostToPool(std::move(task))) {
        core_->PostToUi([t, done] {
            if (!t->core->IsLive() || t->token->IsCancelled()) return;
            if (done) done(kNoTransfer, std::string());
        });
    }
    return token;
}

std::shared_ptr<IHttpHandle> HttpClientService::NewHandle() {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return nullptr;
    auto handle = std::make_shared<HttpHandle>(core_, curl, CaFile());
    handle->Prepare();
    return handle;
}

// ---------------------------------------------------------------------------------------------------------------
// Request records.

namespace {

// What a record's transfer callbacks reach: the record and the service's shared state.
struct ReqTransfer {
    HttpReq* req;
    std::shared_ptr<HttpClientService::Core> core;
    std::string caFile;  // kept alive for the TLS callback
};

int OnTransferProgress(void* userData, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
    auto* x = static_cast<ReqTransfer*>(userData);
    HttpReq* req = x->req;
    curl_off_t downSpeed = 0;
    curl_off_t upSpeed = 0;
    curl_easy_getinfo(req->curl, CURLINFO_SPEED_DOWNLOAD_T, &downSpeed);
    curl_easy_getinfo(req->curl, CURLINFO_SPEED_UPLOAD_T, &upSpeed);
    VKLOG_INFO("", VK_REQ_PROGRESS, static_cast<long long>(downNow), static_cast<long long>(downTotal),
               static_cast<double>(downSpeed), static_cast<long long>(upNow), static_cast<long long>(upTotal),
               static_cast<double>(upSpeed));
    ReqRef ref(req);
    x->core->PostToUi([ref, downTotal, downNow, upTotal, upNow, downSpeed, upSpeed] {
        HttpReq* r = ref.get();
        if (r->uploadProgress) r->uploadProgress(upNow, upTotal, static_cast<long>(upSpeed), r);
        if (r->downloadProgress) r->downloadProgress(downNow, downTotal, static_cast<long>(downSpeed), r);
    });
    return 0;
}

}  // namespace

void HttpClientService::Req(HttpReq* req) {
    if (req == nullptr) return;
    CURL* curl = curl_easy_init();
    if (curl == nullptr || !core_->IsLive()) {
        if (curl) curl_easy_cleanup(curl);
        VKLOG_ERROR(kTagReq, VK_REQ_INIT_FAIL, base::MaskSecrets(req->signUrl.ToString()).c_str());
        req->OnResult(kNoTransfer, kCurlInitFailText);
        return;
    }
    req->curl = curl;
    if (req->mode == HttpReq::kModeFile) {
        req->file.reset(std::fopen(req->localPath.c_str(), "wb+"));
        if (!req->file) {
            const int error = errno;
            VKLOG_ERROR(kTagDownload, VK_DOWNLOAD_OPEN_FAIL, FileCause(error), error,
                        base::MaskSecrets(req->requestUrl.ToString()).c_str());
            curl_easy_cleanup(curl);
            req->curl = nullptr;
            req->OnResult(kNoTransfer, kOpenFileFailText);
            return;
        }
    }
    req->service = this;
    ReqRef ref(req);  // the transfer's reference, until the UI thread's task has run

    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    if (req->method == HttpReq::kMethodPost) curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnReqGetData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, req);
    auto x = std::make_shared<ReqTransfer>(ReqTransfer{req, core_, CaFile()});
    if (req->uploadProgress || req->downloadProgress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, x.get());
    }
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req->GetTimeout()));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    SetVerification(curl, &x->caFile);
    ModifySSLVer(curl);
    if (req->adjustReq && req->context) req->context->AdjustReq(req);

    auto core = core_;
    auto signUrl = std::make_shared<base::Url>(req->signUrl);
    auto task = [core, ref, signUrl, x]() {
        HttpReq* req = ref.get();
        CURL* curl = req->curl;
        const std::string urlText = req->requestUrl.ToString();
        curl_easy_setopt(curl, CURLOPT_URL, urlText.c_str());
        std::unique_ptr<curl_slist, SlistDeleter> headers(
            curl_slist_append(nullptr, (kHeaderSign + SignWith(*core, *signUrl, "")).c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        std::unique_ptr<curl_mime, MimeDeleter> mime;
        CURLcode rc = CURLE_OK;
        if (req->kind == HttpReq::kKindFile) {
            mime.reset(curl_mime_init(curl));
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, kPartImage);
            rc = curl_mime_filedata(part, req->localPath.c_str());
            if (rc == CURLE_OK) curl_mime_filename(part, base::Utf8ToAnsi(BaseName(req->localPath)).c_str());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
        } else if (req->method == HttpReq::kMethodPost) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req->body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req->body.c_str());
        }
        if (rc == CURLE_OK) rc = curl_easy_perform(curl);
        int code = kOk;
        long status = 0;
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagReq, VK_REQ_PERFORM_FAIL, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(urlText).c_str());
            code = kNetworkFailure;
        } else if (StatusFailed(curl, &status)) {
            VKLOG_ERROR(kTagReq, VK_REQ_HTTP_FAIL, status, base::MaskSecrets(urlText).c_str());
            code = kHttpStatusFailure;
        }
        curl_easy_cleanup(curl);
        req->curl = nullptr;
        if (req->mode == HttpReq::kModeFile) {
            req->file.reset();
            if (code != kOk) FileUtil::DeleteFile(req->localPath);
        }
        core->PostToUi([core, ref, code, urlText] {
            HttpReq* req = ref.get();
            if (!core->IsLive()) return;
            int result = code;
            if (req->adjustResp && req->context && !req->context->AdjustResp(result, req)) result = kContextRefused;
            if (req->logOn) {
                if (req->mode == HttpReq::kModeText && req->kind == HttpReq::kKindBody) {
                    VKLOG_INFO(kTagQuibra, VK_REQ_LOG_BODY, base::MaskSecrets(urlText).c_str(),
                               base::MaskSecrets(req->body).c_str(), base::MaskSecrets(req->reply).c_str());
                } else if (req->mode == HttpReq::kModeText) {
                    VKLOG_INFO(kTagUpload, VK_UPLOAD_RESP, base::MaskSecrets(urlText).c_str(), req->localPath.c_str(),
                               base::MaskSecrets(req->reply).c_str());
                } else {
                    VKLOG_INFO(kTagDownload, VK_DOWNLOAD_START, base::MaskSecrets(urlText).c_str(), req->shownPath.c_str());
                }
            }
            if (!req->muted) req->OnResult(result, std::string());
        });
    };
    if (!core_->PostToPool(std::move(task))) {
        // Refused by the pool: no transfer; the file opened for it is closed and removed.
        curl_easy_cleanup(curl);
        req->curl = nullptr;
        if (req->mode == HttpReq::kModeFile) {
            req->file.reset();
            FileUtil::DeleteFile(req->localPath);
        }
        if (!req->muted) req->OnResult(kNoTransfer, kCurlInitFailText);
    }
}
