// One-shot handles of the HTTP client service.
#include "Service/Http/HttpHandle.h"

#include "Util/Log.h"
#include "base/SecretMask.h"
#include "base/Url.h"

namespace {

constexpr const char* kTagPost = "http.post";
constexpr const char* kTagCustom = "http.custom";
constexpr const char* kTagProtoCustom = "proto.custom";
constexpr const char* kPerformFail = "req fail on perform. code:%d  %s \nurl:%s";
constexpr const char* kHttpFail = "post fail on http. state:%ld \nurl:%s";
constexpr const char* kReplyLine = "req ===>\nurl:%s\nresp <===\n%s";

}  // namespace

HttpHandle::HttpHandle(std::shared_ptr<HttpClientService::Core> core, CURL* curl)
    : core_(std::move(core)), curl_(curl) {}

// One call gets one transfer. A call refused here reports kNoTransfer synchronously, on the
// caller's thread and before Req returns, and leaves used_ as it was.
void HttpHandle::Req(base::Url url, ReplyCallback done) {
    if (used_ || !curl_ || HttpClientService::Core::RefusesUrl(url, kTagCustom)) {
        if (done) done(httpsvc::kNoTransfer, std::string());
        return;
    }
    // From here GetCurl returns null, so the owner can't change options while the pool thread uses
    // the handle. A refusal by the pool doesn't reset it.
    used_ = true;
    auto self = shared_from_this();
    // The task takes done by move, so the refusal branch needs its own copy.
    ReplyCallback failed = done;
    auto task = [self, url = std::move(url), done = std::move(done)]() mutable { self->Run(url, std::move(done)); };
    if (!core_->PostToPool(std::move(task))) {
        // Refused by the pool: the transfer fails without starting.
        core_->PostToUi([self, done = std::move(failed)] {
            if (self->core_->IsLive() && done) done(httpsvc::kNetworkFailure, std::string());
        });
    }
}

void HttpHandle::Prepare() {
    CURL* curl = curl_.get();
    net::TransferOptions options;
    options.lowSpeedSeconds = httpsvc::kLowSpeedSeconds;
    core_->SetUp(curl, setup_, options, kTagCustom);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, httpsvc::OnWriteString);
    // libcurl keeps this raw pointer; reply_ is a member, so it lives as long as the handle that
    // the queued tasks hold through self.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply_);
}

void HttpHandle::Run(const base::Url& url, ReplyCallback done) {
    CURL* curl = curl_.get();
    const std::string urlText = url.ToString();
    curl_easy_setopt(curl, CURLOPT_URL, urlText.c_str());
    // libcurl doesn't copy the header list, so headers_ must own it until Perform returns. The
    // signature covers an empty body.
    headers_.reset(curl_slist_append(nullptr, core_->SignedHeaderLine(url, std::string()).c_str()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get());
    int code = httpsvc::kOk;
    const CURLcode rc = setup_.Perform(curl);
    long status = 0;
    if (rc != CURLE_OK) {
        VKLOG_ERROR(kTagCustom, kPerformFail, static_cast<int>(rc), curl_easy_strerror(rc),
                    base::MaskSecrets(urlText).c_str());
        code = httpsvc::kNetworkFailure;
    } else if (httpsvc::StatusFailed(curl, &status)) {
        VKLOG_ERROR(kTagPost, kHttpFail, status, base::MaskSecrets(urlText).c_str());
        code = httpsvc::kNetworkFailure;
    }
    // The easy handle goes first, since it still points at the list.
    curl_.reset();
    headers_.reset();
    auto self = shared_from_this();
    core_->PostToUi([self, code, urlText, done = std::move(done)] {
        // Tested when the UI task runs, as the service may stop while it is queued; done is then
        // dropped uncalled.
        if (!self->core_->IsLive()) return;
        VKLOG_INFO(kTagProtoCustom, kReplyLine, base::MaskSecrets(urlText).c_str(),
                   base::MaskSecrets(self->reply_).c_str());
        // After a failure, reply_ still carries whatever bytes arrived.
        if (done) done(code, self->reply_);
    });
}
