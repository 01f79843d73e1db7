// The HTTP client service's file transfers: downloads into files and uploads of files as multipart forms, each one
// signed transfer on the pool, with progress and completion on the UI thread.
#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "Module/CmdCbToken.h"
#include "Service/Http/HttpClientServiceCore.h"
#include "Service/Http/HttpContext.h"
#include "Service/Http/HttpReq.h"
#include "Util/FileUtil.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "base/SecretMask.h"
#include "base/TextConv.h"

using namespace httpsvc;

namespace {

// Log tags and lines.
constexpr const char* kTagDownload = "http.download";
constexpr const char* kTagUpload = "http.upload";
constexpr const char* kTagMultiPost = "http.uploadmultipost";
constexpr const char* kDownloadStart = "url: %s, local: %s";
constexpr const char* kDownloadInitFail = "download fail on curl init fail. url:%s";
constexpr const char* kDownloadOpenFail = "download fail on open file fail. cause:%d OsError:%d url:%s";
constexpr const char* kDownloadPerformFail = "download fail on perform. code:%d  %s \nurl:%s";
constexpr const char* kDownloadHttpFail = "download fail on http. state:%ld \nurl:%s";
constexpr const char* kDownloadWriteFail = "OnDownloadGetData CFileException: CFileException:%d OsError:%d";
constexpr const char* kUploadInitFail = "upload fail on curl init fail. url:%s";
constexpr const char* kUploadPerformFail = "upload fail on perform. code:%d  %s \nurl:%s";
constexpr const char* kUploadHttpFail = "upload fail on http. state:%ld \nurl:%s";
constexpr const char* kUploadReply = "url: %s, local: %s \nresp: %s";

// Wire texts and files.
constexpr const char* kHeaderNoExpect = "Expect:";
// A new GUID follows, so two downloads to the same target write to different temporary files.
constexpr const char* kPartialSuffix = ".part-";
constexpr const char* kPartFileContent = "fileContent";
constexpr const char* kPartOp = "op";
constexpr const char* kPartInsertOnly = "insertOnly";
// The longest one wait of the multi loop lasts, and so about how long an unload can go unnoticed
// there.
constexpr long kMultiWaitMs = 1000;

// One download or upload: shared by the calling thread, the pool thread and the UI thread in turn. The progress
// function gets its address as its context argument.
struct FileTransfer : std::enable_shared_from_this<FileTransfer> {
    std::shared_ptr<HttpClientService::Core> core;
    net::TransferSetup setup;  // outlives the easy handle
    // Members are destroyed in reverse order, so the multi handle goes before the easy handle and
    // the easy handle before `setup`; keep this order when adding fields.
    std::unique_ptr<CURL, CurlDeleter> curl;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    // libcurl keeps only a pointer to this list, so it has to stay alive until the transfer is
    // over.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    std::unique_ptr<std::FILE, HttpReq::FileCloser> file;
    std::string urlText;
    std::string localPath;  // the caller's path
    std::string writePath;  // the file written (a temporary file beside localPath, or localPath)
    // Filled on the pool thread and read on the UI thread only in the task Finish posts after the
    // transfer, so it needs no lock.
    std::string reply;
    std::string fieldName;
    int timeoutSec = -1;
    // Must be set before Finish is called, which reads it without a null check.
    std::shared_ptr<CmdCbToken> token;
    IHttpClient::ProgressFunc progress;
    // Written on the UI thread with the progress function's answer and read by libcurl's callback
    // on the pool thread, hence atomic.
    std::atomic<bool> abort{false};
};

// The time limit of a transfer given in seconds (negative: none; 0: none, as libcurl reads it).
long LimitMs(int timeoutSec) { return timeoutSec > 0 ? static_cast<long>(timeoutSec) * 1000 : 0; }

size_t OnDownloadGetData(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<FileTransfer*>(userData);
    // Returning fewer bytes than offered makes libcurl stop with a write error, which the download
    // task turns into code 1.
    if (!t->file) return 0;
    const size_t bytes = size * count;
    if (bytes == 0) return 0;
    if (std::fwrite(data, 1, bytes, t->file.get()) != bytes) {
        // Saved at once, since the logging calls could change errno before it is reported.
        const int error = errno;
        VKLOG_ERROR(kTagDownload, kDownloadWriteFail, FileCause(error), error);
        return 0;
    }
    return bytes;
}

int OnDownloadProgress(void* userData, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<FileTransfer*>(userData);
    // A result other than 0 makes libcurl abort the transfer; this check ends a running download
    // soon after the service is unloaded.
    if (!t->core->IsLive()) return 1;
    curl_off_t speed = 0;
    curl_easy_getinfo(t->curl.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed);
    // The total is 0 while the size is unknown, for example before the headers arrive; the
    // progress function is then left out, but the live check above still counts.
    if (total != 0) {
        // The transfer waits for the progress function, so its answer applies to the very next step. A UI thread
        // that no longer takes messages refuses the call, which ends the transfer.
        const bool ran = t->core->SendToUi([t, now, total, speed] {
            // Checked again on the UI thread, because the service may have been unloaded between
            // the first check and this task.
            if (!t->core->IsLive()) {
                t->abort = true;
                return;
            }
            t->abort = !t->progress(now, total, static_cast<long>(speed), t);
        });
        // A refused call leaves `abort` unwritten, so it is set here.
        if (!ran) t->abort = true;
    }
    return t->abort ? 1 : 0;
}

// libcurl passes the download pair first and the upload pair last, so this callback names the last
// two where the download one names the first two.
int OnUploadProgress(void* userData, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now) {
    auto* t = static_cast<FileTransfer*>(userData);
    if (!t->core->IsLive()) return 1;
    curl_off_t speed = 0;
    // The speed is read here and captured by value: by the time the posted task runs, the transfer
    // may have ended and released its easy handle.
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
    // Usually the answer to an earlier call, as the task just posted may not have run yet.
    return t->abort ? 1 : 0;
}

void InstallProgress(FileTransfer& t, curl_xferinfo_callback function) {
    // Without a progress function libcurl's progress reporting stays off, which is its default;
    // otherwise it has to be switched on before the callback is called.
    if (!t.progress) return;
    curl_easy_setopt(t.curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(t.curl.get(), CURLOPT_XFERINFOFUNCTION, function);
    // A plain address: the pool task's shared pointer keeps the transfer alive for as long as
    // libcurl can call back.
    curl_easy_setopt(t.curl.get(), CURLOPT_XFERINFODATA, &t);
}

// Hands the result to `done` on the UI thread, unless the service has gone or the caller cancelled.
void Finish(const std::shared_ptr<FileTransfer>& t, int code, std::function<void(int, const std::string&)> done,
            bool withReply) {
    t->core->PostToUi([t, code, done = std::move(done), withReply] {
        // Both conditions are tested on the UI thread just before the call, so a cancel or unload
        // made there while the task was queued still suppresses the completion.
        if (!t->core->IsLive() || t->token->IsCancelled()) return;
        if (done) done(code, withReply ? t->reply : std::string());
    });
}

}  // namespace

CancelTokenPtr HttpClientService::Download(const base::Url& url, const std::string& text, const std::string& localPath,
                                           ResultCallback done) {
    // The -1 means no time limit and also selects the temporary file that is renamed on success.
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
    VKLOG_INFO(kTagDownload, kDownloadStart, shownUrl.c_str(), localPath.c_str());
    // Failures up to the opening of the file call `done` directly on the calling thread, before
    // this method returns null; later results go through Finish and the UI thread.
    if (Core::RefusesUrl(url, kTagDownload)) {
        if (done) done(kNoTransfer, kBadUrlText);
        return nullptr;
    }
    t->curl.reset(curl_easy_init());
    if (!t->curl || !core_->IsLive()) {
        VKLOG_ERROR(kTagDownload, kDownloadInitFail, shownUrl.c_str());
        if (done) done(kNoTransfer, kCurlInitFailText);
        return nullptr;
    }
    std::string folder;
    std::string name;
    FileUtil::SplitPath(localPath, folder, name);
    FileUtil::MakesureDirExist(folder);
    // Without a time limit the file appears only complete: written beside the target, renamed over it on success.
    t->writePath = timeoutSec == -1 ? localPath + kPartialSuffix + NewGuidString() : localPath;
    // With "a.bin" and -1 this opens "a.bin.part-" plus a GUID and leaves an existing a.bin alone;
    // with 20 it opens a.bin itself and empties it at once.
    t->file.reset(std::fopen(t->writePath.c_str(), "wb+"));
    if (!t->file) {
        const int error = errno;
        VKLOG_ERROR(kTagDownload, kDownloadOpenFail, FileCause(error), error, shownUrl.c_str());
        if (done) done(kNoTransfer, kOpenFileFailText);
        return nullptr;
    }
    // Unbuffered, so a failing write is seen by the write callback that made it.
    std::setvbuf(t->file.get(), nullptr, _IONBF, 0);
    t->token = std::make_shared<CmdCbToken>();

    CURL* curl = t->curl.get();
    net::TransferOptions options;
    options.lowSpeedSeconds = kLowSpeedSeconds;
    // LimitMs turns 20 into 20000 and both 0 and -1 into 0, so those two rely on the low-speed
    // limit alone to end a stalled transfer.
    options.totalTimeoutMs = LimitMs(timeoutSec);
    core_->SetUp(curl, t->setup, options, kTagDownload);
    // Follows SetUp, so nothing set there can replace the version chosen here.
    core_->ApplySslVersion(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // libcurl itself then fails on a status of 400 or more; StatusFailed in the task catches what
    // is left outside 200 to 299, such as 304.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnDownloadGetData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.get());
    InstallProgress(*t, OnDownloadProgress);

    // The task runs after this method may have returned, so it needs its own copy of the caller's
    // URL.
    auto signUrl = std::make_shared<base::Url>(url);
    auto task = [t, signUrl, done]() {
        CURL* curl = t->curl.get();
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        // Signed on the pool thread right before sending, so the time stamp does not age while the
        // task waits in the queue.
        t->headers.reset(curl_slist_append(nullptr, t->core->SignedHeaderLine(*signUrl, "").c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers.get());
        int code = kOk;
        const CURLcode rc = t->setup.Perform(curl);
        long status = 0;
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagDownload, kDownloadPerformFail, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        } else if (StatusFailed(curl, &status)) {
            VKLOG_ERROR(kTagDownload, kDownloadHttpFail, status, base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        }
        // The file is closed whatever the result, and before it is renamed or deleted; release()
        // keeps the deleter from closing it a second time. A failing close turns a good transfer
        // into code 1.
        if (t->file && std::fclose(t->file.release()) != 0 && code == kOk) {
            const int error = errno;
            VKLOG_ERROR(kTagDownload, kDownloadWriteFail, FileCause(error), error);
            code = kNoTransfer;
        }
        // Only a temporary file is renamed or removed; a download written straight to its target
        // skips this block.
        if (t->writePath != t->localPath) {
            if (code == kOk && std::rename(t->writePath.c_str(), t->localPath.c_str()) != 0) {
                const int error = errno;
                VKLOG_ERROR(kTagDownload, kDownloadOpenFail, FileCause(error), error,
                            base::MaskSecrets(t->urlText).c_str());
                code = kNoTransfer;
            }
            if (code != kOk) FileUtil::DeleteFile(t->writePath);
        }
        // The easy handle goes first because it still points at the header list.
        t->curl.reset();
        t->headers.reset();
        Finish(t, code, done, false);
    };
    CancelTokenPtr token = t->token;
    if (!core_->PostToPool(std::move(task))) {
        // The refused task never ran, so the file is still open and is closed here before it is
        // deleted.
        t->file.reset();
        if (t->writePath != t->localPath) FileUtil::DeleteFile(t->writePath);
        Finish(t, kNoTransfer, done, false);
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
    // Tests the URL as the caller gave it, before the context has completed it.
    if (Core::RefusesUrl(url, kTagUpload)) {
        if (done) done(kNoTransfer, kBadUrlText);
        return nullptr;
    }
    t->curl.reset(curl_easy_init());
    if (!t->curl || !core_->IsLive()) {
        VKLOG_ERROR(kTagUpload, kUploadInitFail, base::MaskSecrets(url.ToString()).c_str());
        if (done) done(kNoTransfer, kCurlInitFailText);
        return nullptr;
    }
    t->token = std::make_shared<CmdCbToken>();
    t->headers.reset(curl_slist_append(nullptr, kHeaderNoExpect));

    CURL* curl = t->curl.get();
    net::TransferOptions options;
    options.lowSpeedSeconds = kLowSpeedSeconds;
    core_->SetUp(curl, t->setup, options, kTagUpload);
    core_->ApplySslVersion(curl);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWriteString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t->reply);
    InstallProgress(*t, OnUploadProgress);

    // The context changes this copy; the caller's own URL is kept apart for the log line at the
    // end.
    auto working = std::make_shared<base::Url>(url);
    std::string emptyBody;
    // Called after the service's own options, so the context can override them. The body it may
    // rewrite is dropped: the form is the body, and the signature is made over an empty one.
    if (context) context->AdjustReq(curl, working.get(), &emptyBody);
    // Taken after AdjustReq, so the text sent and the `working` URL that is signed agree.
    t->urlText = working->ToString();

    auto callerUrl = std::make_shared<base::Url>(url);
    auto task = [t, working, callerUrl, done]() {
        CURL* curl = t->curl.get();
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        // Appending to a list returns the same head, so ownership is released first; otherwise
        // reset would free the list it had just been given.
        t->headers.reset(curl_slist_append(t->headers.release(), t->core->SignedHeaderLine(*working, "").c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers.get());
        t->mime.reset(curl_mime_init(curl));
        curl_mimepart* part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, t->fieldName.c_str());
        int code = kOk;
        // Fails when the file cannot be read; the transfer is then skipped and the libcurl error
        // is reported below like a failed one.
        CURLcode rc = curl_mime_filedata(part, t->localPath.c_str());
        if (rc == CURLE_OK) {
            // Has to follow curl_mime_filedata, which sets a file name of its own. For
            // "C:/docs/a.txt" the form carries "a.txt", converted from UTF-8 to the ANSI encoding.
            curl_mime_filename(part, base::Utf8ToAnsi(BaseName(t->localPath)).c_str());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, t->mime.get());
            rc = t->setup.Perform(curl);
        }
        long status = 0;
        if (rc != CURLE_OK) {
            VKLOG_ERROR(kTagUpload, kUploadPerformFail, static_cast<int>(rc), curl_easy_strerror(rc),
                        base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        } else if (StatusFailed(curl, &status)) {
            VKLOG_ERROR(kTagUpload, kUploadHttpFail, status, base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        }
        t->curl.reset();
        // Logs the caller's URL, which leaves out the parameters the context added.
        VKLOG_INFO(kTagUpload, kUploadReply, base::MaskSecrets(callerUrl->ToString()).c_str(), t->localPath.c_str(),
                   base::MaskSecrets(t->reply).c_str());
        // The reply text is handed over with a failure code as well, holding whatever had arrived.
        Finish(t, code, done, true);
    };
    CancelTokenPtr token = t->token;
    if (!core_->PostToPool(std::move(task))) Finish(t, kNoTransfer, done, false);
    return token;
}

CancelTokenPtr HttpClientService::UploadFileMutiPost(const base::Url& url, const std::string& localPath,
                                                     ReplyCallback done, ProgressFunc progress, int timeoutSec) {
    auto t = std::make_shared<FileTransfer>();
    t->core = core_;
    t->localPath = localPath;
    t->urlText = url.ToString();
    t->progress = std::move(progress);
    if (Core::RefusesUrl(url, kTagMultiPost)) {
        if (done) done(kNoTransfer, kBadUrlText);
        return nullptr;
    }
    t->curl.reset(curl_easy_init());
    // Made only when the easy handle exists, so the test below covers either one failing.
    if (t->curl) t->multi.reset(curl_multi_init());
    if (!t->curl || !t->multi || !core_->IsLive()) {
        VKLOG_ERROR(kTagMultiPost, kUploadInitFail, base::MaskSecrets(t->urlText).c_str());
        if (done) done(kNoTransfer, kCurlInitFailText);
        return nullptr;
    }
    t->token = std::make_shared<CmdCbToken>();
    t->headers.reset(curl_slist_append(nullptr, kHeaderNoExpect));
    t->mime.reset(curl_mime_init(t->curl.get()));

    CURL* curl = t->curl.get();
    net::TransferOptions options;
    options.lowSpeedSeconds = kLowSpeedSeconds;
    options.totalTimeoutMs = LimitMs(timeoutSec);
    core_->SetUp(curl, t->setup, options, kTagMultiPost);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWriteString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t->reply);
    InstallProgress(*t, OnUploadProgress);
    // The form is still empty here; the task adds its parts to the same object before the transfer
    // starts.
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, t->mime.get());

    auto signUrl = std::make_shared<base::Url>(url);
    auto task = [t, signUrl, done]() {
        CURL* curl = t->curl.get();
        curl_mimepart* part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, kPartFileContent);
        // The result is kept while the other parts are added and decides further down whether
        // anything is sent.
        const CURLcode fileRc = curl_mime_filedata(part, t->localPath.c_str());
        part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, kPartOp);
        curl_mime_data(part, "", 0);
        part = curl_mime_addpart(t->mime.get());
        curl_mime_name(part, kPartInsertOnly);
        curl_mime_data(part, "", 0);
        curl_easy_setopt(curl, CURLOPT_URL, t->urlText.c_str());
        t->headers.reset(curl_slist_append(t->headers.release(), t->core->SignedHeaderLine(*signUrl, "").c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers.get());

        int code = kOk;
        if (fileRc != CURLE_OK) {
            code = kNoTransfer;
        } else if (const CURLcode refused = t->setup.Check(); refused != CURLE_OK) {
            // This path drives the transfer through the multi handle and not through
            // setup.Perform, so a refused CA file has to be asked for explicitly.
            VKLOG_ERROR(kTagMultiPost, kUploadPerformFail, static_cast<int>(refused), curl_easy_strerror(refused),
                        base::MaskSecrets(t->urlText).c_str());
            code = kNoTransfer;
        } else {
            curl_multi_add_handle(t->multi.get(), curl);
            int running = 0;
            CURLMcode mc = curl_multi_perform(t->multi.get(), &running);
            // Leaves the loop when the transfer is done, when libcurl reports an error or when the
            // service is unloaded.
            while (mc == CURLM_OK && running > 0 && t->core->IsLive()) {
                // Returns early when there is traffic, so the wait limit does not slow the upload
                // down.
                mc = curl_multi_poll(t->multi.get(), nullptr, 0, kMultiWaitMs, nullptr);
                if (mc != CURLM_OK) break;
                mc = curl_multi_perform(t->multi.get(), &running);
            }
            if (mc != CURLM_OK) {
                // A failure of the multi handle itself passes its own libcurl number to `done`,
                // unlike the other failures here, which give 1.
                code = static_cast<int>(mc);
            } else {
                // The transfer's own outcome: a libcurl failure or an HTTP status outside 200 to 299 gives 1.
                CURLcode result = running > 0 ? CURLE_ABORTED_BY_CALLBACK : CURLE_OK;
                int left = 0;
                // The multi calls report only their own errors; how the transfer ended comes as a
                // message. Transfers still running after an unload have no such message and keep
                // the aborted result set above.
                while (CURLMsg* msg = curl_multi_info_read(t->multi.get(), &left)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) result = msg->data.result;
                }
                long status = 0;
                if (result != CURLE_OK) {
                    VKLOG_ERROR(kTagMultiPost, kUploadPerformFail, static_cast<int>(result), curl_easy_strerror(result),
                                base::MaskSecrets(t->urlText).c_str());
                    code = kNoTransfer;
                } else if (StatusFailed(curl, &status)) {
                    VKLOG_ERROR(kTagMultiPost, kUploadHttpFail, status, base::MaskSecrets(t->urlText).c_str());
                    code = kNoTransfer;
                }
            }
            // The easy handle must leave the multi handle before either is cleaned up.
            curl_multi_remove_handle(t->multi.get(), curl);
        }
        t->multi.reset();
        t->curl.reset();
        // Freed after the easy handle, which was given this form as its body.
        t->mime.reset();
        t->headers.reset();
        Finish(t, code, done, true);
    };
    CancelTokenPtr token = t->token;
    // A refused task has sent nothing, so the completion is given no reply text.
    if (!core_->PostToPool(std::move(task))) Finish(t, kNoTransfer, done, false);
    return token;
}
