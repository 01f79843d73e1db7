// The whiteboard's HTTP client: libcurl transfers on the client's own threads, JSON reply handling, downloads and
// uploads.
#include "HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/GzipInflate.h"
#include "base/JsonRead.h"
#include "base/Url.h"
#include "net/TransferSetup.h"
#include "net/TrustStore.h"
#include "win/DebugOutput.h"
#include "win/LibraryUnload.h"

namespace Http {

namespace {

const char kNetError[] = "网络异常，请稍后重试";
const char kOpenFileFailed[] = "打开本地文件失败:";
const char kCurlInitFailed[] = "初始化curl失败";
const char kHeaderLine[] = "headerMap: ";
const char kDownloadHeaderLine[] = "headerMap:";
const char kNoExpect[] = "Expect:";
const char kPartFile[] = "fileContent";
const char kPartOp[] = "op";
const char kPartInsertOnly[] = "insertOnly";
const char kReplyUnreadable[] = "wbss: reply unreadable: ";
const char kFdsetFailed[] = "curl_multi_fdset() failed, code %d.\n";

constexpr long kLowSpeedBytes = 1;
// Together with the byte limit above this is the stall limit handed to each transfer: less than 1
// byte a second for 30 seconds.
constexpr long kLowSpeedSeconds = 30;
// The longest wait before the upload loop looks again for a cancel or a stop.
constexpr int kMultiWaitMs = 1000;

std::once_flag g_curlInit;

void EnsureCurl() {
    // Each request path calls this before its first curl handle; call_once keeps requests starting
    // on different threads from initialising curl side by side.
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one transfer, owned by its thread.
struct Transfer {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    net::TransferSetup setup;  // outlives the easy handle (cleaned up by the destructor)
    std::string url;
    std::string reply;
    PostCbToken* token = nullptr;  // one reference, released when the thread ends
    HttpProgressCallback progress;
    // The progress callback's last answer, reused by OnProgress while curl has no total to show.
    bool progressDecision = true;
    bool uploadFigures = false;
    int fd = -1;
    std::string path;
    // Seconds for the whole transfer; -1 means no limit. In RunDownload it also decides what a
    // failure leaves behind.
    int timeoutSec = -1;
    HttpDoneCallback done;
    bool post = false;
    const win::ThreadGroup* threads = nullptr;  // the client's request threads: a stop ends the transfer

    // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
    // the form and header list are freed after the easy handle that refers to them. Members that
    // were never set are skipped, so a half-built transfer can be destroyed too.
    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
        if (fd >= 0) ::close(fd);
        if (token) token->Release();
    }
};

size_t AppendReply(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->reply.append(data, size * count);
    return size * count;
}

// Writes the whole block, going on after short writes and interrupted calls. On an error it
// answers 0, which differs from the block's size and makes curl fail the transfer.
size_t WriteFile(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    if (t->fd < 0) return 0;
    size_t written = 0;
    while (written < total) {
        const ssize_t n = ::write(t->fd, data + written, total - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        written += static_cast<size_t>(n);
    }
    return total;
}

// A non-zero answer makes curl abort the transfer. A client stop is looked at first, for every
// transfer; the token's cancel mark is looked at here only when a progress callback is installed.
// Without one, a cancelled JSON request or download runs on and its result is discarded
// afterwards.
int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->threads && t->threads->StopRequested()) return 1;
    if (!t->progress) return 0;
    if (t->token->IsCancelled()) return 1;
    const curl_off_t total = t->uploadFigures ? ulTotal : dlTotal;
    const curl_off_t now = t->uploadFigures ? ulNow : dlNow;
    // No total is known yet, or the reply gives none: the callback is not asked, and its last
    // answer stands.
    if (total == 0) return t->progressDecision ? 0 : 1;
    curl_off_t speed = 0;
    curl_easy_getinfo(t->easy, t->uploadFigures ? CURLINFO_SPEED_UPLOAD_T : CURLINFO_SPEED_DOWNLOAD_T, &speed);
    t->progressDecision =
        t->progress(static_cast<long long>(now), static_cast<long long>(total), static_cast<long>(speed));
    return t->progressDecision ? 0 : 1;
}

// The transfer set-up of every request: the extra CA file added to the system's trust (a refused file is reported on
// the debugger output and fails the transfer), the proxy (an empty one means none, also none from the environment;
// with credentials a SOCKS5 proxy resolving names itself), the stall limit and the whole transfer's limit.
void SetCommonOptions(Transfer& t, const std::string& proxy, const std::string& proxyCredentials, int timeoutSec = -1) {
    net::TransferOptions options;
    options.caFile = HttpClient::CaFile();
    options.proxy = proxy;
    options.proxyCredentials = proxyCredentials;
    if (!proxy.empty() && !proxyCredentials.empty()) options.proxyType = CURLPROXY_SOCKS5_HOSTNAME;
    options.lowSpeedBytes = kLowSpeedBytes;
    options.lowSpeedSeconds = kLowSpeedSeconds;
    // 5 seconds become 5000 ms; -1 and 0 both become 0, the value for no limit.
    options.totalTimeoutMs = timeoutSec > 0 ? static_cast<long>(timeoutSec) * 1000 : 0;
    if (!t.setup.Apply(t.easy, options)) win::OutputDebugStringA(t.setup.ErrorLine().c_str());
    if (t.headers) curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(t.easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(t.easy, CURLOPT_XFERINFODATA, &t);
    // Curl leaves the progress function uncalled by default. It is switched on even for requests
    // without a progress callback, because a client stop reaches a running transfer through it.
    curl_easy_setopt(t.easy, CURLOPT_NOPROGRESS, 0L);
}

void InstallProgress(Transfer& t, HttpProgressCallback progress, bool uploadFigures) {
    if (!progress) return;
    t.progress = std::move(progress);
    t.uploadFigures = uploadFigures;
}

bool TransferFailed(CURL* easy, CURLcode result) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A transfer that curl finished still fails unless its status is 200 to 299: a 404 fails, as
    // does status 0, when no reply came.
    return result != CURLE_OK || status < 200 || status > 299;
}

// Thread body of Get and Post. It owns the transfer, so leaving by any path frees the handles and
// gives back the thread's token reference.
void RunRequest(std::unique_ptr<Transfer> t) {
    curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
    // Setting a body, even an empty one, is what turns the request into a POST.
    if (t->post) curl_easy_setopt(t->easy, CURLOPT_POSTFIELDS, "");
    const bool failed = TransferFailed(t->easy, t->setup.Perform(t->easy));
    // Cancel has already answered the callback by now, so the late result is dropped.
    if (t->token->IsCancelled()) return;
    HttpClient::InflateReply(t->reply);
    t->token->Complete(failed ? 1 : 0, t->reply);
}

void RunDownload(std::unique_ptr<Transfer> t) {
    curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
    const bool failed = TransferFailed(t->easy, t->setup.Perform(t->easy));
    ::close(t->fd);
    // Closed before the callback, so that it finds the file finished, and marked closed so that
    // the destructor does not close a number that may since belong to another file.
    t->fd = -1;
    std::string text;
    // Without a time limit a failed download removes its file and reports the network text. With
    // one, the partial file stays and the text is empty, so the caller has just the code to go by.
    if (failed && t->timeoutSec == -1) {
        std::error_code ec;
        std::filesystem::remove(t->path, ec);
        text = kNetError;
    }
    // A cancelled download does not call `done` at all.
    if (t->token->IsCancelled()) return;
    if (t->done) t->done(failed ? 1 : 0, text);
}

// Thread body of UploadFile. It drives the multi interface itself, so that a cancel or a stop can
// end the transfer between two polls even without a progress callback.
void RunUpload(std::unique_ptr<Transfer> t, HttpJsonCallback done) {
    curl_mimepart* part = curl_mime_addpart(t->mime);
    curl_mime_name(part, kPartFile);
    const CURLcode fileCode = curl_mime_filedata(part, t->path.c_str());
    part = curl_mime_addpart(t->mime);
    curl_mime_name(part, kPartOp);
    curl_mime_data(part, "", 0);
    part = curl_mime_addpart(t->mime);
    curl_mime_name(part, kPartInsertOnly);
    curl_mime_data(part, "", 0);
    curl_easy_setopt(t->easy, CURLOPT_MIMEPOST, t->mime);
    curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());

