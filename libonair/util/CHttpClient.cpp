// One libcurl easy handle with one request's settings and reply.
#include "util/CHttpClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/TempFolder.h"
#include "common/KeyValueStore.h"
#include "net/CaFileSettings.h"
#include "net/TrustStore.h"
#include "util/OnairLog.h"
#include "win/LibraryUnload.h"

namespace VKLIVE_COMMON {

const char* const kHttpCaFileKey = net::kMediaCaFileKey;
const char* const kHttpUploadTimeLimitKey = "vksdk.http.uploadTimeLimitMs";
const char* const kHttpUploadTempDirKey = "vksdk.http.uploadTempDir";
const char* const kHttpTimeoutKey = "vksdk.http.timeoutMs";

namespace {

// A time-out must be above this to take effect: perform turns 500 into no limit and passes 501 on
// as 501 ms. An object whose setTimeout was never called holds 0 and so runs without a limit.
constexpr int kNoTimeoutLimitMs = 500;
constexpr int64_t kDefaultUploadTimeLimitMs = 300000;
constexpr size_t kBlockSize = 16384;
constexpr const char* kPartName = "file";
constexpr const char* kPartType = "application/octet-stream; charset=utf-8";
constexpr const char* kCompressedSuffix = ".zip";
// zlib mode: write, binary, level 6, filtered strategy.
constexpr const char* kGzipMode = "wb6f";
// mkstemp needs the six trailing X characters and overwrites them in place.
constexpr const char* kTempPattern = "vksdk_upload_XXXXXX";

// libcurl's global set-up, once when the library loads, before any request thread.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};
CurlGlobal g_curlGlobal;

// The trust stores this library's transfers keep are freed when it is unloaded.
const bool kTrustFreedAtUnload = (win::FreeOnLibraryUnload(&net::TrustStore::ReleaseKept), true);

// The setting's folder, else the shared temporary folder; empty when the private temporary folder is refused.
std::string TempFolder() {
    std::string folder = Settings().Get(kHttpUploadTempDirKey);
    if (!folder.empty()) return folder;
    return base::GetTempFolder();
}

// A new, empty, unique file in the temporary folder; -1 on failure.
int MakeTempFile(std::string& path) {
    // On success the caller owns both the descriptor and the file at `path`, which it must unlink.
    // An empty folder has to be refused first, because back() on an empty string is undefined.
    std::string folder = TempFolder();
    if (folder.empty()) {
        path.clear();
        return -1;
    }
    if (folder.back() != '/') folder += '/';
    path = folder + kTempPattern;
    int fd = mkstemp(path.data());
    if (fd < 0) path.clear();
    return fd;
}

// Takes over `fd` and closes it on every path: directly before gzdopen has succeeded, through
// gzclose afterwards. True only when the whole source was read and the compressed stream was
// finished.
bool Compress(const std::string& source, int fd) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) {
        close(fd);
        return false;
    }
    gzFile out = gzdopen(fd, kGzipMode);
    if (out == nullptr) {
        close(fd);
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char block[kBlockSize];
    for (;;) {
        size_t n = std::fread(block, 1, sizeof(block), in);
        // gzwrite counts uncompressed bytes, so anything but n is a failure.
        if (n > 0 && gzwrite(out, block, static_cast<unsigned>(n)) != static_cast<int>(n)) {
            ok = false;
            break;
        }
        // A short block means end of file or a read error, and only ferror tells them apart. A
        // 40000-byte file gives 16384, 16384 and 7232, then stops; one of 32768 bytes needs a
        // third read that returns 0 and writes nothing.
        if (n < sizeof(block)) {
            ok = !std::ferror(in);
            break;
        }
    }
    // gzclose writes out the buffered data and the gzip trailer, so a full disk may show only
    // here.
    if (gzclose(out) != Z_OK) ok = false;
    std::fclose(in);
    return ok;
}

// Overwriting is required: the target already exists from mkstemp and may hold part of a failed
// compression.
bool CopyTo(const std::string& source, const std::string& target) {
    std::error_code ec;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace

int CHttpClient::defaultTimeoutMs() {
    const int64_t limit = Settings().GetInt(kHttpTimeoutKey, kDefaultTimeoutMs);
    // The upper bound keeps the cast from overflowing: 3000000000 does not fit an int and gives
    // 12000.
    return limit > 0 && limit <= INT32_MAX ? static_cast<int>(limit) : kDefaultTimeoutMs;
}

CHttpClient::CHttpClient() {
    handle_ = curl_easy_init();
    if (handle_ == nullptr) return;
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    // No-body mode makes the default request a HEAD. Setting CURLOPT_POST or CURLOPT_MIMEPOST
    // later switches it off again.
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CHttpClient::OnWrite);
    // The handle keeps raw pointers to errorBuffer_ and response_, so the object must stay at its
    // address for as long as the handle lives.
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &response_);
    caFile_ = Settings().Get(kHttpCaFileKey);
}

