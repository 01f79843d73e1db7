// A process's connection to the loopback hub server: the one TCP connection through which every layer's hub of the
// process reaches the server when the process is given its address (VKLIVE_HUB=127.0.0.1:PORT). The layers' routers
// (hub/ClientRouter.h) and a layer's own service client (the vendor cloud) send their requests over it and receive
// what the server pushes to the process.
//
// Guarantees: a request is answered when the server has acted on it; whatever the server pushed to this process before
// it acted on the request (what the request itself caused included) has been handed to its handler before Call
// returns. Pushes reach their handlers in the order the server sent them, one at a time, on the link's receiving
// thread. A link that cannot connect, loses its connection or gets a frame it cannot read is down: every Call answers
// nothing at once, and the loss is written to standard error. It then tries to connect again every kReconnectEveryMs
// (on the clock layer) until it is back or closed; its watchers hear each loss and each return, in that order, on the
// link's own watching thread, and a return only after the server has taken the hello.
//
// Not provided: addresses other than 127.x.y.z; what the server held for the process (sign-ins, rooms, a service's
// state) coming back by itself: the server parts a process whose connection ends, and the routers sign their parties
// in again when the link is back (hub/ClientRouter.h).
//
// Threads: every method is safe from any thread, but Call refuses to run on the receiving thread (it would wait for
// itself). Handlers run on the receiving thread with the link's handler lock held: they must not call SetHandler or
// RemoveHandler. Watchers run on the watching thread with the watcher lock held: they may call Call, not Watch or
// Unwatch.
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
#include "win/Clock.h"

namespace hub {

class HubLink {
public:
    // The environment variable that names the hub server.
    static constexpr char kAddressVariable[] = "VKLIVE_HUB";
    // How long a request waits for its answer (real time) before the link counts it as lost.
    static constexpr uint64_t kCallLimitMs = 30'000;
    // How often a link that is down tries to connect again.
    static constexpr uint64_t kReconnectEveryMs = 1'000;

    // The process's link when VKLIVE_HUB is set (connected on first use, kept for the process and freed when the
    // library unloads), else null.
    static HubLink* Shared();
    // The port of "127.x.y.z:PORT" (a loopback address), else nothing.
    static std::optional<std::pair<std::string, uint16_t>> ParseAddress(const std::string& text);

    // Connects to the hub server at `address` and says hello; Up() tells whether it worked. With the platform's key,
    // the hello shows the test-control proof (hub/Credentials.h), so the server takes this link's server-side requests.
    explicit HubLink(const std::string& address, const std::string& controlKey = {});
    ~HubLink();
    HubLink(const HubLink&) = delete;
    HubLink& operator=(const HubLink&) = delete;

    bool Up() const;
    const std::string& Address() const { return address_; }
    // Ends the connection now, as a process that goes away would: the server parts the process, and the link is down
    // for good (no reconnection).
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

    // Hears the link go down (false) and come back (true), under `name` (replacing an earlier one).
    using Watcher = std::function<void(bool up)>;
    void Watch(const std::string& name, Watcher watcher);
    // After it returns, the watcher runs no more.
    void Unwatch(const std::string& name);

private:
    struct Pending {
        bool done = false;
        std::optional<Answer> answer;
    };

    // A new connection and its receiving thread; false (the reason written once per loss) when it fails.
    bool Connect();
    bool SayHello();
    void Receive(int fd, uint64_t generation);
    // Marks the connection of that generation down (telling why) and wakes every waiting call and the watching thread.
    void GoDown(const std::string& why, uint64_t generation);
    // The watching thread: tells each loss, connects again, tells each return.
    void Keep();
    void Tell(bool up);

    const std::string address_;
    const std::string controlProof_;
    std::mutex writeMutex_;     // one frame at a time on the socket; held while the socket is replaced
    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable answered_;
    win::TimedCondition kept_;  // wakes the watching thread
    int fd_ = -1;
    uint64_t generation_ = 0;  // counts connections; a call or a loss of an older one does not touch the newer
    bool up_ = false;
    bool lost_ = false;      // down since the last time the watching thread looked
    bool closing_ = false;   // closed or being destroyed: no reconnection, the loss is not reported
    bool toldLoss_ = false;  // the current loss has been written to standard error
    uint64_t nextSeq_ = 1;
    std::map<uint64_t, std::shared_ptr<Pending>> pending_;
    std::mutex handlerMutex_;  // held while a handler runs
    std::map<std::pair<std::string, wire::Kind>, Handler> handlers_;
    std::mutex watcherMutex_;  // held while a watcher runs
    std::map<std::string, Watcher> watchers_;
    std::thread receiver_;
    std::thread::id receiverId_;
    std::thread keeper_;
};

}  // namespace hub
