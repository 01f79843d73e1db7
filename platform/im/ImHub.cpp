// The IM hub's test controls: the self client's state, peers, groups, injected notices, scripts and records.
#include "im/ImHub.h"

#include "im/ImPeer.h"
#include "win/LibraryUnload.h"

namespace im {
namespace {

constexpr char kLayer[] = "im";

}  // namespace

ImHub& ImHub::Instance() {
    // Lives for the whole process, so IM callbacks may run while static objects are being destroyed; a library that
    // holds this layer deletes it (joining its callback thread) when it is unloaded.
    static ImHub* hub = [] {
        auto* made = new ImHub();
        win::OnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *hub;
}

ImHub::ImHub() : hub_(kLayer), client_(hub_) {}

ImHub::~ImHub() {
    // No completion or notice may run once the client and the peers are gone.
    hub_.Thread().Stop();
}

void ImHub::Reset() {
    hub_.Drain();
    std::vector<std::shared_ptr<ImPeer>> peers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        peers.swap(peers_);
    }
    for (auto& peer : peers) {
        peer->Detach();
    }
    client_.Reset();
    hub_.Reset();
}

void ImHub::ScriptReturn(const std::string& call, int value) { hub_.Controls().ScriptReturn(call, value); }

void ImHub::ScriptCompletion(const std::string& call, int code, const std::string& desc) {
    hub_.Controls().ScriptCompletion(call, code, desc);
}

void ImHub::Hold(const std::string& call) { hub_.Controls().Hold(call); }

void ImHub::Release(const std::string& call) { hub_.Controls().Release(call); }

size_t ImHub::HeldCount() const { return hub_.Controls().HeldCount(); }

void ImHub::InjectMessages(const std::string& raw) { client_.PostMessages(raw); }

void ImHub::InjectKickedOffline() { client_.PostKicked(); }

void ImHub::InjectUserSigExpired() { client_.PostSigExpired(); }

void ImHub::InjectNetworkStatus(int status, int code, const std::string& desc) {
    client_.PostNetworkStatus(status, code, desc);
}

void ImHub::DropConnection() { client_.PostNetworkStatus(kTimNetDisconnected, 0, "disconnected"); }

void ImHub::RestoreConnection() { client_.PostNetworkStatus(kTimNetConnected, 0, "connected"); }

void ImHub::InjectGroupTipsEvent(const std::string& json) { client_.PostGroupTips(json); }

std::vector<ImCall> ImHub::Calls() const { return hub_.Controls().Calls(); }

std::vector<ImCall> ImHub::CallsOf(const std::string& name) const { return hub_.Controls().CallsOf(name); }

std::vector<std::string> ImHub::CallNames() const { return hub_.Controls().CallNames(); }

void ImHub::ClearCalls() { hub_.Controls().ClearCalls(); }

bool ImHub::Drain(uint64_t realTimeoutMs) { return hub_.Drain(realTimeoutMs); }

void ImHub::SetRequireExistingGroups(bool require) { hub_.Router().SetRequireExistingRooms(require); }

void ImHub::CreateGroup(const std::string& groupId) { hub_.Router().CreateRoom(groupId); }

std::vector<std::string> ImHub::GroupMembers(const std::string& groupId) const {
    return hub_.Router().Members(groupId);
}

std::shared_ptr<ImPeer> ImHub::AddPeer() {
    auto peer = std::make_shared<ImPeer>(hub_.Router());
    std::lock_guard<std::mutex> lock(mutex_);
    peers_.push_back(peer);
    return peer;
}

bool ImHub::SelfInitialised() const { return client_.Initialised(); }

bool ImHub::SelfLoggedIn() const { return hub_.Router().StateOf(client_).signedIn; }

std::string ImHub::SelfIdentifier() const { return hub_.Router().StateOf(client_).identifier; }

size_t ImHub::RegisteredNotices() const { return client_.RegisteredNotices(); }

}  // namespace im
