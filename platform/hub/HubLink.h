// A process's connection to the loopback hub server: the one TCP connection through which every layer's hub of the
// process reaches the server when the process is given its address (VKLIVE_HUB=127.0.0.1:PORT). The layers' routers
// (hub/ClientRouter.h) and a layer's own service client (the vendor cloud) send their requests over it and receive
// what the server pushes to the process.
//
// Guarantees: a request is answered when the server has acted on it; whatever the server pushed to this process before
// it acted on the request (what the request itself caused included) has been handed to its handler before Call
// returns. Pushes reach their handlers in the order the server sent them, one at a time, on the link's receiving
// thread. A link that cannot connect, loses its connection or gets a frame it cannot read is down for good: every
// later Call answers nothing, and the loss is written to standard error once.
//
// Not provided: reconnection, authentication (the server binds loopback only), addresses other than 127.x.y.z.
//
// Threads: every method is safe from any thread, but Call refuses to run on the receiving thread (it would wait for
// itself). Handlers run on the receiving thread with the link's handler lock held: they must not call SetHandler or
// RemoveHandler.
#pragma once

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "hub/Wire.h"

namespace hub {

class HubLink {
public:
    // The environment variable that names the hub server.
    static constexpr char kAddressVariable[] = "VKLIVE_HUB";
    // How long a request waits for its answer (real time) before the link counts it as lost.
    static constexpr uint64_t kCallLimitMs = 30'000;

    // The process's link when VKLIVE_HUB is set (connected on first use, kept for the process and freed when the
    // library unloads), else null.
    static HubLink* Shared();
    // The port of "127.x.y.z:PORT" (a loopback address), else nothing.
    static std::optional<std::pair<std::string, uint16_t>> ParseAddress(const std::string& text);

    // Connects to the hub server at `address` and says hello; Up() tells whether it worked.
    explicit HubLink(const std::string& address);
    ~HubLink();
    HubLink(const HubLink&) = delete;
    HubLink& operator=(const HubLink&) = delete;

    bool Up() const;
    const std::string& Address() const { return address_; }
    // Ends the connection now, as a process that goes away would: the server parts the process, and the link is down.
    void Close();

    struct Answer {
        Json::Value header;
        std::string bytes;
    };
    // Sends a request of the layer and waits for the server's answer. Nothing when the link is down or goes down, when
    // the answer does not come within kCallLimitMs, or on the receiving thread.
    std::optional<Answer> Call(const std::string& layer, wire::Kind kind, Json::Value header,
                               const std::string& bytes = {});

    using Handler = std::function<void(const wire::Frame&)>;
    // The pushes of that layer and kind go to `handler` from now on (replacing an earlier one); pushes nobody handles
    // are dropped.
    void SetHandler(const std::string& layer, wire::Kind kind, Handler handler);
    // After it returns, the handler runs no more.
    void RemoveHandler(const std::string& layer, wire::Kind kind);

private:
    struct Pending {
        bool done = false;
        std::optional<Answer> answer;
    };

    bool Connect(const std::string& address);
    void Receive();
    // Marks the link down (telling why, once) and wakes every waiting call.
    void GoDown(const std::string& why);

    const std::string address_;
    int fd_ = -1;
    std::mutex writeMutex_;     // one frame at a time on the socket
    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable answered_;
    bool up_ = false;
    bool closing_ = false;  // being destroyed: the loss is not reported
    uint64_t nextSeq_ = 1;
    std::map<uint64_t, std::shared_ptr<Pending>> pending_;
    std::mutex handlerMutex_;  // held while a handler runs
    std::map<std::pair<std::string, wire::Kind>, Handler> handlers_;
    std::thread receiver_;
    std::thread::id receiverId_;
};

}  // namespace hub
