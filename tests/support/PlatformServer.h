// The scripted loopback platform server: one HTTP and one HTTPS listener on 127.0.0.1 on free ports, answering
// routes a test scripts (method and path to a reply, a sequence of replies, or a handler) and recording every
// request. Unscripted paths answer 404 and are marked, so a test can fail on unexpected requests. The HTTPS
// certificate names 127.0.0.1 and localhost and is signed by the run's CA (TestCa::Get().CaFile()), or by another CA
// (TestCa::Other()) when the options ask for it.
//
// Threads: the server answers on its own threads. Every method is safe from any thread. Handlers run on server
// threads, possibly several at once. The destructor (or Stop) releases stalled and delayed replies, then waits for
// the listener threads.
//
// Typical use:
//   vktest::PlatformServer server;                         // starts both listeners
//   server.Route("GET", "/learn/app/getGlobalTimestamp.do", ServerReply::Envelope(0, "ok", data));
//   ... run the client against server.HttpUrl() ...
//   auto req = server.WaitForRequest(0);                   // the first request, within the default limit
//   EXPECT_EQ(req->Query("sid"), "S1");
//   EXPECT_EQ(server.UnscriptedCount(), 0u);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordedRequest.h"
#include "support/ServerReply.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vktest {

struct PlatformServerOptions {
    bool http = true;
    bool https = true;
    // TLS versions the HTTPS listener accepts, as OpenSSL's TLS1_2_VERSION / TLS1_3_VERSION; 0 means no limit.
    int tlsMinVersion = 0;
    int tlsMaxVersion = 0;
    // Fixed ports (0: any free port).
    int httpPort = 0;
    int httpsPort = 0;
    // How long (real time) a fixed port held by another socket is waited for. A port in the range the kernel picks
    // clients' local ports from (32768-60999 by default) may be any program's end of a connection, or stay held for
    // a minute after that end closed first (TIME_WAIT); the wait ends as soon as the port comes free.
    uint64_t fixedPortWaitMs = 70'000;
    // Worker threads per listener at start (stalled replies and open connections each hold one); more are made as
    // connections need them, up to the listener's bound.
    size_t threads = 16;
    // How long a kept connection may wait idle for its next request, in seconds (cpp-httplib's 5 by default).
    int keepAliveSec = 5;
    // The HTTPS certificate comes from TestCa::Other(), a CA the run's CA file does not name.
    bool otherCa = false;
};

class PlatformServer {
public:
    // Starts the listeners; check Running() when a fixed port was asked for.
    explicit PlatformServer(PlatformServerOptions options = {});
    ~PlatformServer();
    PlatformServer(const PlatformServer&) = delete;
    PlatformServer& operator=(const PlatformServer&) = delete;

    bool Running() const;
    void Stop();

    int HttpPort() const { return httpPort_; }
    int HttpsPort() const { return httpsPort_; }
    // "http://127.0.0.1:<port>" and "https://127.0.0.1:<port>", without a final "/".
    std::string HttpUrl() const;
    std::string HttpsUrl() const;
    // The run CA's PEM file that verifies the HTTPS listener (unless the options ask for the other CA).
    static std::string CaFile();

    // --- Routes. `method` is "GET", "POST", ... or "*" for any; `path` is matched exactly, without the query.
    // A later route for the same method and path replaces the earlier one.
    void Route(const std::string& method, const std::string& path, ServerReply reply);
    // Answers the replies in turn; the last one repeats.
    void RouteSequence(const std::string& method, const std::string& path, std::vector<ServerReply> replies);
    void RouteHandler(const std::string& method, const std::string& path, ReplyHandler handler);
    void RemoveRoute(const std::string& method, const std::string& path);
    void ClearRoutes();

    // --- Records.
    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    size_t RequestCount() const;
    size_t UnscriptedCount() const;
    std::vector<RecordedRequest> UnscriptedRequests() const;
    void ClearRequests();
    // Called (on a server thread, without locks held) for every request once it is recorded.
    void SetObserver(std::function<void(const RecordedRequest&)> observer);
    // Waits (real time, at most `timeoutMs`) until request number `index` (0-based) has been recorded.
    std::optional<RecordedRequest> WaitForRequest(size_t index, uint64_t timeoutMs = 10'000) const;
    // Waits until at least `count` requests have been recorded.
    bool WaitForRequests(size_t count, uint64_t timeoutMs = 10'000) const;

    // Lets every stalled reply go on (it then ends the connection without the rest of the body).
    void ReleaseStalls();
    // Number of replies now stalled.
    size_t StalledCount() const;
    // Waits until at least `count` replies are stalled.
    bool WaitForStalled(size_t count, uint64_t timeoutMs = 10'000) const;

private:
    struct RouteEntry {
        std::vector<ServerReply> replies;
        size_t next = 0;
        ReplyHandler handler;
    };
    struct Listener;

    void Dispatch(const httplib::Request& req, httplib::Response& res, const std::string& body, bool tls,
                  std::vector<RecordedPart>* parts);
    void Answer(const ServerReply& reply, httplib::Response& res);
    // Real-time wait that ends early when the server stops. Answers false when stopping.
    bool PauseMs(uint64_t ms);
    // Holds a stalled reply until ReleaseStalls() or Stop().
    void HoldStall();
    std::unique_ptr<Listener> StartListener(bool tls, int port, int* boundPort);

    PlatformServerOptions options_;
    int httpPort_ = 0;
    int httpsPort_ = 0;
    std::unique_ptr<Listener> httpListener_;
    std::unique_ptr<Listener> httpsListener_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, RouteEntry> routes_;
    std::vector<RecordedRequest> requests_;
    size_t unscripted_ = 0;
    size_t stalled_ = 0;
    uint64_t releaseGeneration_ = 0;
    bool stopping_ = false;
    std::function<void(const RecordedRequest&)> observer_;
};

}  // namespace vktest
