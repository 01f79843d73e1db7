// The scripted loopback platform server over cpp-httplib: routing, recording, timed and stalled bodies.
#include "support/PlatformServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/PollUntil.h"
#include "support/TestCa.h"

namespace vktest {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kAnyMethod = "*";
// Headers cpp-httplib adds to a request itself; they were not sent by the client.
constexpr const char* kServerSideHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
constexpr size_t kGeneratedChunk = 64 * 1024;
// A listener's threads at most: each open connection holds one (a kept connection between its requests too), so a
// class of clients, each with a few connections, never waits for another's to close.
constexpr size_t kMaxThreads = 512;
// A listener's queue of connections not yet accepted. cpp-httplib listens with a queue of 5: a class entering its
// room at once opens a few hundred connections in the same moment, the kernel drops those beyond the queue, and each
// dropped client sends its connection again only a second later.
constexpr int kListenBacklog = 512;

bool IsServerSideHeader(const std::string& name) {
    for (const char* h : kServerSideHeaders) {
        if (name == h) return true;
    }
    return false;
}

// The task queue of a listener: a thread for each task that finds none idle, up to kMaxThreads; beyond that tasks wait
// for the first thread to come free. Threads stay until shutdown.
class GrowingTaskQueue : public httplib::TaskQueue {
public:
    explicit GrowingTaskQueue(size_t initial) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < initial; ++i) AddThread();
    }
    ~GrowingTaskQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            tasks_.push_back(std::move(fn));
            if (idle_ < tasks_.size() && threads_.size() < kMaxThreads) AddThread();
        }
        wake_.notify_one();
    }

    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
            threads.swap(threads_);
        }
        wake_.notify_all();
        for (std::thread& t : threads) t.join();
    }

private:
    // With mutex_ held.
    void AddThread() {
        threads_.emplace_back([this] { Work(); });
    }

    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++idle_;
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                --idle_;
                // Tasks queued before shutdown still run: each holds a connection's socket to close.
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

// Whether 127.0.0.1:port could be bound as cpp-httplib binds its listener (SO_REUSEPORT, which another listener of
// this user does not hold against it), waiting at most waitMs while another socket holds the port. Any other
// refusal (a port below 1024 without the right to it) answers at once: waiting would not change it.
bool WaitWhilePortHeld(int port, uint64_t waitMs) {
    return PollUntil(
        [port] {
            const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (sock < 0) return true;
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof(yes));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool held =
                ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno == EADDRINUSE;
            ::close(sock);
            return !held;
        },
        waitMs);
}

}  // namespace

