// A complete request record for the HTTP service's record requests: what to send, where the reply goes, how the
// server context completes and vets it, and who hears the result. Reference-counted: it starts with one reference;
// the service takes another while the transfer is in flight and drops it after the completion ran.
//
// Threads: filled by its creator before it is handed to the service; then the service's pool thread uses the
// transfer fields and the UI thread the reply and completions. Never touched by two threads at once.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/RefObj.h"
#include "base/Url.h"

class HttpContext;
class IHttpClient;

class HttpReq : public base::RefObj {
public:
    using MessageCompletion = std::function<void(int code, std::string message)>;
    using ReplyCompletion = std::function<void(int code, const std::string& reply)>;
    // (bytes so far, total bytes, bytes per second, the record); answering false stops the transfer.
    using Progress = std::function<bool(int64_t now, int64_t total, long bytesPerSecond, void* record)>;

    struct FileCloser {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };

    static constexpr int kMethodPost = 1;
    static constexpr int kKindBody = 0;
    static constexpr int kKindFile = 1;
    static constexpr int kModeText = 0;
    static constexpr int kModeFile = 1;

    const base::Url& GetUrl() const { return signUrl; }
    int GetTimeout() const { return stallTimeout; }
    HttpContext* GetContext() const { return context; }
    bool IsLogOn() const { return logOn; }
    bool IsMuted() const { return muted; }

    // Delivers a result: the reply completion with (code, reply) for code 0 and (code, "") otherwise; else the
    // message completion with (code, text); else nothing.
    void OnResult(int code, std::string text);

    int method = 0;                  // kMethodPost: POST; anything else: no POST flag
    base::Url signUrl;               // the address the "headerMap" signature covers (with an empty body)
    base::Url requestUrl;            // the address requested; the context completes it
    std::string localPath;           // file mode: the reply's file; file kind: the file sent as part "image"
    std::string shownBody;           // a body text the contexts show in their reply log
    std::string body;                // POST data (kind 0)
    int stallTimeout = 0;            // seconds under 1 byte per second before the transfer is abandoned
    HttpContext* context = nullptr;  // server context, may be null; outlives the request
    int kind = kKindBody;
    int mode = kModeText;
    bool logOn = false;       // log the exchange at INFO after the transfer
    bool muted = false;       // no completion is called
    bool adjustReq = false;   // call the context's AdjustReq(HttpReq*) before the transfer
    bool adjustResp = false;  // call the context's AdjustResp(code, HttpReq*) after it
    MessageCompletion onMessage;
    ReplyCompletion onReply;                      // preferred over onMessage
    std::string reply;                            // the reply body (text mode)
    std::string shownPath;                        // the file name shown in the download log line
    Progress uploadProgress;                      // delivered on the UI thread
    Progress downloadProgress;                    // delivered on the UI thread
    std::unique_ptr<std::FILE, FileCloser> file;  // open output file in file mode, from Req to the transfer's end
    CURL* curl = nullptr;                         // set by the service for the transfer
    IHttpClient* service = nullptr;               // set by the service

protected:
    ~HttpReq() override = default;  // released through RefObj
};
