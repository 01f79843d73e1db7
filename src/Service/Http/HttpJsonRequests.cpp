// The HTTP client service's JSON requests: one signed transfer each on the pool, completed and vetted by the
// caller's server context, the reply read after the platform's envelope and handed back on the UI thread.
#include <curl/curl.h>
#include <json/value.h>
#include <json/writer.h>

#include <limits>
#include <memory>
#include <shared_mutex>
#include <sstream>

#include "Module/InvokeResult.h"
#include "Module/PostCbToken.h"
#include "Service/Http/HttpClientServiceCore.h"
#include "Service/Http/HttpContext.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/JsonRead.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "net/HandleCache.h"

using namespace httpsvc;

namespace {

// Log tags and lines.
constexpr const char* kTagPost = "http.post";
constexpr const char* kTagQuibra = "proto.quibra";
constexpr const char* kCurlInitFail = "post fail on curl init fail. url:%s";
constexpr const char* kProxyLine = "proxy:%s";
constexpr const char* kRequestUrl = "req ===> url:%s";
constexpr const char* kRequestBody = "req ===> body:%s";
constexpr const char* kPerformFail = "post fail on perform. code:%d  %s \nurl:%s";
constexpr const char* kHttpFail = "post fail on http. state:%ld \nurl:%s";
constexpr const char* kReplyLine = "req ===>\nurl:%s\nresp:\n%s";
constexpr const char* kCodeNull = "http rsp code is null";
constexpr const char* kCallbackError = "call back error, url:%s";
constexpr const char* kUnreadableReply = "reply unreadable, url:%s: %s";

// Wire texts.
constexpr const char* kHeaderAccept = "Accept: application/json";
constexpr const char* kHeaderContentType = "Content-Type: application/json";
constexpr const char* kHeaderCharsets = "Charsets: utf-8";
constexpr const char* kHeaderContentLength = "Content-Length: ";
constexpr const char* kPostMethod = "POST";
constexpr int kForceOfflineCode = -4;

// One JSON transfer, shared by the calling thread, the pool thread and the UI thread in turn.
struct Transfer {
    std::shared_ptr<HttpClientService::Core> core;
    net::TransferSetup setup;       // outlives the easy handle
    net::HandleCache::Handle curl;  // kept with its connections between requests
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    std::string urlText;
    std::string body;
    int bodyKind = 0;
    bool post = false;
    bool sign = true;  // the "headerMap" header goes to platform hosts only
    std::shared_ptr<base::Url> working;
    CancelTokenPtr token;
    std::string reply;
    HttpContext* context = nullptr;
    ResultCallback completion;
};

// The settings of the log's styled JSON and of the reply reader, each made once: a builder's defaults cost more than
// a reply's reading or writing. Builders hand out their writers and readers from any thread.
const Json::StreamWriterBuilder& StyledJson() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "   ";
        return b;
    }();
    return builder;
}

// The styled text of a reply for the log, by one writer and one stream per thread.
std::string StyledText(const Json::Value& value) {
    thread_local const std::unique_ptr<Json::StreamWriter> writer(StyledJson().newStreamWriter());
    thread_local std::ostringstream text;
    text.str(std::string());
    text.clear();
    writer->write(value, &text);
    return text.str();
}

// The UI-thread end of a transfer: the context vets the reply, then the completion gets it (unless cancelled).
void Deliver(const std::shared_ptr<Transfer>& t, int code) {
    if (!t->core->IsLive()) return;
    if (t->context && !t->context->AdjustResp(code, t->urlText, t->body, t->reply)) code = kContextRefused;
    InvokeResult(t->completion, code, t->reply, t->token);
}

// Parses a whole reply: trailing bytes after the JSON and a key repeated in an object make it malformed.
bool ReadReply(const std::string& reply, Json::Value* value, std::string* error) {
    return base::ReadJson(reply, value, error, {.failIfExtra = true, .rejectDupKeys = true});
}

