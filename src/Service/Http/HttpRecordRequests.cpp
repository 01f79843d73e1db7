// The HTTP client service's record requests: a transfer described by an HttpReq record (text or file reply, a body
// or a file sent), run on the pool and reported through the record on the UI thread.
#include <curl/curl.h>

#include <cerrno>
#include <cstdio>

#include "Service/Http/HttpClientServiceCore.h"
#include "Service/Http/HttpContext.h"
#include "Service/Http/HttpReq.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "base/SecretMask.h"
#include "base/TextConv.h"

using namespace httpsvc;

namespace {

// Log tags and lines.
constexpr const char* kTagReq = "http.req";
constexpr const char* kTagQuibra = "proto.quibra";
constexpr const char* kTagDownload = "http.download";
constexpr const char* kTagUpload = "http.upload";
constexpr const char* kInitFail = "req fail on curl init fail. url:%s";
constexpr const char* kOpenFail = "download fail on open file fail. cause:%d OsError:%d url:%s";
constexpr const char* kPerformFail = "req fail on perform. code:%d  %s \nurl:%s";
constexpr const char* kHttpFail = "req fail on http. state:%ld \nurl:%s";
constexpr const char* kBodyExchange = "req ===>\nurl:%s\nbody:%s\nresp <===\n%s";
constexpr const char* kUploadReply = "url: %s, local: %s \nresp: %s";
constexpr const char* kDownloadDone = "url: %s, local: %s";
// Each direction prints bytes so far, total, then speed. libcurl hands the callback each total
// before its count, so the log call swaps them.
constexpr const char* kProgressLine = "down: %lld/%lld %f up: %lld/%lld %f";

// The multipart part a file record sends.
constexpr const char* kPartImage = "image";

// A record reference held by a task: the record lives until every task that names it has run or been dropped.
class ReqRef {
public:
    // Every copy adds a reference and every destructor drops one, so a lambda that captures a
    // ReqRef stays balanced however often it is copied. With no move constructor, moving such a
    // lambda also copies the reference.
    explicit ReqRef(HttpReq* req) : req_(req) { req_->AddRef(); }
    ReqRef(const ReqRef& other) : req_(other.req_) { req_->AddRef(); }
    ReqRef& operator=(const ReqRef&) = delete;
    ~ReqRef() { req_->Release(); }
    HttpReq* get() const { return req_; }

private:
    HttpReq* req_;
};

// What a record's transfer callbacks reach: the record and the service's shared state.
struct ReqTransfer {
    // A plain pointer: the ReqRef captured by the pool task keeps the record alive while callbacks
    // can arrive.
    HttpReq* req;
    std::shared_ptr<HttpClientService::Core> core;
    net::TransferSetup setup;  // outlives the record's easy handle
};

// libcurl calls this on the pool thread during the transfer. It samples the speeds there and hands
// both progress functions to the UI thread in one task.
int OnTransferProgress(void* userData, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
    auto* x = static_cast<ReqTransfer*>(userData);
    HttpReq* req = x->req;
    curl_off_t downSpeed = 0;
    curl_off_t upSpeed = 0;
    // The speeds are read now and captured by value, because the easy handle may already be
    // cleaned up when the UI task runs.
    curl_easy_getinfo(req->curl, CURLINFO_SPEED_DOWNLOAD_T, &downSpeed);
    curl_easy_getinfo(req->curl, CURLINFO_SPEED_UPLOAD_T, &upSpeed);
    VKLOG_INFO("", kProgressLine, static_cast<long long>(downNow), static_cast<long long>(downTotal),
               static_cast<double>(downSpeed), static_cast<long long>(upNow), static_cast<long long>(upTotal),
               static_cast<double>(upSpeed));
    // The posted task needs its own reference, as it can run after the pool task has dropped its
    // copy.
    ReqRef ref(req);
    x->core->PostToUi([ref, downTotal, downNow, upTotal, upNow, downSpeed, upSpeed] {
        HttpReq* r = ref.get();
        if (r->uploadProgress) r->uploadProgress(upNow, upTotal, static_cast<long>(upSpeed), r);
        if (r->downloadProgress) r->downloadProgress(downNow, downTotal, static_cast<long>(downSpeed), r);
    });
    return 0;
}

// The record's reply: text appended (mode 0) or written to its file (mode 1).
size_t OnReqGetData(char* data, size_t size, size_t count, void* userData) {
    auto* req = static_cast<HttpReq*>(userData);
    const size_t bytes = size * count;
    if (req->mode == HttpReq::kModeText) {
        req->reply.append(data, bytes);
    } else if (req->mode == HttpReq::kModeFile) {
        // Returning fewer bytes than were offered makes libcurl abort with a write error. The task
        // then reports kNetworkFailure and deletes the partial file.
        if (!req->file || std::fwrite(data, 1, bytes, req->file.get()) != bytes) return 0;
    }
    return bytes;
}

}  // namespace

