// One SDK stand-in's hub: its callback thread, its test controls and the router its parties meet through. Each
// layer (IM, core library, vendor, voice meeting, player) owns one and builds its SDK's calls on it.
//
// The router is chosen once, when the hub is made: the in-process router, where the layer's own client and the
// peers its tests drive meet.
//
// Not provided: the loopback hub server and its client router (several processes sharing one hub at the address
// in VKLIVE_HUB); MakeRouter is where that router is chosen.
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

class Hub {
public:
    // `layer` names the layer's hub ("im", ...): a shared hub server keeps each layer's rooms apart by it.
    explicit Hub(std::string layer);
    // A hub over a given router.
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

    // Waits (real time, at most realTimeoutMs) until every queued completion and delivery has run (held ones
    // excepted). False on the callback thread itself, and when the limit passes.
    bool Drain(uint64_t realTimeoutMs = 30'000);
    // Drains, then forgets the controls' scripts, holds and records and the router's parties and rooms.
    void Reset();

private:
    // The router of a layer's hub.
    static std::unique_ptr<IRouter> MakeRouter(const std::string& layer);

    std::string layer_;
    std::unique_ptr<CallbackThread> thread_;
    TestControls controls_;
    std::unique_ptr<IRouter> router_;
};

}  // namespace hub
