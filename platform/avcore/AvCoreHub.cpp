// The core library's hub: the own client, peers, injected reports, scripts, records and the dump recorder.
#include "avcore/AvCoreHub.h"

#include <unistd.h>

#include "avcore/AvCorePeer.h"
#include "win/LibraryUnload.h"

namespace avcore {
namespace {

// Gives the process a single hub that joins the shared hub machinery to the process's own client
// and to any peers added beside it. Scripts, holds and call records pass straight to the hub's
// controls, while injected reports and scripted figures go through the client. The peer list and
// the dump recorder are the state kept here under this class's own lock, and Reset clears both
// along with the client and the hub.
constexpr char kLayer[] = "avcore";
constexpr char kPeerPrefix[] = "avcore:";
constexpr char kPeerInfix[] = ":peer:";

}  // namespace

AvCoreHub& AvCoreHub::Instance() {
    // Lives for the whole process, so reports may run while static objects are being destroyed; a library that holds
    // this layer deletes it (joining its callback thread) when it is unloaded.
    static AvCoreHub* hub = [] {
        auto* made = new AvCoreHub();
        win::OnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *hub;
}

AvCoreHub::AvCoreHub() : hub_(kLayer), client_(hub_) {}

AvCoreHub::~AvCoreHub() {
    // No report may run once the client and the peers are gone.
    hub_.Thread().Stop();
}

void AvCoreHub::Reset() {
    // Queued reports are drained before anything is taken apart, and before the lock is taken, so
    // a report that itself needs this lock can still finish.
    hub_.Drain();
    std::vector<std::shared_ptr<AvCorePeer>> peers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is emptied by swapping under the lock, then the peers are detached without it,
        // so Detach never runs while mutex_ is held.
        peers.swap(peers_);
        recorder_ = nullptr;
    }
    for (auto& peer : peers) {
        peer->Detach();
    }
    client_.Reset();
    hub_.Reset();
}

void AvCoreHub::ScriptReturn(const std::string& call, int value) { hub_.Controls().ScriptReturn(call, value); }

void AvCoreHub::ScriptCompletion(const std::string& call, int code) {
    hub_.Controls().ScriptCompletion(call, code, "");
}

void AvCoreHub::Hold(const std::string& call) { hub_.Controls().Hold(call); }

void AvCoreHub::Release(const std::string& call) { hub_.Controls().Release(call); }

size_t AvCoreHub::HeldCount() const { return hub_.Controls().HeldCount(); }

std::vector<hub::Call> AvCoreHub::Calls() const { return hub_.Controls().Calls(); }

std::vector<hub::Call> AvCoreHub::CallsOf(const std::string& name) const { return hub_.Controls().CallsOf(name); }

std::vector<std::string> AvCoreHub::CallNames() const { return hub_.Controls().CallNames(); }

void AvCoreHub::ClearCalls() { hub_.Controls().ClearCalls(); }

bool AvCoreHub::Drain(uint64_t realTimeoutMs) { return hub_.Drain(realTimeoutMs); }

std::vector<std::string> AvCoreHub::RoomMembers(const std::string& servers, uint32_t roomId) const {
    return hub_.Router().Members(RouterRoomOf(servers, roomId));
}

std::shared_ptr<AvCorePeer> AvCoreHub::AddPeer(const std::string& name) {
    // The process id keeps equal peer names in different processes apart: name "bob" in process
    // 4321 becomes "avcore:4321:peer:bob". Names are not checked for duplicates, so adding "bob"
    // twice in one process gives two peers the same identity.
    auto peer =
        std::make_shared<AvCorePeer>(hub_.Router(), kPeerPrefix + std::to_string(::getpid()) + kPeerInfix + name);
    std::lock_guard<std::mutex> lock(mutex_);
    // The list shares ownership, so a peer outlives the caller's pointer until Reset; a caller
    // still holding one after that has a detached peer.
    peers_.push_back(peer);
    return peer;
}

void AvCoreHub::InjectDisconnect(int reason) { client_.PostDisconnect(reason); }

void AvCoreHub::InjectVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width, uint32_t height) {
    client_.PostVideoSizeChanged(streamId, fps, bps, width, height);
}

void AvCoreHub::InjectCaptureVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width,
                                              uint32_t height) {
    client_.PostCaptureVideoSizeChanged(streamId, fps, bps, width, height);
}

void AvCoreHub::InjectPreviewData(uint32_t deviceId, int value1, int value2) {
    client_.PostPreviewData(deviceId, value1, value2);
}

void AvCoreHub::ScriptQos(uint32_t streamId, int fps, int kbps) { client_.ScriptQos(streamId, fps, kbps); }

void AvCoreHub::SetDumpRecorder(DumpRecorder recorder) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty function turns recording off.
    recorder_ = std::move(recorder);
}

bool AvCoreHub::CallbackThreadRunning() { return hub_.Thread().Running(); }

void AvCoreHub::Dump(const std::function<DumpRecord()>& make) {
    DumpRecorder recorder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copying lets the recorder run without the lock, so it may call SetDumpRecorder itself; a
        // recorder replaced meanwhile can still receive this one record.
        recorder = recorder_;
    }
    if (recorder) {
        // The record is built only when a recorder is set, so a dump costs little otherwise.
        recorder(make());
    }
}

}  // namespace avcore
