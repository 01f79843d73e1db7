// The loopback hub server: the cloud the closed SDKs' stand-ins share when several processes take part in one class.
// Per layer ("im", "avcore", "zego", "ytx", ...) it runs an in-process router (hub::LocalRouter) over the parties of
// every connected process, and beside it the layer's own service where one is added (the vendor cloud).
//
// Each process has one connection. Its requests are acted on in the order they arrive, and each is answered after
// what it caused has been queued for its receivers, so pushes reach every process in the server's order. A party's
// identifier is the one it signed in with on its connection, never one a payload names; a party that has not signed
// in sends nothing. A process that disconnects leaves everything: its services' streams and plays end, and the
// identifiers its parties signed in with leave every room (the other members are told) unless another process holds
// them now; its parties are forgotten. A room made by a join goes with its last member.
//
// Any local process may connect, so the server holds against a hostile or broken one: a frame it cannot read closes
// that connection alone (logged); a checked layer's sign-in needs the signature the platform's key makes for the
// identifier (hub/Credentials.h); a layer's rules refuse payloads and cap each party's sends; the server's own
// requests (broadcasts, made rooms, the rooms switch) come only from the test-control connection, whose hello shows
// the proof the key makes. What one connection makes the server hold is bounded: a frame's memory follows its bytes
// and each kind has a limit (hub/Wire.h), parties, joined rooms and layers have limits, and a process that does not
// read what is queued for it is dropped with a reason once the queue passes queueBytes.
//
// Back-pressure: each process has a queue of what is to be sent to it. Pushes marked droppable (video frames) may
// stay queued up to frameQueueBytes; beyond that the oldest of them are dropped first, counted and written to the
// log. The rest stays queued up to queueBytes; past that the process is dropped, so one stuck process never stalls the
// others nor fills the server's memory.
//
// Not provided: persistence, more than one server sharing state, limits of the layers' own services (the vendor
// cloud).
//
// Threads: every public method is safe from any thread. One thread accepts; each connection has a reading thread
// (which acts on its requests) and a writing thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hub/IHubService.h"
#include "hub/LocalRouter.h"

namespace vktest {

class HubServer {
public:
    struct Options {
        int port = 0;                       // 0: a free port
        size_t frameQueueBytes = 8u << 20;  // per process: droppable bytes queued before the oldest are dropped
        size_t queueBytes = 32u << 20;      // per process: other bytes queued before the process is dropped
        // The platform's key (hub/Credentials.h): checked layers' signatures and the control proof come from it.
        // Without one no sign-in to a checked layer and no control connection is taken.
        std::string key;
        std::function<void(const std::string&)> log;  // each log line (null: standard error)
    };
    // What a layer takes from its parties.
    struct LayerRules {
        // A sign-in needs the signature of the identifier in this layer (hub::SignInSignature under the key).
        bool checkSignIn = false;
        // Why a payload a party sends to a room or a party may not travel (empty: it may); null takes any.
        std::function<std::string(const std::string& payload)> refusal;
        // A party's sends: so many per second on average, so many at once after a pause; 0: no limit.
        double sendsPerSecond = 0;
        double sendBurst = 0;
        // Identifiers whose sends are not limited (the platform's own party, whose sign-in needs the key).
        std::set<std::string> unlimited;
    };
    // Makes a layer's service over the layer's router.
    using ServiceMaker = std::function<std::unique_ptr<hub::IHubService>(hub::IRouter& router)>;

    explicit HubServer(Options options);
    // Ends every connection and joins every thread.
    ~HubServer();
    HubServer(const HubServer&) = delete;
    HubServer& operator=(const HubServer&) = delete;

    // Adds a layer's own service; before Start.
    void AddService(const std::string& layer, const ServiceMaker& make);
    // Sets a layer's rules; before Start.
    void SetRules(const std::string& layer, LayerRules rules);
    // Listens on 127.0.0.1; false when it cannot.
    bool Start();
    int Port() const { return port_; }
    // "127.0.0.1:<port>", the value of VKLIVE_HUB for the processes that are to meet here.
    std::string Address() const;

    // Forgets every layer's parties, rooms and services' state (the server's own control); connections stay.
    void Reset();
    // Video frames dropped so far, over every connection.
    uint64_t DroppedFrames() const { return dropped_; }
    // Connections open now.
    size_t Connections() const;

private:
    class Connection;
    struct Layer {
        std::string name;
        hub::LocalRouter router{true};  // rooms go with their last member
        std::unique_ptr<hub::IHubService> service;
        LayerRules rules;
    };

    void Accept();
    // Wakes the accepting thread (to reap or to stop).
    void Wake();
    // The layer of that name, made on first use; null for a name that may not travel or past the layers' limit.
    Layer* LayerOf(const std::string& name);
    std::vector<Layer*> LayersWithServices();
    // Joins and frees the connections whose threads have ended.
    void Reap();
    void Log(const std::string& line) const;

    Options options_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};  // a pipe that wakes the accepting thread
    int port_ = 0;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> nextConnection_{1};
    mutable std::mutex layersMutex_;
    std::map<std::string, std::unique_ptr<Layer>> layers_;
    mutable std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace vktest