// The envelope's "code" when it is exactly an integer: a JSON number with an integral value, or a text that is a
// decimal integer and nothing else; either within int. Anything else ("", "ok", "0x1F", false, 0.9) is no code.
bool ReadCode(const Json::Value& code, int* out) {
    int64_t number = 0;
    if (code.isString()) {
        if (!base::ReadWholeInteger(code.asString(), number)) return false;
    } else if (code.isInt64()) {
        number = code.asInt64();
    } else {
        return false;
    }
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return false;
    *out = static_cast<int>(number);
    return true;
}

}  // namespace

CancelTokenPtr HttpClientService::JsonApi(const base::Url& url, const std::string& body, JsonCallback done,
                                          HttpContext* context, int timeoutSec) {
    MsgCallback wrapped;
    if (done) wrapped = [done = std::move(done)](int code, std::string, Json::Value& value) { done(code, value); };
    return JsonApiEx(url, body, std::move(wrapped), context, false, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApi(const base::Url& url, const std::vector<base::UrlParam>& params,
                                          JsonCallback done, HttpContext* context, int timeoutSec) {
    return JsonApi(url, BuildBody(params), std::move(done), context, timeoutSec);
}

CancelTokenPtr HttpClientService::JsonApiPost(const base::Url& url, const std::string& body, JsonCallback done,
                                              HttpContext* context, int timeoutSec, int bodyKind) {
    MsgCallback wrapped;
    if (done) wrapped = [done = std::move(done)](int code, std::string, Json::Value& value) { done(code, value); };
    return JsonApiEx(url, body, std::move(wrapped), context, true, timeoutSec, bodyKind);
}

CancelTokenPtr HttpClientService::JsonApiPost(const base::Url& url, const std::vector<base::UrlParam>& params,
                                              JsonCallback done, HttpContext* context, int timeoutSec) {
    return JsonApiPost(url, BuildBody(params), std::move(done), context, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApiEx(const base::Url& url, const std::string& body, MsgCallback done,
                                            HttpContext* context, int timeoutSec) {
    return JsonApiEx(url, body, std::move(done), context, true, timeoutSec, kBodyForm);
}

CancelTokenPtr HttpClientService::JsonApiEx(const base::Url& url, const std::vector<base::UrlParam>& params,
                                            MsgCallback done, HttpContext* context, int timeoutSec) {
    return JsonApiEx(url, BuildBody(params), std::move(done), context, timeoutSec);
}

CancelTokenPtr HttpClientService::JsonGetUnsigned(const base::Url& url, JsonCallback done, int timeoutSec) {
    MsgCallback wrapped;
    if (done) wrapped = [done = std::move(done)](int code, std::string, Json::Value& value) { done(code, value); };
    return JsonApiEx(url, std::string(), std::move(wrapped), nullptr, false, timeoutSec, kBodyForm, false);
}

CancelTokenPtr HttpClientService::JsonApiEx(const base::Url& url, const std::string& body, MsgCallback done,
                                            HttpContext* context, bool post, int timeoutSec, int bodyKind, bool sign) {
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
        std::string unreadable;
        if (!ReadReply(reply, &value, &unreadable)) {
            VKLOG_ERROR(kTagPost, kUnreadableReply, base::MaskSecrets(working->ToString()).c_str(), unreadable.c_str());
            if (done) done(kBadReply, networkError, null);
            return;
        }
        const std::string urlText = base::MaskSecrets(working->ToString());
        VKLOG_INFO(kTagQuibra, kReplyLine, urlText.c_str(), base::MaskSecrets(StyledText(value)).c_str());
        if (!done) return;
        if (context == nullptr) {
            done(kOk, std::string(), value);
            return;
        }
        int result = kOk;
        std::string message;
        bool readable = false;
        bool codePresent = false;
        try {
            const Json::Value& codeValue = value["code"];
            codePresent = !codeValue.isNull();
            if (!codePresent) {
                VKLOG_ERROR("", kCodeNull);
            } else if (ReadCode(codeValue, &result)) {
                const Json::Value& messageValue = value["message"];
                message = messageValue.isNull() ? networkError : messageValue.asString();
                readable = true;
            }
        } catch (const std::exception&) {
            readable = false;
        }
        if (!readable) {
            // A code that is there but no integer, or a message that is no text: a malformed reply.
            if (codePresent) VKLOG_ERROR("", kCallbackError, urlText.c_str());
            done(kBadReply, message, null);
            return;
        }
        try {
            done(result, message, value);
        } catch (...) {
            // A completion that throws has had its one call; it is not called again.
            VKLOG_ERROR("", kCallbackError, urlText.c_str());
        }
        if (result == kForceOfflineCode) {
            auto core = weakCore.lock();
            IUserSession* session = nullptr;
            if (core) {
                std::shared_lock lock(core->mutex);
                session = core->live ? core->session : nullptr;
            }
            if (session) session->OnForceOffline();
        }
    };
    return HttpRequest(url, working, body, std::move(parser), context, post, timeoutSec, bodyKind, sign);
}

CancelTokenPtr HttpClientService::HttpRequest(const base::Url& url, std::shared_ptr<base::Url> working,
                                              const std::string& body, std::function<void(int, std::string)> completion,
                                              HttpContext* context, bool post, int timeoutSec, int bodyKind,
                                              bool sign) {
    if (Core::RefusesUrl(url, kTagPost)) {
        if (completion) completion(kNoTransfer, kBadUrlText);
        return nullptr;
    }
    auto t = std::make_shared<Transfer>();
    t->core = core_;
    t->curl = net::HandleCache::Take();
    if (!t->curl || !core_->IsLive()) {
        VKLOG_ERROR(kTagPost, kCurlInitFail, base::MaskSecrets(url.ToString()).c_str());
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
    t->sign = sign;
    t->bodyKind = bodyKind;
    t->body = body;

    net::TransferOptions options;
    options.lowSpeedSeconds = kLowSpeedSeconds;
    options.totalTimeoutMs = timeoutSec > 0 ? static_cast<long>(timeoutSec) * 1000 : 0;
    if (context) {
        options.proxy = context->GetProxy();
        if (!options.proxy.empty()) VKLOG_INFO("", kProxyLine, base::MaskProxy(options.proxy).c_str());
    }
    core_->SetUp(curl, t->setup, options, kTagPost);
    core_->ApplySslVersion(curl);
    if (post && bodyKind == kBodyForm) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else if (post) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, kPostMethod);
    }
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWriteString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t->reply);

    if (context) context->AdjustReq(curl, working.get(), &t->body);
    t->urlText = working->ToString();

    // The working URL as the context completed it, copied for signing on the pool thread.
    auto signUrl = std::make_shared<base::Url>(*working);
    auto task = [t, signUrl]() {
        CURL* curl = t->curl.get();
        VKLOG_INFO(kTagQuibra, kRequestUrl, base::MaskSecrets(t->urlText).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        curl_slist* headers = nullptr;
        if (!t->body.empty()) {
            if (t->bodyKind == kBodyJson) {
                headers = curl_slist_append(headers, kHeaderAccept);
                headers = curl_slist_append(headers, kHeaderContentType);
                headers = curl_slist_append(headers, kHeaderCharsets);
                VKLOG_INFO(kTagQuibra, kRequestBody, base::MaskSecrets(t->body).c_str());
            }
            // A GET sends no body, so it announces none.
            if (t->post) {
                headers = curl_slist_append(headers, (kHeaderContentLength + std::to_string(t->body.size())).c_str());
            }
        }
        if (t->sign) headers = curl_slist_append(headers, t->core->SignedHeaderLine(*signUrl, t->body).c_str());
        t->headers.reset(headers);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (t->post && (t->bodyKind == kBodyForm || !t->body.empty())) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t->body.c_str());
        }
        int code = kOk;
        const CURLcode rc = t->setup.Perform(curl);
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagPost, kPerformFail, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(t->urlText).c_str());
            code = kNetworkFailure;
        } else {
            long status = 0;
            if (StatusFailed(curl, &status)) {
                VKLOG_ERROR(kTagPost, kHttpFail, status, base::MaskSecrets(t->urlText).c_str());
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