CHttpClient::~CHttpClient() {
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    // Freed after the handle, which refers to the form until its own clean-up.
    if (form_ != nullptr) curl_mime_free(form_);
}

// May run several times per reply, each call appending one chunk. Returning any other number than
// the bytes received makes libcurl abort the transfer.
size_t CHttpClient::OnWrite(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// libcurl copies the line. The list reaches the handle only when perform or upload runs.
void CHttpClient::addHeader(const std::string& line) { headers_ = curl_slist_append(headers_, line.c_str()); }

bool CHttpClient::SetUp(long totalTimeoutMs) {
    net::TransferOptions options;
    options.caFile = caFile_;
    options.totalTimeoutMs = totalTimeoutMs;
    // Both callers go on to setup_.Perform whatever this answers; errorText asks setup_ for the
    // refusal afterwards.
    if (setup_.Apply(handle_, options)) return true;
    ONAIR_LOGE("%s", setup_.ErrorLine().c_str());
    return false;
}

bool CHttpClient::perform() {
    response_.clear();
    if (handle_ == nullptr) return false;
    if (!body_.empty()) {
        curl_easy_setopt(handle_, CURLOPT_POST, 1L);
        // libcurl does not copy this buffer, so body_ must not change until Perform returns. The
        // explicit size lets a body contain zero bytes.
        curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body_.data());
        curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
    }
    if (headers_ != nullptr) curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    if (url_.empty()) {
        resultCode_ = CURLE_URL_MALFORMAT;
        return false;
    }
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    SetUp(timeoutMs_ > kNoTimeoutLimitMs ? static_cast<long>(timeoutMs_) : 0L);
    resultCode_ = setup_.Perform(handle_);
    return resultCode_ == CURLE_OK;
}

int CHttpClient::upload() {
    response_.clear();
    std::error_code ec;
    // The error_code overload keeps a missing or unreachable path from throwing; a directory is
    // refused as well.
    if (uploadFile_.empty() || !std::filesystem::is_regular_file(uploadFile_, ec)) return -1;
    std::string tempPath;
    int fd = MakeTempFile(tempPath);
    if (fd < 0) return -1;
    // The server sees a name built from the caller's file, not the temporary one: "/data/log.txt"
    // is sent as "log.txt.zip".
    const std::string sourceName = std::filesystem::path(uploadFile_).filename().string();
    std::string sentName = sourceName + kCompressedSuffix;
    if (!Compress(uploadFile_, fd)) {
        // Compression failed: send a copy of the file itself.
        sentName = sourceName;
        if (!CopyTo(uploadFile_, tempPath)) {
            unlink(tempPath.c_str());
            return -1;
        }
    }
    int result = 0;
    if (handle_ == nullptr) {
        result = -2;
    } else {
        form_ = curl_mime_init(handle_);
        curl_mimepart* part = curl_mime_addpart(form_);
        curl_mime_name(part, kPartName);
        curl_mime_filedata(part, tempPath.c_str());
        // Must follow curl_mime_filedata, which sets the part's file name to that of the temporary
        // file.
        curl_mime_filename(part, sentName.c_str());
        curl_mime_type(part, kPartType);
        if (headers_ != nullptr) curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
        // Asks for a gzip reply, which libcurl unpacks before OnWrite sees it.
        curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(handle_, CURLOPT_MIMEPOST, form_);
        if (url_.empty()) {
            result = CURLE_URL_MALFORMAT;
            resultCode_ = result;
        } else {
            curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
            int64_t limit = Settings().GetInt(kHttpUploadTimeLimitKey, kDefaultUploadTimeLimitMs);
            SetUp(limit > 0 ? static_cast<long>(limit) : 0L);
            result = setup_.Perform(handle_);
            resultCode_ = result;
        }
    }
    // libcurl reads the file during Perform, so it can be removed only now.
    unlink(tempPath.c_str());
    return result;
}

std::string CHttpClient::errorText() const {
    if (setup_.Refused()) return setup_.ErrorLine();
    if (errorBuffer_[0] != '\0') return errorBuffer_;
    // Covers results set without a transfer, such as the empty URL on a new object, where the
    // error buffer is still blank.
    if (resultCode_ != 0) return curl_easy_strerror(static_cast<CURLcode>(resultCode_));
    return std::string();
}

}  // namespace VKLIVE_COMMON
