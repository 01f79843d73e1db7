// The HTTP client service: runs every platform JSON request as its own libcurl transfer on the pool, signs it,
// lets the caller's server context complete it and vet its reply, and hands the result back on the UI thread
// after the platform's reply envelope. It also downloads to files, uploads files as multipart forms, hands out
// one-shot handles and performs requests described by HttpReq records. Every transfer is set up through
// net::TransferSetup: TLS verified against the system's trust plus the CA file of "http.caFile" (a refused file fails
// the transfer after one error line), the context's proxy, the time limits of each request.
//
// Threads: created, loaded and unloaded on the UI thread. Requests start on any thread; transfers run on pool
// threads; progress functions, contexts' AdjustResp and every completion run on the UI thread. The settings the pool
// threads read (TLS version, environment, signing keys, CA file) are a locked copy of the global store, refreshed from
// its change event on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Http/IHttpClient.h"
#include "base/Url.h"
#include "net/HeaderMapSigner.h"

typedef void CURL;
class ConfigStore;

class HttpClientService : public ModuleSingleton<HttpClientService, IHttpClient> {
public:
    // The signing keys used when the settings name none (the platform server checks the same).
    static constexpr const char* kDefaultSignKey = net::HeaderMapSigner::kDefaultSignKey;
    static constexpr const char* kDefaultSignAppId = net::HeaderMapSigner::kDefaultSignAppId;
    // The text every failure hands to a message completion.
    static constexpr const char* kNetworkErrorText = "网络异常，请稍后重试";

    // IModule
    void Load() override;
    void UnLoad() override;

    // IHttpClient
    CancelTokenPtr JsonApi(const base::Url& url, const std::string& body, JsonCallback done, HttpContext* context,
                           int timeoutSec) override;
    CancelTokenPtr JsonApi(const base::Url& url, const std::vector<base::UrlParam>& params, JsonCallback done,
                           HttpContext* context, int timeoutSec) override;
    CancelTokenPtr JsonApiPost(const base::Url& url, const std::string& body, JsonCallback done, HttpContext* context,
                               int timeoutSec, int bodyKind) override;
    CancelTokenPtr JsonApiPost(const base::Url& url, const std::vector<base::UrlParam>& params, JsonCallback done,
                               HttpContext* context, int timeoutSec) override;
    CancelTokenPtr JsonApiEx(const base::Url& url, const std::string& body, MsgCallback done, HttpContext* context,
                             int timeoutSec) override;
    CancelTokenPtr JsonApiEx(const base::Url& url, const std::vector<base::UrlParam>& params, MsgCallback done,
                             HttpContext* context, int timeoutSec) override;
    CancelTokenPtr Download(const base::Url& url, const std::string& text, const std::string& localPath,
                            ResultCallback done, ProgressFunc progress, int timeoutSec) override;
    CancelTokenPtr Download(const base::Url& url, const std::string& text, const std::string& localPath,
                            ResultCallback done) override;
    CancelTokenPtr UploadFile(const base::Url& url, const std::string& localPath, ReplyCallback done,
                              ProgressFunc progress, HttpContext* context, const std::string& fieldName) override;
    CancelTokenPtr UploadFileMutiPost(const base::Url& url, const std::string& localPath, ReplyCallback done,
                                      ProgressFunc progress, int timeoutSec) override;
    std::shared_ptr<IHttpHandle> NewHandle() override;
    void Req(HttpReq* req) override;
    std::string Sign(base::Url url, std::string body) override;
    CancelTokenPtr JsonGetUnsigned(const base::Url& url, JsonCallback done, int timeoutSec) override;

    // The full form behind every JSON request: the reply parser around `done`, then HttpRequest.
    CancelTokenPtr JsonApiEx(const base::Url& url, const std::string& body, MsgCallback done, HttpContext* context,
                             bool post, int timeoutSec, int bodyKind, bool sign = true);
    // Starts one transfer; `completion` gets (code, reply text) on the UI thread. `working` receives the URL as
    // the context completed it. Answers the request's token, or null (after calling `completion` with 1).
    CancelTokenPtr HttpRequest(const base::Url& url, std::shared_ptr<base::Url> working, const std::string& body,
                               std::function<void(int, std::string)> completion, HttpContext* context, bool post,
                               int timeoutSec, int bodyKind, bool sign = true);
    // Applies the "sslVer" setting (1 to 7, libcurl's numbering; the matching maximum too).
    void ModifySSLVer(CURL* curl);

    // The body of the parameter-list forms: key=value joined with "&", values percent-encoded.
    static std::string BuildBody(const std::vector<base::UrlParam>& params);

    struct Core;  // state shared with running transfers

    // Settings change handler (a type of its own, so it can be unsubscribed).
    struct SettingsChanged {
        HttpClientService* service;
        void operator()(const std::string& key, const std::string&, const std::string&) const;
    };

private:
    friend class ModuleSingleton<HttpClientService, IHttpClient>;
    HttpClientService();
    ~HttpClientService() override;

    void RefreshSettings();

    std::shared_ptr<Core> core_;
    ConfigStore* globalStore_ = nullptr;
};