struct PlatformServer::Listener {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

PlatformServer::PlatformServer(PlatformServerOptions options) : options_(options) {
    if (options_.http) httpListener_ = StartListener(false, options_.httpPort, &httpPort_);
    if (options_.https) httpsListener_ = StartListener(true, options_.httpsPort, &httpsPort_);
}

PlatformServer::~PlatformServer() { Stop(); }

std::unique_ptr<PlatformServer::Listener> PlatformServer::StartListener(bool tls, int port, int* boundPort) {
    auto listener = std::make_unique<Listener>();
    if (tls) {
        const TestCa& ca = options_.otherCa ? TestCa::Other() : TestCa::Get();
        const int minVersion = options_.tlsMinVersion;
        const int maxVersion = options_.tlsMaxVersion;
        listener->server = std::make_unique<httplib::SSLServer>([&ca, minVersion, maxVersion](SSL_CTX& ctx) {
            if (SSL_CTX_use_certificate(&ctx, ca.ServerCert()) != 1) return false;
            if (SSL_CTX_use_PrivateKey(&ctx, ca.ServerKey()) != 1) return false;
            if (minVersion && SSL_CTX_set_min_proto_version(&ctx, minVersion) != 1) return false;
            if (maxVersion && SSL_CTX_set_max_proto_version(&ctx, maxVersion) != 1) return false;
            return true;
        });
    } else {
        listener->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& svr = *listener->server;
    if (!svr.is_valid()) return nullptr;
    const size_t threads = std::max<size_t>(options_.threads, 2);
    svr.new_task_queue = [threads] { return new GrowingTaskQueue(threads); };
    svr.set_keep_alive_max_count(100);
    svr.set_keep_alive_timeout(options_.keepAliveSec);
    // A reply goes out in several writes; without this, the later ones wait on a kept connection for the client's
    // delayed acknowledgement (40 ms each).
    svr.set_tcp_nodelay(true);
    // Our clients load the system's trust between their TCP connect and their hello; under a sanitizer on a busy
    // machine that takes longer than the five seconds the server would otherwise wait for the handshake.
    if (tls) svr.set_read_timeout(30, 0);

    auto plain = [this, tls](const httplib::Request& req, httplib::Response& res) {
        Dispatch(req, res, req.body, tls, nullptr);
    };
    auto withBody = [this, tls](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
        std::string body;
        if (!req.is_multipart_form_data()) {
            reader([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            Dispatch(req, res, body, tls, nullptr);
            return;
        }
        // cpp-httplib parses multipart bodies itself; keep the parts in body order.
        std::vector<RecordedPart> parts;
        reader(
            [&parts](const httplib::MultipartFormData& header) {
                parts.push_back({header.name, header.filename, header.content_type, {}});
                return true;
            },
            [&parts](const char* data, size_t length) {
                if (!parts.empty()) parts.back().bytes.append(data, length);
                return true;
            });
        Dispatch(req, res, body, tls, &parts);
    };
    svr.Get(".*", plain);
    svr.Options(".*", plain);
    svr.Post(".*", withBody);
    svr.Put(".*", withBody);
    svr.Patch(".*", withBody);
    svr.Delete(".*", withBody);

    if (port && !WaitWhilePortHeld(port, options_.fixedPortWaitMs)) return nullptr;
    int listening = -1;
    svr.set_socket_options([&listening](int sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    int bound = port ? (svr.bind_to_port(kLoopback, port) ? port : -1) : svr.bind_to_any_port(kLoopback);
    svr.set_socket_options(httplib::default_socket_options);  // the capture of `listening` ends here
    if (bound <= 0) return nullptr;
    // Listening again on the bound socket sets the queue's bound.
    if (listening < 0 || ::listen(listening, kListenBacklog) != 0) return nullptr;
    *boundPort = bound;
    listener->thread = std::thread([&svr] { svr.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so a server stopped right after it starts would never end.
    for (int i = 0; i < 5000 && !svr.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return listener;
}

bool PlatformServer::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    if (options_.http && !httpListener_) return false;
    if (options_.https && !httpsListener_) return false;
    return true;
}

void PlatformServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto* l : {&httpListener_, &httpsListener_}) {
        if (!*l) continue;
        (*l)->server->stop();
        if ((*l)->thread.joinable()) (*l)->thread.join();
        l->reset();
    }
}

std::string PlatformServer::HttpUrl() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }
std::string PlatformServer::HttpsUrl() const { return "https://127.0.0.1:" + std::to_string(httpsPort_); }
std::string PlatformServer::CaFile() { return TestCa::Get().CaFile(); }

void PlatformServer::Route(const std::string& method, const std::string& path, ServerReply reply) {
    RouteSequence(method, path, {std::move(reply)});
}

void PlatformServer::RouteSequence(const std::string& method, const std::string& path,
                                   std::vector<ServerReply> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    RouteEntry entry;
    entry.replies = std::move(replies);
    routes_[{method, path}] = std::move(entry);
}

void PlatformServer::RouteHandler(const std::string& method, const std::string& path, ReplyHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    RouteEntry entry;
    entry.handler = std::move(handler);
    routes_[{method, path}] = std::move(entry);
}

void PlatformServer::RemoveRoute(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.erase({method, path});
}

void PlatformServer::ClearRoutes() {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.clear();
}

std::vector<RecordedRequest> PlatformServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> PlatformServer::RequestsTo(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

size_t PlatformServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

size_t PlatformServer::UnscriptedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unscripted_;
}

std::vector<RecordedRequest> PlatformServer::UnscriptedRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.unscripted) out.push_back(r);
    }
    return out;
}

void PlatformServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    unscripted_ = 0;
}

void PlatformServer::SetObserver(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

std::optional<RecordedRequest> PlatformServer::WaitForRequest(size_t index, uint64_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() > index; })) {
        return std::nullopt;
    }
    return requests_[index];
}

bool PlatformServer::WaitForRequests(size_t count, uint64_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

void PlatformServer::ReleaseStalls() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++releaseGeneration_;
    }
    changed_.notify_all();
}

size_t PlatformServer::StalledCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalled_;
}

bool PlatformServer::WaitForStalled(size_t count, uint64_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stalled_ >= count; });
}

bool PlatformServer::PauseMs(uint64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
    return !stopping_;
}

void PlatformServer::HoldStall() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t generation = releaseGeneration_;
    ++stalled_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_ || releaseGeneration_ != generation; });
    --stalled_;
}

