// One SDK stand-in's hub: its callback thread, its test controls and the router its parties meet through. Each
// layer (IM, core library, vendor, voice meeting, player) owns one and builds its SDK's calls on it.
//
// The router is chosen once, when the hub is made: when the process is given a hub server's address (VKLIVE_HUB), a
// router at that server (hub/ClientRouter.h, over the process's one link), where the parties of several processes
// meet; otherwise the in-process router, where the layer's own client and the peers its tests drive meet. Either way
// the layer's calls, threads, result codes and test controls are the same: scripts, holds and call records stay in
// the process and apply to its own client.
//
// Threads: every method is safe from any thread; Drain must not be called from the callback thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hub/CallbackThread.h"
#include "hub/IRouter.h"
#include "hub/TestControls.h"

namespace hub {

class HubLink;

class Hub {
public:
    // `layer` names the layer's hub ("im", ...): a shared hub server keeps each layer's rooms apart by it.
    explicit Hub(std::string layer);
    // A hub over a given router (no hub server's link).
    Hub(std::string layer, std::unique_ptr<IRouter> router);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    const std::string& Layer() const { return layer_; }
    CallbackThread& Thread() { return *thread_; }
    TestControls& Controls() { return controls_; }
    const TestControls& Controls() const { return controls_; }
    IRouter& Router() { return *router_; }
    const IRouter& Router() const { return *router_; }
    // The link to the hub server the router talks to; null for an in-process router.
    HubLink* Link() const { return link_; }

    // Waits (real time, at most realTimeoutMs) until every queued completion and delivery has run (held ones
    // excepted). False on the callback thread itself, and when the limit passes.
    bool Drain(uint64_t realTimeoutMs = 30'000);
    // Drains, then forgets the controls' scripts, holds and records and the router's parties and rooms (at a hub
    // server: this process's parties only).
    void Reset();

private:
    Hub(std::string layer, HubLink* link);
    // The router of a layer's hub: at the server of `link`, or in-process without one.
    static std::unique_ptr<IRouter> MakeRouter(const std::string& layer, HubLink* link);

    std::string layer_;
    HubLink* link_ = nullptr;
    std::unique_ptr<CallbackThread> thread_;
    TestControls controls_;
    std::unique_ptr<IRouter> router_;
};

}  // namespace hub