    // This path does not go through setup.Perform, so the result of the set-up is asked for here.
    // A local file that could not be attached fails the upload before anything is sent.
    bool failed = fileCode != CURLE_OK || t->setup.Check() != CURLE_OK;
    if (!failed) {
        curl_multi_add_handle(t->multi, t->easy);
        int running = 0;
        curl_multi_perform(t->multi, &running);
        while (running > 0 && !t->token->IsCancelled() && !t->threads->StopRequested()) {
            int fds = 0;
            const CURLMcode mc = curl_multi_poll(t->multi, nullptr, 0, kMultiWaitMs, &fds);
            if (mc != CURLM_OK) {
                std::fprintf(stderr, kFdsetFailed, static_cast<int>(mc));
                break;
            }
            curl_multi_perform(t->multi, &running);
        }
        // The transfer's own result decides, not the multi interface's.
        CURLcode result = CURLE_RECV_ERROR;
        int left = 0;
        // When the loop ended early there is no finished message for this handle; the result then
        // keeps its starting error and the upload counts as failed.
        while (CURLMsg* msg = curl_multi_info_read(t->multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == t->easy) result = msg->data.result;
        }
        failed = TransferFailed(t->easy, result);
    }
    if (t->token->IsCancelled()) return;
    // Claims the one answer, so that a cancel arriving at this moment and this thread cannot both
    // complete the request.
    if (!t->token->TakeCompletion()) return;
    HttpClient::AnswerJson(done, failed ? 1 : 0, t->reply);
}