void PlatformServer::Dispatch(const httplib::Request& req, httplib::Response& res, const std::string& body, bool tls,
                              std::vector<RecordedPart>* parts) {
    RecordedRequest rec;
    rec.tls = tls;
    rec.method = req.method;
    rec.path = req.path;
    rec.target = req.target;
    size_t q = req.target.find('?');
    if (q != std::string::npos) rec.rawQuery = req.target.substr(q + 1);
    rec.rawQueryPairs = SplitPairs(rec.rawQuery);
    rec.query = rec.rawQueryPairs;
    for (auto& [k, v] : rec.query) v = PercentDecode(v);
    for (const auto& [name, value] : req.headers) {
        if (!IsServerSideHeader(name)) rec.headers.emplace_back(name, value);
    }
    rec.body = body;
    if (parts) rec.parts = std::move(*parts);

    std::optional<ServerReply> reply;
    ReplyHandler handler;
    std::function<void(const RecordedRequest&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = routes_.find({rec.method, rec.path});
        if (it == routes_.end()) it = routes_.find({kAnyMethod, rec.path});
        if (it == routes_.end()) {
            rec.unscripted = true;
            ++unscripted_;
        } else if (it->second.handler) {
            handler = it->second.handler;
        } else if (!it->second.replies.empty()) {
            RouteEntry& e = it->second;
            reply = e.replies[std::min(e.next, e.replies.size() - 1)];
            if (e.next < e.replies.size()) ++e.next;
        }
        rec.index = requests_.size();
        requests_.push_back(rec);
        observer = observer_;
    }
    changed_.notify_all();
    if (observer) observer(rec);

    if (rec.unscripted) {
        res.status = 404;
        res.set_content("unscripted path " + rec.path, "text/plain");
        return;
    }
    if (handler) {
        try {
            reply = handler(rec);
        } catch (const std::exception& e) {
            reply = ServerReply::Text(std::string("route handler threw: ") + e.what(), 500);
        } catch (...) {
            reply = ServerReply::Text("route handler threw", 500);
        }
    }
    if (!reply) reply = ServerReply::Status(500);
    Answer(*reply, res);
}

void PlatformServer::Answer(const ServerReply& reply, httplib::Response& res) {
    if (reply.delayMs > 0) PauseMs(reply.delayMs);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);

    // Called with success once the provider's bytes are all written.
    httplib::ContentProviderResourceReleaser afterSent;
    if (reply.afterSent) {
        afterSent = [after = reply.afterSent](bool success) {
            if (success) after();
        };
    }

    using Mode = ServerReply::BodyMode;
    if (reply.mode == Mode::Generated) {
        res.set_content_provider(
            static_cast<size_t>(reply.generatedLength), reply.contentType,
            [](size_t offset, size_t length, httplib::DataSink& sink) {
                std::string chunk(std::min(length, kGeneratedChunk), '\0');
                for (size_t i = 0; i < chunk.size(); ++i) {
                    chunk[i] = static_cast<char>(LargeBodyByte(offset + i));
                }
                return sink.write(chunk.data(), chunk.size());
            },
            afterSent);
        return;
    }
    if (reply.body.empty()) {
        res.set_content("", reply.contentType);
        // Nothing to write: the reply is as good as sent.
        if (reply.afterSent && reply.mode != Mode::Stall) reply.afterSent();
        if (reply.mode == Mode::Stall) {
            // Nothing to send: hold the answer itself back.
            HoldStall();
        }
        return;
    }
    if (reply.mode == Mode::Chunked) {
        auto chunked = std::make_shared<std::string>(reply.body);
        const size_t chunk = reply.trickleBytes;
        res.set_chunked_content_provider(
            reply.contentType,
            [chunked, chunk](size_t offset, httplib::DataSink& sink) {
                if (offset >= chunked->size()) {
                    sink.done();
                    return true;
                }
                return sink.write(chunked->data() + offset, std::min(chunk, chunked->size() - offset));
            },
            afterSent);
        return;
    }
    // Bodies go out through a provider of known length, so the bytes are sent exactly as scripted (no compression).
    auto body = std::make_shared<std::string>(reply.body);
    const Mode mode = reply.mode;
    const size_t trickleBytes = reply.trickleBytes;
    const uint64_t trickleIntervalMs = reply.trickleIntervalMs;
    const size_t stallAfter = reply.stallAfterBytes;
    res.set_content_provider(
        body->size(), reply.contentType,
        [this, body, mode, trickleBytes, trickleIntervalMs, stallAfter](size_t offset, size_t length,
                                                                        httplib::DataSink& sink) {
            size_t n = length;
            if (mode == Mode::Trickle) {
                if (offset > 0 && !PauseMs(trickleIntervalMs)) return false;
                n = std::min(n, trickleBytes);
            } else if (mode == Mode::Stall) {
                if (offset >= stallAfter) {
                    HoldStall();
                    return false;  // end the connection without the rest
                }
                n = std::min(n, stallAfter - offset);
            }
            return sink.write(body->data() + offset, n);
        },
        afterSent);
}

}  // namespace vktest
