// The crash upload and the crash report over libcurl, replies read with jsoncpp.
#include "CrashUploader.h"

#include <curl/curl.h>
#include <json/json.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "Trace.h"
#include "base/ConfigText.h"
#include "base/FileIo.h"
#include "base/JsonRead.h"
#include "base/SecretMask.h"
#include "base/StrUtil.h"
#include "net/CaFileSettings.h"
#include "net/TransferSetup.h"

namespace {

// Uploads the crash zip and sends the crash report over HTTPS. The address must first be set by
// LoadServerAddress or SetServer, since both requests return 1 at once while the host is empty.
// UploadCrashZip and SendCrashReport build a URL on BaseUrl and hand it to HttpUploadFile or
// HttpPostUrl, where true means failure. The reply text then goes through ParseObject and
// ReadCode, and the "code" found there becomes the result, with 0 for success.
constexpr char kConfigSub[] = "config/app.config";
constexpr char kHostKey[] = "server.quibra.app.host";
constexpr char kPortKey[] = "server.quibra.app.port";
constexpr const char* kCaFileKey = net::kClientCaFileKey;
constexpr char kUploadTimeoutKey[] = "faultpost.uploadTimeoutMs";
constexpr char kOpenFailed[] = "CreateFileA fail = %d %s";
constexpr char kHostLine[] = "host = %s";
constexpr char kPortLine[] = "port = %s";
constexpr char kScheme[] = "https://";
constexpr char kUploadPath[] = "/learn/app/clientapi/live/upload/uploadFile.do?nonGzip=1&folderName=vklivecrash";
constexpr char kReportPath[] = "/learn/app/clientapi/live/savePcCrash.do?nonGzip=1&platform=2&version=";
constexpr char kUserMessage[] = "&userMessage=";
constexpr char kLogUrl[] = "&logUrl=";
constexpr char kPerformFailed[] = "curl_easy_perform() failed:%s";
constexpr char kLine[] = "%s";
constexpr char kReplyUnreadable[] = "reply unreadable: %s";
constexpr char kFilePart[] = "file";
constexpr char kNoExpect[] = "Expect:";
constexpr int kUploadAttempts = 3;
constexpr long kUploadLowSpeedSeconds = 20;
constexpr long kReportLowSpeedSeconds = 30;
constexpr long kReportTimeoutSeconds = 15;

// libcurl may call this several times for one reply, so each piece is appended by length; the data
// has no closing zero. Returning a count other than the one received would make libcurl abort the
// transfer. `userData` must be the std::string set as CURLOPT_WRITEDATA.
size_t AppendReply(char* data, size_t size, size_t count, void* userData) {
    static_cast<std::string*>(userData)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// Sets a transfer up with the extra CA file added to the system's trust; a refused file is traced and then fails
// the transfer.
void SetUp(CURL* curl, net::TransferSetup& setup, net::TransferOptions options, const std::string& caFile) {
    options.caFile = caFile;
    if (!setup.Apply(curl, options)) Trace(kLine, setup.ErrorLine().c_str());
}

// Performs a set-up transfer; true on failure (traced).
bool PerformFailed(CURL* curl, const net::TransferSetup& setup) {
    const CURLcode rc = setup.Perform(curl);
    if (rc == CURLE_OK) return false;
    Trace(kPerformFailed, curl_easy_strerror(rc));
    return true;
}

// Valid JSON that is no object, such as "[1]", also gives false. ReadCode and UploadCrashZip rely
// on that, because they look members up by name, which jsoncpp allows only on objects and null.
bool ParseObject(const std::string& text, Json::Value* out) {
    if (text.empty()) return false;
    std::string unreadable;
    if (!base::ReadJson(text, out, &unreadable)) {
        Trace(kReplyUnreadable, unreadable.c_str());
        return false;
    }
    return out->isObject();
}

// The member "code" as an integer: missing reads as 0; false when it cannot be read as one.
bool ReadCode(const Json::Value& reply, int* code) {
    const Json::Value& v = reply["code"];
    if (v.isNull()) {
        *code = 0;
        return true;
    }
    // A quoted number such as "0" is refused, while a boolean is convertible in jsoncpp, so true
    // reads as 1.
    if (!v.isConvertibleTo(Json::intValue) || v.isString()) return false;
    *code = v.asInt();
    return true;
}

// The pairs of a configuration text with the blanks around each key and value trimmed, so "key = value" reads as
// the client reads "key=value". The first occurrence of a key wins.
std::map<std::string, std::string> TrimmedConfigPairs(const std::string& text) {
    std::map<std::string, std::string> pairs;
    base::ParseConfigText(
        text,
        [&pairs](const base::ConfigLine& line) {
            if (line.kind != base::ConfigLine::kPair) return;
            // emplace leaves an existing entry alone, which is what makes the first occurrence
            // win; assigning through [] would let the last one win.
            pairs.emplace(base::TrimText(line.key), base::TrimText(line.value));
        },
        base::TrailingCr::kDrop);
    return pairs;
}

// A missing key and a key with an empty value look the same to the caller.
std::string ValueOf(const std::map<std::string, std::string>& pairs, const char* key) {
    auto it = pairs.find(key);
    return it == pairs.end() ? std::string() : it->second;
}

}  // namespace

// Works on bytes, so each byte of a UTF-8 character is escaped by itself: "é" (C3 A9) becomes
// "%C3%A9" and a blank "%20". The loop variable is unsigned because a negative char would give a
// negative index into kHex.
std::string EscapeQueryValue(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void CrashUploader::SetServer(std::string host, std::string port, std::string caFile) {
    host_ = std::move(host);
    port_ = std::move(port);
    caFile_ = std::move(caFile);
}

void CrashUploader::LoadServerAddress(const std::string& exeDir) {
    const std::string path = exeDir + kConfigSub;
    // Opened only as a probe, so that errno can be traced; ReadWholeFile does the reading. On
    // failure the members keep the values they had.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        Trace(kOpenFailed, errno, path.c_str());
        return;
    }
    std::fclose(f);
    std::string text;
    base::ReadWholeFile(path, text);
    const std::map<std::string, std::string> pairs = TrimmedConfigPairs(text);
    host_ = ValueOf(pairs, kHostKey);
    port_ = ValueOf(pairs, kPortKey);
    caFile_ = ValueOf(pairs, kCaFileKey);
    const std::string limit = ValueOf(pairs, kUploadTimeoutKey);
    if (!limit.empty()) {
        char* end = nullptr;
        const long long ms = std::strtoll(limit.c_str(), &end, 10);
        // The whole text must be a number: "5000" is taken, while "5000ms" stops at "m" and leaves
        // the present limit, as do "0" and "-1".
        if (end != nullptr && *end == '\0' && ms > 0) uploadTimeoutMs_ = static_cast<long>(ms);
    }
    Trace(kHostLine, host_.c_str());
    Trace(kPortLine, port_.c_str());
}

std::string CrashUploader::BaseUrl() const {
    std::string url = kScheme + host_;
    if (!port_.empty()) url += ":" + port_;
    return url;
}

// The attempts follow one another without a pause. `result` changes only when a code has been
// read, so code 5 followed by two failed transfers returns 5, and three failed transfers return 1.
// A reply object without "code" counts as success.
int CrashUploader::UploadCrashZip(const std::string& zipPath, std::string* fileUrl) {
    if (host_.empty()) return 1;
    const std::string url = BaseUrl() + kUploadPath;
    TraceText(base::MaskSecrets(url));
    int result = 1;
    for (int attempt = 0; attempt < kUploadAttempts; ++attempt) {
        // A fresh string for each attempt: AppendReply only appends, so a shared one would put the
        // remains of an earlier reply in front of the next.
        std::string reply;
        if (HttpUploadFile(url, zipPath, &reply)) continue;
        TraceText(base::MaskSecrets(reply));
        Json::Value root;
        if (!ParseObject(reply, &root)) continue;
        int code = 0;
        if (!ReadCode(root, &code)) continue;
        const Json::Value& body = root["body"];
        // A missing or null "body" is accepted and gives an empty address. Any other type that is
        // no object spoils the attempt, and must not reach the lookup of "url" by name.
        if (!body.isNull() && !body.isObject()) continue;
        std::string fileAddress;
        if (body.isObject() && body["url"].isString()) fileAddress = body["url"].asString();
        if (fileUrl) *fileUrl = fileAddress;
        result = code;
        if (code == 0) return 0;
    }
    return result;
}

int CrashUploader::SendCrashReport(const std::string& version, const std::string& description,
                                   const std::string& logUrl) {
    if (host_.empty()) return 1;
    std::string url = BaseUrl() + kReportPath + EscapeQueryValue(version);
    // The log address is sent only along with a description. A single blank, as ReportMode passes
    // when it has no pipe, is not empty and so keeps the address in the query.
    if (!description.empty()) {
        url += kUserMessage + EscapeQueryValue(description) + kLogUrl + EscapeQueryValue(logUrl);
    }
    TraceText(base::MaskSecrets(url));
    std::string reply;
    if (HttpPostUrl(url, &reply, kReportTimeoutSeconds)) return 1;
    TraceText(base::MaskSecrets(reply));
    Json::Value root;
    int code = 1;
    if (!ParseObject(reply, &root) || !ReadCode(root, &code)) return 1;
    return code;
}

bool CrashUploader::HttpUploadFile(const std::string& url, const std::string& filePath, std::string* reply) {
    net::TransferSetup setup;  // outlives the easy handle
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return true;
    CURL* h = curl.get();
    net::TransferOptions options;
    options.lowSpeedSeconds = kUploadLowSpeedSeconds;
    // A server that trickles its answer must not hold the report process (and its one-process lock) for ever.
    options.totalTimeoutMs = uploadTimeoutMs_;
    options.followRedirects = false;
    SetUp(h, setup, options, caFile_);
    // Neither the MIME tree nor the header list is copied by curl_easy_setopt, so both must stay
    // alive until PerformFailed returns. Being declared after the easy handle, they are also
    // released before it.
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(h));
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, kFilePart);
    curl_mime_filedata(part, filePath.c_str());
    // A header name without a value removes libcurl's own "Expect: 100-continue", which could hold
    // the upload back while it waits for an interim answer.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, kNoExpect));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    // Status 400 and above becomes a failed transfer, so UploadCrashZip goes on to its next
    // attempt without parsing an error page.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, reply);
    return PerformFailed(h, setup);
}

bool CrashUploader::HttpPostUrl(const std::string& url, std::string* reply, long timeoutSeconds) {
    net::TransferSetup setup;  // outlives the easy handle
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return true;
    CURL* h = curl.get();
    net::TransferOptions options;
    options.lowSpeedSeconds = kReportLowSpeedSeconds;
    // The limit is wanted in milliseconds: 15 seconds become 15000, and zero or a negative number
    // becomes 0.
    options.totalTimeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0;
    SetUp(h, setup, options, caFile_);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, reply);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // All parameters travel in the URL. Setting the fields with size 0 gives a POST without a
    // body; left unset, libcurl would ask its read callback for one, which by default reads
    // standard input.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
    return PerformFailed(h, setup);
}