// Runs `run` with the transfer on one of the client's threads and answers the caller's token. When no thread takes
// it (the client is stopping, or no thread can be made), `refuse` answers on the caller's thread instead, both
// references of the token go, and the answer is null.
template <typename Run>
PostCbToken* StartTransfer(win::ThreadGroup& threads, std::unique_ptr<Transfer> t, Run run,
                           const std::function<void(Transfer&)>& refuse) {
    t->threads = &threads;
    PostCbToken* token = t->token;
    // A raw pointer keeps the lambda copyable, which a captured unique_ptr would not. Once Start
    // succeeds, the thread owns the transfer and may already have deleted it, so only `token`,
    // held by the caller's reference, is used after that.
    Transfer* raw = t.release();
    if (threads.Start([raw, run = std::move(run)] { run(std::unique_ptr<Transfer>(raw)); })) return token;
    // No thread took the transfer, so ownership comes back here and the destructor cleans up as
    // usual.
    std::unique_ptr<Transfer> back(raw);
    refuse(*back);
    back.reset();      // the thread's reference
    token->Release();  // the caller's
    return nullptr;
}

}  // namespace

std::mutex HttpClient::caMutex_;
std::string HttpClient::caFile_;

namespace {
std::mutex g_instanceMutex;
HttpClient* g_instance = nullptr;
}  // namespace

IHttpClient* IHttpClient::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance) return g_instance;
    g_instance = new HttpClient;  // lives until Release, or until the library is unloaded
    // Registered once per process although Release and a later call can create several clients.
    // The step calls Release instead of holding a pointer, so it deletes whichever client exists
    // then, or none.
    static const bool unloadStep = [] {
        win::OnLibraryUnload([] { IHttpClient::Release(); });
        // The trust stores the client's transfers keep go with the library too.
        win::FreeOnLibraryUnload(&net::TrustStore::ReleaseKept);
        return true;
    }();
    (void)unloadStep;
    return g_instance;
}

