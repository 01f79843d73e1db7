// The one transport under both live back-end clients: a request's URL (the base address and the request's path from
// the request table), its header lines (the client's set, then the JSON content type for JSON bodies), the post over
// the library's HTTP client, the HTTP-DNS lookup and the system resolver. Tests may replace the two posts.
//
// Threads: any thread. Post hands the request to a worker thread of the HTTP client and returns; the header provider
// runs once on the calling thread while the request is set up, and the reply once on the worker thread (on the
// calling thread when no thread could be started: (-1, "thread create error.")). PostSync performs the request on
// the calling thread and has called the reply when it returns. Replacing the posts affects requests sent afterwards;
// a request already sent keeps its post.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "liveapi/LiveBody.h"
#include "liveapi/LiveHeaders.h"

namespace liveapi {

class LiveTransport {
public:
    using HeaderList = LiveHeaders::List;
    using HeaderProvider = std::function<void(HeaderList&)>;
    // Transport outcome: (0 when the request was performed, else the transport's code; its text; the reply body).
    // An HTTP error status is no transport failure: its body is handed on.
    using ReplyFn = std::function<void(int ec, const std::string& error, const std::string& body)>;
    // The same with libcurl's code of the transfer (0 when it succeeded or never ran), for a reader that tells one
    // failure from another.
    using TransferReplyFn =
        std::function<void(int ec, int curlCode, const std::string& error, const std::string& body)>;
    using PostFn = std::function<void(const std::string& url, const std::string& body, HeaderProvider headers,
                                      TransferReplyFn reply)>;
    using SyncPostFn =
        std::function<void(const std::string& url, const std::string& body, int timeoutMs, ReplyFn reply)>;

    // The process's transport, shared by both clients.
    static LiveTransport& Instance();

    // Replaces the posts; a null one restores the library's HTTP client.
    void Replace(PostFn post, SyncPostFn syncPost);

    // Posts `body` to `baseUrl` + its request's path with the provider's lines (and the JSON content type for a JSON
    // body).
    void Send(const std::string& baseUrl, const LiveBody& body, HeaderProvider headers, ReplyFn reply) const;
    void Send(const std::string& baseUrl, const LiveBody& body, HeaderProvider headers, TransferReplyFn reply) const;
    void Post(const std::string& url, const std::string& body, HeaderProvider headers, TransferReplyFn reply) const;
    void PostSync(const std::string& url, const std::string& body, int timeoutMs, ReplyFn reply) const;

    // HTTP-DNS lookup of `host` (blocks up to LiveSettings::HttpDnsTimeoutMs): a dotted IPv4 address or "". "" at once,
    // nothing sent, while the look-up is switched off (LiveSettings::HttpDnsOn) or its address is not https.
    std::string ResolveDns(const std::string& host) const;
    // The media server's address: the HTTP-DNS answer; without one (the look-up is off by default), with
    // `systemFallback` the system resolver's, and the host itself when neither answers.
    std::string ResolveMediaHost(const std::string& host, bool systemFallback) const;
    // The first ";"-separated piece of an HTTP-DNS answer when it is exactly a dotted IPv4 address, else "".
    static std::string ParseDnsAnswer(const std::string& answer);
    // The system resolver's first IPv4 address, or "".
    static std::string HostByName(const std::string& host);

private:
    LiveTransport();

    mutable std::mutex lock_;
    PostFn post_;
    SyncPostFn syncPost_;
};

}  // namespace liveapi
