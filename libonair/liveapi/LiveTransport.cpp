// The live back-end clients' transport over the library's HTTP client, with HTTP DNS and the system resolver.
#include "liveapi/LiveTransport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

#include "base/SecretMask.h"
#include "liveapi/LiveBodies.h"
#include "liveapi/LiveSettings.h"
#include "util/CHttpClient.h"
#include "util/HttpAsyn.h"
#include "util/OnairLog.h"

namespace liveapi {

namespace {

// Carries the back-end requests and resolves host names for them. Send joins address and path,
// wraps the header provider and passes on to Post; Post and PostSync run whichever post function
// is installed, by default the two HTTP client adapters below. ResolveMediaHost tries ResolveDns,
// itself a PostSync request, and then HostByName if asked to. The installed functions are the only
// shared state, guarded by lock_, which is released before either one runs.
constexpr char kHttpsScheme[] = "https://";
constexpr char kDnsNotHttps[] = "HTTP-DNS refused: its address is not https";

// The library's HTTP client: a request on a worker thread; the completion hands on the reply body.
void HttpPost(const std::string& url, const std::string& body, const LiveTransport::HeaderProvider& headers,
              const LiveTransport::TransferReplyFn& reply) {
    // The completion runs on a worker thread after this function may have returned, so it holds
    // its own copy of `reply`; a reference would dangle.
    VKLIVE_COMMON::httpPostAsync(
        [reply](int code, VKLIVE_COMMON::HttpAsyn* request, const std::string& text) {
            // Without a request or client the reply is still called, with curl code 0 and an empty
            // body, so the caller learns of the failure from `code` and `text`.
            const VKLIVE_COMMON::CHttpClient* client = request != nullptr ? request->client() : nullptr;
            const std::string response = client != nullptr ? client->response() : std::string();
            if (reply) {
                reply(code, client != nullptr ? client->resultCode() : 0, text, response);
            }
        },
        url.c_str(), body,
        [headers](VKLIVE_COMMON::HeaderPairs& pairs) {
            if (headers) {
                headers(pairs);
            }
        });
}

// The same on the calling thread with the given time-out.
void HttpSyncPost(const std::string& url, const std::string& body, int timeoutMs, const LiveTransport::ReplyFn& reply) {
    // Both callbacks capture by reference, which holds only because requestSync finishes before it
    // returns.
    VKL::Http::requestSync(
        [&url, &body, timeoutMs](VKLIVE_COMMON::CHttpClient* client) {
            client->setUrl(url);
            client->setBody(body);
            client->setTimeout(timeoutMs);
        },
        [&reply](VKL::Http* request, int code, const std::string& text) {
            const std::string response =
                request != nullptr && request->client() != nullptr ? request->client()->response() : std::string();
            if (reply) {
                reply(code, text, response);
            }
        });
}

bool IsDottedQuad(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t digits = 0;
        int value = 0;
        // Stopping at three digits keeps `value` at 999 or less, so a long run of digits cannot
        // overflow it.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) {
            return false;
        }
        ++parts;
        if (parts == 4) {
            break;
        }
        if (i >= text.size() || text[i] != '.') {
            return false;
        }
        ++i;
    }
    // Rejects trailing text: in "1.2.3.4567" the last number stops at 456 and the 7 is left over.
    return i == text.size();
}

}  // namespace

LiveTransport& LiveTransport::Instance() {
    static LiveTransport transport;
    return transport;
}

LiveTransport::LiveTransport() : post_(HttpPost), syncPost_(HttpSyncPost) {}

void LiveTransport::Replace(PostFn post, SyncPostFn syncPost) {
    std::lock_guard<std::mutex> lock(lock_);
    // Each post is replaced or restored independently: passing null for one puts back its default
    // even when the other is given.
    post_ = post ? std::move(post) : PostFn(HttpPost);
    syncPost_ = syncPost ? std::move(syncPost) : SyncPostFn(HttpSyncPost);
}

void LiveTransport::Send(const std::string& baseUrl, const LiveBody& body, HeaderProvider headers,
                         ReplyFn reply) const {
    // Adapts the shorter reply to the other overload by dropping curl's code. The wrapper itself
    // is never empty, so the test for an empty `reply` has to sit inside it.
    Send(baseUrl, body, std::move(headers),
         TransferReplyFn(
             [reply = std::move(reply)](int ec, int /*curlCode*/, const std::string& error, const std::string& text) {
                 if (reply) {
                     reply(ec, error, text);
                 }
             }));
}

