// The library's self-deleting request objects and their entry points.
#include "util/HttpAsyn.h"

#include "common/LibraryThreads.h"

namespace VKLIVE_COMMON {

namespace {
constexpr const char* kSuccessText = "success";
constexpr const char* kThreadErrorText = "thread create error.";

// Ends a transfer at its next progress call once the library's threads are being stopped (the library is unloaded).
int EndWhenStopping(void* group, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const win::ThreadGroup*>(group)->StopRequested() ? 1 : 0;
}

void EndOnLibraryStop(CHttpClient* client) {
    CURL* handle = client->handle();
    if (handle == nullptr) return;
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &EndWhenStopping);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &LibraryThreads());
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

void SetUp(CHttpClient* client, const char* url, const std::string& body, const HeaderProvider& headers) {
    client->setTimeout(CHttpClient::defaultTimeoutMs());
    EndOnLibraryStop(client);
    if (url != nullptr && *url != '\0') client->setUrl(url);
    if (!body.empty()) client->setBody(body);
    if (headers) {
        HeaderPairs pairs;
        headers(pairs);
        for (const auto& [name, value] : pairs) client->addHeader(name + value);
    }
}

}  // namespace

namespace detail {
std::atomic<int> g_liveRequests{0};
}

HttpAsyn::HttpAsyn(Completion completion, CHttpClient* client)
    : client_(client != nullptr ? client : new CHttpClient()),
      ownsClient_(client == nullptr),
      completion_(std::move(completion)) {
    detail::g_liveRequests.fetch_add(1);
}

HttpAsyn::~HttpAsyn() {
    if (ownsClient_) delete client_;
    detail::g_liveRequests.fetch_sub(1);
}

int HttpAsyn::LiveCount() { return detail::g_liveRequests.load(); }

void HttpAsyn::RunRequest(HttpAsyn* request) {
    bool ok = request->client_->perform();
    if (request->completion_) {
        if (ok)
            request->completion_(0, request, kSuccessText);
        else
            request->completion_(-1, request, request->client_->errorText());
    }
    delete request;
}

void HttpAsyn::RunUpload(HttpAsyn* request) {
    int result = request->client_->upload();
    if (request->completion_)
        request->completion_(result, request, result == 0 ? std::string() : request->client_->errorText());
    delete request;
}

void httpPostAsync(HttpAsyn::Completion completion, const char* url, const std::string& body,
                   const HeaderProvider& headers) {
    auto* request = new HttpAsyn(std::move(completion));
    SetUp(request->client(), url, body, headers);
    if (!LibraryThreads().Start([request] { HttpAsyn::RunRequest(request); })) {
        if (request->completion_) request->completion_(-1, request, kThreadErrorText);
        delete request;
    }
}

void httpUploadAsync(HttpAsyn::Completion completion, const char* url, const char* path,
                     const HeaderProvider& headers) {
    auto* request = new HttpAsyn(std::move(completion));
    SetUp(request->client(), url, std::string(), headers);
    if (path != nullptr && *path != '\0') request->client()->setUploadFile(path);
    if (!LibraryThreads().Start([request] { HttpAsyn::RunUpload(request); })) {
        if (request->completion_) request->completion_(-1, request, kThreadErrorText);
        delete request;
    }
}

}  // namespace VKLIVE_COMMON

namespace VKL {

using VKLIVE_COMMON::CHttpClient;

Http::Http(Completion completion, CHttpClient* client)
    : client_(client != nullptr ? client : new CHttpClient()),
      ownsClient_(client == nullptr),
      completion_(std::move(completion)) {
    VKLIVE_COMMON::detail::g_liveRequests.fetch_add(1);
}

Http::~Http() {
    if (ownsClient_) delete client_;
    VKLIVE_COMMON::detail::g_liveRequests.fetch_sub(1);
}

void Http::Run(Http* request) {
    bool ok = request->client_->perform();
    if (request->completion_) {
        if (ok)
            request->completion_(request, 0, "success");
        else
            request->completion_(request, -1, request->client_->errorText());
    }
    delete request;
}

void Http::requestAsync(const Configure& configure, Completion completion) {
    auto* request = new Http(std::move(completion));
    request->client_->setTimeout(CHttpClient::defaultTimeoutMs());
    VKLIVE_COMMON::EndOnLibraryStop(request->client_);
    if (configure) configure(request->client_);
    if (!VKLIVE_COMMON::LibraryThreads().Start([request] { Run(request); })) {
        if (request->completion_) request->completion_(request, -1, VKLIVE_COMMON::kThreadErrorText);
        delete request;
    }
}

void Http::requestSync(const Configure& configure, const Completion& completion) {
    auto* request = new Http(nullptr);
    request->client_->setTimeout(CHttpClient::defaultTimeoutMs());
    VKLIVE_COMMON::EndOnLibraryStop(request->client_);
    if (configure) configure(request->client_);
    bool ok = request->client_->perform();
    if (completion) {
        if (ok)
            completion(request, 0, "success");
        else
            completion(request, -1, request->client_->errorText());
    }
    delete request;
}

}  // namespace VKL
