// One libcurl easy handle with one request's settings and its reply: the transport under the library's request
// objects (HttpAsyn, VKL::Http). Knows nothing of the servers it talks to.
//
// Every request is set up through net::TransferSetup: TLS peer and host verification stay on, and the extra CA file of
// the setting "vksdk.http.caFile" (read when the handle is made) is added to the system's trust; a file that cannot
// be read or holds no certificate fails the request, logs the refusal line once and makes it the error text; no
// proxy, none from the environment either. Uploads are bounded by "vksdk.http.uploadTimeLimitMs" (default 300000) and
// compress into a unique file in "vksdk.http.uploadTempDir" (default the system temporary folder); the caller's file is
// never moved or deleted.
//
// Threads: one object belongs to one thread at a time (the caller's while it is set up, then the request's worker).
#pragma once

#include <curl/curl.h>

#include <string>

#include "net/TransferSetup.h"

namespace VKLIVE_COMMON {

extern const char* const kHttpCaFileKey;           // "vksdk.http.caFile"
extern const char* const kHttpUploadTimeLimitKey;  // "vksdk.http.uploadTimeLimitMs"
extern const char* const kHttpUploadTempDirKey;    // "vksdk.http.uploadTempDir"
extern const char* const kHttpTimeoutKey;          // "vksdk.http.timeoutMs"

class CHttpClient {
public:
    static constexpr int kDefaultTimeoutMs = 12000;
    // The time-out of a request: the setting vksdk.http.timeoutMs, kDefaultTimeoutMs when it holds no positive value.
    static int defaultTimeoutMs();

    CHttpClient();
    virtual ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Runs the request: a non-empty body makes it a POST, an empty one a HEAD (no-body mode). True on success (an
    // HTTP error status is a success). A time-out of 500 ms or less sets none.
    bool perform();
    // Compresses the upload file (gzip, "<name>.zip") and sends it as the multipart part "file"; when compression
    // fails, sends a copy. Answers the libcurl code, -1 when the file cannot be read, -2 without a handle, 3 for an
    // empty URL.
    int upload();
    // The CA file's refusal line, else the error buffer, else libcurl's text for a non-zero result code, else "".
    std::string errorText() const;

    void setUrl(const std::string& url) { url_ = url; }
    void setBody(const std::string& body) { body_ = body; }
    void setUploadFile(const std::string& path) { uploadFile_ = path; }
    void setTimeout(int ms) { timeoutMs_ = ms; }
    void addHeader(const std::string& line);

    const std::string& response() const { return response_; }
    const std::string& url() const { return url_; }
    int timeout() const { return timeoutMs_; }
    int resultCode() const { return resultCode_; }
    CURL* handle() const { return handle_; }

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    // Sets the handle up for a request with the given time limit (0: none); false when the CA file is refused.
    bool SetUp(long totalTimeoutMs);

    CURL* handle_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_mime* form_ = nullptr;
    int resultCode_ = 0;
    char errorBuffer_[CURL_ERROR_SIZE] = {0};
    std::string response_;
    std::string url_;
    std::string body_;
    std::string uploadFile_;
    int timeoutMs_ = 0;
    std::string caFile_;
    net::TransferSetup setup_;
};

}  // namespace VKLIVE_COMMON
