// A layer's hub: the callback thread, the test controls and the router, made together.
#include "hub/Hub.h"

#include "hub/ClientRouter.h"
#include "hub/HubLink.h"
#include "hub/LocalRouter.h"

namespace hub {

Hub::Hub(std::string layer) : Hub(std::move(layer), HubLink::Shared()) {}

Hub::Hub(std::string layer, HubLink* link) : Hub(layer, MakeRouter(layer, link)) { link_ = link; }

Hub::Hub(std::string layer, std::unique_ptr<IRouter> router)
    : layer_(std::move(layer)),
      thread_(std::make_unique<CallbackThread>()),
      controls_(*thread_),
      router_(std::move(router)) {}

Hub::~Hub() {
    // Nothing posted runs once the controls and the router are gone.
    thread_->Stop();
}

bool Hub::Drain(uint64_t realTimeoutMs) {
    if (thread_->OnThread()) {
        return false;
    }
    return thread_->WaitIdle(realTimeoutMs);
}

void Hub::Reset() {
    Drain();
    controls_.Reset();
    router_->Reset();
}

std::unique_ptr<IRouter> Hub::MakeRouter(const std::string& layer, HubLink* link) {
    if (link != nullptr) {
        return std::make_unique<ClientRouter>(*link, layer);
    }
    return std::make_unique<LocalRouter>();
}

}  // namespace hub