void LiveTransport::Send(const std::string& baseUrl, const LiveBody& body, HeaderProvider headers,
                         TransferReplyFn reply) const {
    // Read now and captured as a plain bool, so the stored provider does not refer to `body`,
    // which belongs to the caller.
    const bool json = body.isJson();
    HeaderProvider lines = [headers = std::move(headers), json](HeaderList& list) {
        if (headers) {
            headers(list);
        }
        if (json) {
            LiveHeaders::AddJsonType(list);
        }
    };
    Post(baseUrl + body.path(), body.text(), std::move(lines), std::move(reply));
}

void LiveTransport::Post(const std::string& url, const std::string& body, HeaderProvider headers,
                         TransferReplyFn reply) const {
    // The function is copied under the lock and called after it is released. The reply may run on
    // this very thread and send again or call Replace, which would deadlock on a mutex still held.
    PostFn post;
    {
        std::lock_guard<std::mutex> lock(lock_);
        post = post_;
    }
    post(url, body, std::move(headers), std::move(reply));
}

void LiveTransport::PostSync(const std::string& url, const std::string& body, int timeoutMs, ReplyFn reply) const {
    SyncPostFn post;
    {
        std::lock_guard<std::mutex> lock(lock_);
        post = syncPost_;
    }
    post(url, body, timeoutMs, std::move(reply));
}

// ---- name resolution ----

std::string LiveTransport::ParseDnsAnswer(const std::string& answer) {
    const std::string first = answer.substr(0, answer.find(';'));
    return IsDottedQuad(first) ? first : std::string();
}

std::string LiveTransport::ResolveDns(const std::string& host) const {
    if (!LiveSettings::HttpDnsOn()) {
        return std::string();
    }
    ONAIR_LOGD("queryDNS:'%s'", host.c_str());
    const std::string url = LiveSettings::HttpDnsUrl();
    // rfind from position 0 can match only at the start, so this is a prefix test. It is
    // case-sensitive.
    if (url.rfind(kHttpsScheme, 0) != 0) {
        ONAIR_LOGE("queryDNS:'%s' %s:'%s'", host.c_str(), kDnsNotHttps, url.c_str());
        return std::string();
    }
    // The reply writes to this local by reference, which relies on PostSync having called it
    // before returning. On a transport failure it stays empty, the same result as an unusable
    // answer.
    std::string result;
    PostSync(url, LiveBodies::HttpDns(host).text(), LiveSettings::HttpDnsTimeoutMs(),
             [&result](int ec, const std::string& error, const std::string& reply) {
                 if (ec != 0) {
                     ONAIR_LOGE("body:'%s' e:%d/'%s'", base::MaskSecrets(reply).c_str(), ec, error.c_str());
                     return;
                 }
                 ONAIR_LOGI("body:'%s' e:%d/'%s'", base::MaskSecrets(reply).c_str(), ec, error.c_str());
                 result = ParseDnsAnswer(reply);
             });
    return result;
}

std::string LiveTransport::ResolveMediaHost(const std::string& host, bool systemFallback) const {
    const std::string dns = ResolveDns(host);
    if (!dns.empty()) {
        return dns;
    }
    // Without the fallback the name is returned unresolved, so the result may be a host name and
    // not an address.
    if (!systemFallback) {
        return host;
    }
    const std::string system = HostByName(host);
    ONAIR_LOGI("'%s'='%s'", system.c_str(), dns.c_str());
    return system.empty() ? host : system;
}

std::string LiveTransport::HostByName(const std::string& host) {
    addrinfo hints{};
    // AF_INET limits the answer to IPv4, and naming one socket type keeps the resolver from
    // listing the same address once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::string();
    }
    std::string address;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text)) != nullptr) {
            address = text;
            // Leaves the loop rather than the function, so that the list is still freed below.
            break;
        }
    }
    freeaddrinfo(found);
    if (!address.empty()) {
        ONAIR_LOGI("Address: '%s'", address.c_str());
    }
    return address;
}

}  // namespace liveapi
