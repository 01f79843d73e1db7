// The Zego cloud of the process and its test controls.
#include "zego/ZegoHub.h"

#include "hub/HubLink.h"
#include "win/LibraryUnload.h"
#include "zego/CloudWire.h"
#include "zego/RemoteCloud.h"
#include "zego/ZegoCloud.h"

namespace zego {
namespace {

// The cloud beside the hub's router: the hub server's when the router is there, else one of the process.
std::unique_ptr<ICloud> MakeCloud(hub::Hub& hub) {
    if (hub::HubLink* link = hub.Link()) {
        return std::make_unique<RemoteCloud>(*link, hub.Layer());
    }
    return std::make_unique<ZegoCloud>(hub.Router());
}

}  // namespace

ZegoHub& ZegoHub::Instance() {
    // Lives for the whole process, so callbacks may run while static objects are being destroyed; a library that
    // holds this layer deletes it (joining its threads) when it is unloaded.
    static ZegoHub* hub = [] {
        auto* made = new ZegoHub();
        win::OnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *hub;
}

ZegoHub::ZegoHub()
    : hub_(cloudwire::kLayer),
      recorder_(hub_.Controls(), log_),
      cloud_(MakeCloud(hub_)),
      client_(hub_, render_, *cloud_, recorder_),
      screen_(recorder_, hub_.Thread()) {}

ZegoHub::~ZegoHub() {
    // No answer, event or render callback runs once the parts are gone.
    hub_.Thread().Stop();
    render_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& peer : peers_) {
        peer->Detach();
    }
}

bool ZegoHub::InitPlayer(int type, int index) {
    recorder_.Record("InitWithType", {std::to_string(type), std::to_string(index)});
    if (index < 0 || index >= ZEGO::MEDIAPLAYER::kMediaPlayerCount || type != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!players_[index]) {
        players_[index] = std::make_unique<ZegoMediaPlayer>(index, recorder_, hub_.Thread());
    }
    return true;
}

ZegoMediaPlayer* ZegoHub::Player(int index) {
    if (index < 0 || index >= ZEGO::MEDIAPLAYER::kMediaPlayerCount) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return players_[index].get();
}

void ZegoHub::Reset() {
    Drain();
    std::vector<std::shared_ptr<ZegoPeer>> peers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        peers.swap(peers_);
    }
    for (auto& peer : peers) {
        peer->Detach();
    }
    std::array<std::unique_ptr<ZegoMediaPlayer>, ZEGO::MEDIAPLAYER::kMediaPlayerCount> players;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        players.swap(players_);
    }
    for (auto& player : players) {
        if (player) {
            player->Reset();
        }
    }
    players = {};
    screen_.Reset();
    client_.Reset();
    Drain();
    cloud_->Reset();
    hub_.Reset();
    log_.Close();
}

void ZegoHub::ScriptReturn(const std::string& call, int value) { hub_.Controls().ScriptReturn(call, value); }

void ZegoHub::ScriptCompletion(const std::string& call, int code, const std::string& desc) {
    hub_.Controls().ScriptCompletion(call, code, desc);
}

void ZegoHub::Hold(const std::string& call) { hub_.Controls().Hold(call); }

void ZegoHub::Release(const std::string& call) { hub_.Controls().Release(call); }

size_t ZegoHub::HeldCount() const { return hub_.Controls().HeldCount(); }

std::vector<hub::Call> ZegoHub::Calls() const { return hub_.Controls().Calls(); }

std::vector<hub::Call> ZegoHub::CallsOf(const std::string& name) const { return hub_.Controls().CallsOf(name); }

std::vector<std::string> ZegoHub::CallNames() const { return hub_.Controls().CallNames(); }

void ZegoHub::ClearCalls() { hub_.Controls().ClearCalls(); }

bool ZegoHub::Drain(uint64_t realTimeoutMs) {
    if (OnCallbackThread()) {
        return false;
    }
    // Twice: an event may have queued a render callback and the other way round.
    for (int pass = 0; pass < 2; ++pass) {
        if (!hub_.Drain(realTimeoutMs) || !render_.WaitIdle(realTimeoutMs)) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<ZegoPeer> ZegoHub::AddPeer() {
    auto peer = std::make_shared<ZegoPeer>(hub_.Router(), *cloud_);
    std::lock_guard<std::mutex> lock(mutex_);
    peers_.push_back(peer);
    return peer;
}

void ZegoHub::SetRequireExistingRooms(bool require) { hub_.Router().SetRequireExistingRooms(require); }

void ZegoHub::CreateRoom(const std::string& room) { hub_.Router().CreateRoom(room); }

std::vector<std::string> ZegoHub::RoomMembers(const std::string& room) const { return hub_.Router().Members(room); }

std::vector<CloudStream> ZegoHub::StreamsIn(const std::string& room) const { return cloud_->StreamsIn(room); }

bool ZegoHub::OnCallbackThread() { return hub_.Thread().OnThread() || render_.OnThread(); }

}  // namespace zego