// The calling thread checks the URLs, opens the output file and sets the options; the pool task
// signs, transfers and cleans up; a UI task delivers the result. Failures before the pool accepts
// the task are reported from inside this call, so the completion can run before Req returns.
void HttpClientService::Req(HttpReq* req) {
    if (req == nullptr) return;
    if (Core::RefusesUrl(req->signUrl, kTagReq) || Core::RefusesUrl(req->requestUrl, kTagReq)) {
        req->OnResult(kNoTransfer, kBadUrlText);
        return;
    }
    CURL* curl = curl_easy_init();
    // A handle may have been created although the service is no longer live, so it is freed before
    // the failure is reported.
    if (curl == nullptr || !core_->IsLive()) {
        if (curl) curl_easy_cleanup(curl);
        VKLOG_ERROR(kTagReq, kInitFail, base::MaskSecrets(req->signUrl.ToString()).c_str());
        req->OnResult(kNoTransfer, kCurlInitFailText);
        return;
    }
    req->curl = curl;
    if (req->mode == HttpReq::kModeFile) {
        // The mode truncates an existing file at once, and a later failure deletes it, so earlier
        // content at localPath does not survive a failed download.
        req->file.reset(std::fopen(req->localPath.c_str(), "wb+"));
        if (!req->file) {
            // errno is saved first, since the logging and masking calls could overwrite it.
            const int error = errno;
            VKLOG_ERROR(kTagDownload, kOpenFail, FileCause(error), error,
                        base::MaskSecrets(req->requestUrl.ToString()).c_str());
            curl_easy_cleanup(curl);
            req->curl = nullptr;
            req->OnResult(kNoTransfer, kOpenFileFailText);
            return;
        }
    }
    req->service = this;
    ReqRef ref(req);  // the transfer's reference, until the UI thread's task has run

    auto x = std::make_shared<ReqTransfer>();
    x->req = req;
    x->core = core_;
    net::TransferOptions options;
    // This limits stalling, not total time: with 30, a slow but steady transfer may run for
    // minutes.
    options.lowSpeedSeconds = req->GetTimeout();
    core_->SetUp(curl, x->setup, options, kTagReq);
    core_->ApplySslVersion(curl);
    if (req->method == HttpReq::kMethodPost) curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnReqGetData);
    // The write callback receives the record itself, while the progress callback receives the
    // ReqTransfer; each casts its pointer accordingly.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, req);
    if (req->uploadProgress || req->downloadProgress) {
        // libcurl calls the progress function only when NOPROGRESS is 0, so records without
        // progress functions skip that work.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, x.get());
    }
    // This must come before signUrl is copied below and before the task reads requestUrl, so that
    // changes the context makes to either address take effect.
    if (req->adjustReq && req->context) req->context->AdjustReq(req);

    auto core = core_;
    auto signUrl = std::make_shared<base::Url>(req->signUrl);
    auto task = [core, ref, signUrl, x]() {
        HttpReq* req = ref.get();
        CURL* curl = req->curl;
        const std::string urlText = req->requestUrl.ToString();
        curl_easy_setopt(curl, CURLOPT_URL, urlText.c_str());
        // libcurl keeps only a pointer to this list, so it has to live until the transfer is over;
        // the same holds for the mime below.
        std::unique_ptr<curl_slist, SlistDeleter> headers(
            curl_slist_append(nullptr, core->SignedHeaderLine(*signUrl, "").c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        std::unique_ptr<curl_mime, MimeDeleter> mime;
        CURLcode rc = CURLE_OK;
        // The file kind wins over the method: MIMEPOST makes the request a POST by itself, and the
        // record's body is not sent.
        if (req->kind == HttpReq::kKindFile) {
            mime.reset(curl_mime_init(curl));
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, kPartImage);
            // An unreadable file gives an error here, which skips Perform and ends as
            // kNetworkFailure.
            rc = curl_mime_filedata(part, req->localPath.c_str());
            if (rc == CURLE_OK) curl_mime_filename(part, base::Utf8ToAnsi(BaseName(req->localPath)).c_str());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
        } else if (req->method == HttpReq::kMethodPost) {
            // The explicit size lets a body with zero bytes go out whole. POSTFIELDS does not
            // copy, so the body must stay unchanged until Perform returns.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req->body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req->body.c_str());
        }
        if (rc == CURLE_OK) rc = x->setup.Perform(curl);
        int code = kOk;
        long status = 0;
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagReq, kPerformFail, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(urlText).c_str());
            code = kNetworkFailure;
        } else if (StatusFailed(curl, &status)) {
            VKLOG_ERROR(kTagReq, kHttpFail, status, base::MaskSecrets(urlText).c_str());
            code = kHttpStatusFailure;
        }
        curl_easy_cleanup(curl);
        req->curl = nullptr;
        if (req->mode == HttpReq::kModeFile) {
            // Closing flushes the data before the completion can read the file, and comes before
            // the deletion because Windows refuses to delete a file opened this way. An HTTP error
            // page written to the file is removed too.
            req->file.reset();
            if (code != kOk) FileUtil::DeleteFile(req->localPath);
        }
        core->PostToUi([core, ref, code, urlText] {
            HttpReq* req = ref.get();
            if (!core->IsLive()) return;
            int result = code;
            // The context also sees failed transfers. Its refusal replaces any code, even success,
            // and it runs before the log and the completion, so both see its changes to the
            // record.
            if (req->adjustResp && req->context && !req->context->AdjustResp(result, req)) result = kContextRefused;
            if (req->logOn) {
                if (req->mode == HttpReq::kModeText && req->kind == HttpReq::kKindBody) {
                    VKLOG_INFO(kTagQuibra, kBodyExchange, base::MaskSecrets(urlText).c_str(),
                               base::MaskSecrets(req->body).c_str(), base::MaskSecrets(req->reply).c_str());
                } else if (req->mode == HttpReq::kModeText) {
                    VKLOG_INFO(kTagUpload, kUploadReply, base::MaskSecrets(urlText).c_str(), req->localPath.c_str(),
                               base::MaskSecrets(req->reply).c_str());
                } else {
                    VKLOG_INFO(kTagDownload, kDownloadDone, base::MaskSecrets(urlText).c_str(), req->shownPath.c_str());
                }
            }
            // Muting suppresses only the completion; the context call and the log above still
            // happen.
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
