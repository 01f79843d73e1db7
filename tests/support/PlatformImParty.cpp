// The platform's IM party at the hub server.
#include "support/PlatformImParty.h"

#include <cstdio>

#include "hub/Credentials.h"
#include "hub/HubLink.h"
#include "im/ImCodes.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "im/TimApi.h"

namespace vktest {

namespace {

// Delivers platform notices as custom messages of one signed-in peer. Start signs in and stores
// the peer, Send uses it and joins groups on demand, and Stop signs out and forgets both peer and
// groups. One mutex keeps Send and Stop from overlapping, so the peer cannot go away in the middle
// of a notice. A refusal in Send ends as a line on standard error and is not reported to the
// caller.
constexpr const char* kLogRefused = "platform IM: notice to %s %s refused (%d): %s\n";
constexpr const char* kLogSkipped = "platform IM: notice not sent: %s\n";
constexpr const char* kLayer = "im";

}  // namespace

PlatformImParty::~PlatformImParty() { Stop(); }

bool PlatformImParty::Start(const std::string& key, std::string* error) {
    hub::HubLink* link = hub::HubLink::Shared();
    if (link == nullptr || !link->Up()) {
        *error = link == nullptr ? std::string("no hub server given (") + hub::HubLink::kAddressVariable + ")"
                                 : "the hub server at " + link->Address() + " does not answer";
        return false;
    }
    if (key.empty()) {
        *error = std::string("the platform's key is not given (") + hub::kPlatformKeyVariable + ")";
        return false;
    }
    std::shared_ptr<im::ImPeer> peer = im::ImHub::Instance().AddPeer();
    // The sign-in comes before peer_ is set, so Send never picks up a peer that was refused.
    if (const int code = peer->Login(kIdentifier, hub::SignInSignature(key, kLayer, kIdentifier)); code != im::kOk) {
        *error = std::string("signing in as ") + kIdentifier + " was refused (" + std::to_string(code) + ")";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    peer_ = std::move(peer);
    return true;
}

void PlatformImParty::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (peer_ && peer_->LoggedIn()) peer_->Logout();
    peer_.reset();
    // The joined groups belong to the peer just dropped: after another Start each group is joined
    // afresh.
    joined_.clear();
}

void PlatformImParty::Send(const ImNotice& notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before Start has succeeded or after Stop, a notice is dropped without a log line.
    if (!peer_) return;
    const int convType = notice.toGroup ? kTimConvGroup : kTimConvC2C;
    if (notice.toGroup && joined_.count(notice.to) == 0) {
        if (const int code = peer_->Join(notice.to); code != im::kOk) {
            std::fprintf(stderr, kLogRefused, "group", notice.to.c_str(), code, notice.data.c_str());
            return;
        }
        // Noted only after a successful join, so a refused group is tried again with its next
        // notice.
        joined_.insert(notice.to);
    }
    if (const int code = peer_->SendCustom(convType, notice.to, notice.data, notice.desc); code != im::kOk) {
        std::fprintf(stderr, kLogRefused, notice.toGroup ? "group" : "user", notice.to.c_str(), code,
                     notice.data.c_str());
    }
}

void PlatformImParty::Skipped(const std::string& why) { std::fprintf(stderr, kLogSkipped, why.c_str()); }

}  // namespace vktest