void IHttpClient::Release() {
    HttpClient* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        // Taken out under the lock, so two callers cannot delete the same client; the second finds
        // null. A later GetInstance creates a new one.
        std::swap(instance, g_instance);
    }
    delete instance;  // stops and joins its requests, outside the lock their completions may need
}

// Raises the stop flag without waiting or deleting. Running transfers notice it in OnProgress or
// in the upload loop; the joining is left to Release.
void HttpClient::StopRequests() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance) g_instance->threads_.RequestStop();
}

// Affects requests started afterwards: SetCommonOptions copies the path while a request is being
// set up.
void HttpClient::SetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(caMutex_);
    caFile_ = path;
}

std::string HttpClient::CaFile() {
    std::lock_guard<std::mutex> lock(caMutex_);
    return caFile_;
}

void HttpClient::InflateReply(std::string& reply) {
    // 0x1F 0x8B opens a gzip stream. If inflating fails the reply stays packed, and AnswerJson
    // then reports it as unreadable.
    if (reply.size() >= 2 && static_cast<unsigned char>(reply[0]) == 0x1F &&
        static_cast<unsigned char>(reply[1]) == 0x8B) {
        std::string out;
        if (base::GzipInflate(reply.data(), reply.size(), out) == base::InflateStatus::kOk) reply = std::move(out);
        return;
    }
    // A plain reply ends at its first NUL byte; whatever follows would spoil the JSON reading.
    const size_t nul = reply.find('\0');
    if (nul != std::string::npos) reply.resize(nul);
}

// Turns a reply into one call of `done`. A failed transfer gives its code and the network text, an
// unreadable reply gives 1 and the raw text, and an object without "code" gives 0 with no message.
// {"code":"12","message":"x"} gives 12, "x" and the whole object.
void HttpClient::AnswerJson(const HttpJsonCallback& done, int code, const std::string& reply) {
    if (!done) return;
    Json::Value null;
    if (code != 0) return done(code, kNetError, null);
    Json::Value root;
    std::string unreadable;
    if (!base::ReadJson(reply, &root, &unreadable)) {
        win::OutputDebugStringA((kReplyUnreadable + unreadable + "\n").c_str());
        return done(1, reply, null);
    }
    int replyCode = 0;
    std::string message;
    try {
        if (!root.isObject() || !root.isMember("code")) return done(0, "", null);
        const Json::Value& c = root["code"];
        if (c.isString()) {
            // A numeric text counts as a number: "12" gives 12, while a text without leading
            // digits gives 0.
            replyCode = static_cast<int>(std::strtol(c.asCString(), nullptr, 10));
        } else {
            // A value that does not convert to int throws and ends in the handler below, as does a
            // "message" that has no text form.
            replyCode = c.asInt();
        }
        message = root.isMember("message") ? root["message"].asString() : std::string(kNetError);
    } catch (const std::exception&) {
        return done(0, "", null);
    }
    done(replyCode, message, root);
}

PostCbToken* HttpClient::Get(const std::string& url, const std::string& proxy, const std::string& header,
                             const std::string& proxyCredentials, HttpJsonCallback done) {
    return Request(url, proxy, header, proxyCredentials, std::move(done), false);
}

PostCbToken* HttpClient::Post(const std::string& url, const std::string& proxy, const std::string& header,
                              const std::string& proxyCredentials, HttpJsonCallback done) {
    return Request(url, proxy, header, proxyCredentials, std::move(done), true);
}

PostCbToken* HttpClient::Request(const std::string& url, const std::string& proxy, const std::string& header,
                                 const std::string& proxyCredentials, HttpJsonCallback done, bool post) {
    EnsureCurl();
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) {
        // Answered on the caller's thread before returning; the null result means there is no
        // token to cancel or release.
        AnswerJson(done, 1, "");
        return nullptr;
    }
    auto handler = [done](int code, std::string reply) { AnswerJson(done, code, reply); };
    auto* token = new PostCbToken(handler);  // the thread's reference
    // Two references, because thread and caller finish in either order; the caller has to release
    // the returned one.
    token->AddRef();                         // the caller's reference
    t->token = token;
    t->url = url;
    t->post = post;
    if (!header.empty()) t->headers = curl_slist_append(nullptr, (kHeaderLine + header).c_str());
    SetCommonOptions(*t, proxy, proxyCredentials);
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, AppendReply);
    // The address stays good after the move below, since only the ownership moves and not the
    // Transfer itself.
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    return StartTransfer(threads_, std::move(t), &RunRequest,
                         [](Transfer& refused) { refused.token->Complete(1, ""); });
}

