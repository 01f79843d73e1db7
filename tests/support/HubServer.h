// The loopback hub server: the cloud the closed SDKs' stand-ins share when several processes take part in one class.
// Per layer ("im", "avcore", "zego", "ytx", ...) it runs an in-process router (hub::LocalRouter) over the parties of
// every connected process, and beside it the layer's own service where one is added (the vendor cloud).
//
// Each process has one connection. Its requests are acted on in the order they arrive, and each is answered after
// what it caused has been queued for its receivers, so pushes reach every process in the server's order. A party's
// identifier is the one it signed in with on its connection, never one a payload names. A process that disconnects
// leaves everything: its services' streams and plays end, and each of its signed-in parties leaves every room (the
// other members are told), then is forgotten.
//
// Back-pressure: each process has a queue of what is to be sent to it. Pushes marked droppable (video frames) may
// stay queued up to frameQueueBytes; beyond that the oldest of them are dropped first, counted and written to the
// log. Nothing else is ever dropped, so one stuck process never stalls the others.
//
// Not provided: authentication (it binds 127.0.0.1 only), persistence, more than one server sharing state.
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
        std::function<void(const std::string&)> log;  // each log line (null: standard error)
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
        hub::LocalRouter router;
        std::unique_ptr<hub::IHubService> service;
    };

    void Accept();
    // Wakes the accepting thread (to reap or to stop).
    void Wake();
    // The layer of that name, made on first use; null for a name that may not travel.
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