PostCbToken* HttpClient::Download(const std::string& url, const std::string& proxy, const std::string& header,
                                  const std::string& proxyCredentials, const std::string& localPath,
                                  HttpDoneCallback done, HttpProgressCallback progress, int timeoutSec) {
    EnsureCurl();
    std::error_code ec;
    const std::filesystem::path target(localPath);
    // An error here is not looked at: without the folder the open below fails and is reported.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // An existing file is emptied at once, before the transfer has brought anything.
    const int fd = ::open(localPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (done) done(1, kOpenFileFailed + localPath);
        return nullptr;
    }
    auto t = std::make_unique<Transfer>();
    t->fd = fd;
    t->easy = curl_easy_init();
    if (!t->easy) {
        // Closes the file before the callback runs.
        t.reset();
        if (done) done(1, kCurlInitFailed);
        return nullptr;
    }
    // Made without a handler: the result of a download goes through t->done, and the token carries
    // the cancel mark.
    auto* token = new PostCbToken;
    token->AddRef();
    t->token = token;
    t->url = url;
    t->path = localPath;
    t->timeoutSec = timeoutSec;
    t->done = std::move(done);
    if (!header.empty()) t->headers = curl_slist_append(nullptr, (kDownloadHeaderLine + header).c_str());
    SetCommonOptions(*t, proxy, proxyCredentials, timeoutSec);
    // Makes curl fail on a status of 400 or more, so that an error page is not saved as the file's
    // content.
    curl_easy_setopt(t->easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, WriteFile);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    InstallProgress(*t, std::move(progress), false);
    return StartTransfer(threads_, std::move(t), &RunDownload, [](Transfer& refused) {
        ::close(refused.fd);
        // Marked closed because the transfer's destructor still runs after this.
        refused.fd = -1;
        std::error_code removeError;
        std::filesystem::remove(refused.path, removeError);
        if (refused.done) refused.done(1, kNetError);
    });
}

PostCbToken* HttpClient::UploadFile(const std::string& url, const std::string& localPath, const std::string& proxy,
                                    const std::string& header, const std::string& proxyCredentials,
                                    HttpJsonCallback done, HttpProgressCallback progress, int timeoutSec) {
    EnsureCurl();
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    t->multi = curl_multi_init();
    if (!t->easy || !t->multi) {
        // Frees whichever of the two handles was made.
        t.reset();
        AnswerJson(done, 1, "");
        return nullptr;
    }
    auto* token = new PostCbToken;
    token->AddRef();
    t->token = token;
    t->url = url;
    t->path = localPath;
    t->mime = curl_mime_init(t->easy);
    if (!header.empty()) t->headers = curl_slist_append(nullptr, (kHeaderLine + header).c_str());
    // A header name with nothing after the colon makes curl leave that header out, so the body is
    // sent without waiting for a "100 Continue".
    t->headers = curl_slist_append(t->headers, kNoExpect);
    SetCommonOptions(*t, proxy, proxyCredentials, timeoutSec);
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    InstallProgress(*t, std::move(progress), true);
    return StartTransfer(
        threads_, std::move(t), [done](std::unique_ptr<Transfer> tr) { RunUpload(std::move(tr), done); },
        [done](Transfer&) { AnswerJson(done, 1, ""); });
}

std::string HttpClient::Escape(const std::string& text) { return base::Url::Escape(text); }

std::string HttpClient::Unescape(const std::string& text) { return base::Url::Unescape(text); }

}  // namespace Http
