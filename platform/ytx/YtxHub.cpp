// The voice-meeting hub's test controls: the own client's state, peers, rooms, injected reports, scripts and records.
#include "ytx/YtxHub.h"

#include "win/LibraryUnload.h"
#include "ytx/YtxPeer.h"
#include "ytx/YtxRouting.h"

namespace ytx {
namespace {

// Passes each test control on to the part that holds the state: call scripts, holds and records to
// the hub's controls, rooms and sign-ins to its router, injected reports and the speaker value to
// the process's own client. What is kept here is the process-wide instance, the list of peers and
// the order in which things are reset or torn down. Plain chat-room and meeting ids become router
// room names on the way.
constexpr char kLayer[] = "ytx";

}  // namespace

YtxHub& YtxHub::Instance() {
    // Lives for the whole process, so reports may run while static objects are being destroyed; a library that holds
    // this layer deletes it (joining its callback thread) when it is unloaded.
    static YtxHub* hub = [] {
        // The initialiser of a local static runs once even when several threads arrive together,
        // so one hub is made and one unload hook registered.
        auto* made = new YtxHub();
        win::OnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *hub;
}

// hub_ is declared before client_, so the client is built on a finished hub and destroyed before
// it.
YtxHub::YtxHub() : hub_(kLayer), client_(hub_) {}

YtxHub::~YtxHub() {
    // No report may run once the client and the peers are gone.
    hub_.Thread().Stop();
}

void YtxHub::Reset() {
    // Reports already queued get their turn first, while the client still has its callback tables.
    hub_.Drain();
    std::vector<std::shared_ptr<YtxPeer>> peers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is emptied under the lock and the peers are detached outside it, so mutex_ is
        // not held across router calls. Tests may still hold these peers: the objects live on but
        // refuse operations.
        peers.swap(peers_);
    }
    for (auto& peer : peers) {
        peer->Detach();
    }
    client_.Reset();
    hub_.Reset();
}

void YtxHub::ScriptReturn(const std::string& call, int value) { hub_.Controls().ScriptReturn(call, value); }

void YtxHub::ScriptCompletion(const std::string& call, int reason) {
    hub_.Controls().ScriptCompletion(call, reason, "");
}

void YtxHub::Hold(const std::string& call) { hub_.Controls().Hold(call); }

void YtxHub::Release(const std::string& call) { hub_.Controls().Release(call); }

size_t YtxHub::HeldCount() const { return hub_.Controls().HeldCount(); }

void YtxHub::ScriptExitReports(ExitReports reports) { client_.ScriptExitReports(reports); }

void YtxHub::SetAcceptedApp(const std::string& appKey, const std::string& appToken) {
    client_.SetAcceptedApp(appKey, appToken);
}

void YtxHub::SetSpeakerVolumeRaw(unsigned int volume) { client_.SetSpeakerVolumeRaw(volume); }

void YtxHub::InjectConnectState(int code, int reason) { client_.PostConnectState(code, reason); }

void YtxHub::InjectLogOut(int reason) { client_.PostLogOut(reason); }

void YtxHub::InjectMeetingMessage(int type, const std::string& member, const std::string& meetingId,
                                  const std::string& note) {
    client_.PostMeetingMessage(type, member, meetingId, note);
}

void YtxHub::InjectChatRoomMessage(const std::string& content, const std::string& userData, const std::string& roomId,
                                   const std::string& sender, const std::string& senderExtra) {
    client_.PostChatRoomMessage(content, userData, roomId, sender, senderExtra);
}

std::vector<hub::Call> YtxHub::Calls() const { return hub_.Controls().Calls(); }

std::vector<hub::Call> YtxHub::CallsOf(const std::string& name) const { return hub_.Controls().CallsOf(name); }

std::vector<std::string> YtxHub::CallNames() const { return hub_.Controls().CallNames(); }

void YtxHub::ClearCalls() { hub_.Controls().ClearCalls(); }

bool YtxHub::Drain(uint64_t realTimeoutMs) { return hub_.Drain(realTimeoutMs); }

std::shared_ptr<YtxPeer> YtxHub::AddPeer() {
    auto peer = std::make_shared<YtxPeer>(hub_.Router());
    // The list shares ownership, so a peer whose caller drops the pointer stays in its rooms and
    // goes on receiving until the reset.
    std::lock_guard<std::mutex> lock(mutex_);
    peers_.push_back(peer);
    return peer;
}

void YtxHub::SetRequireExistingRooms(bool require) { hub_.Router().SetRequireExistingRooms(require); }

// Needed before an entry once SetRequireExistingRooms(true) is set. The same id used for a chat
// room and a meeting names two separate router rooms.
void YtxHub::CreateChatRoom(const std::string& roomId) { hub_.Router().CreateRoom(ChatRoomOf(roomId)); }

void YtxHub::CreateMeeting(const std::string& meetingId) { hub_.Router().CreateRoom(MeetingOf(meetingId)); }

std::vector<std::string> YtxHub::ChatRoomMembers(const std::string& roomId) const {
    return hub_.Router().Members(ChatRoomOf(roomId));
}

std::vector<std::string> YtxHub::MeetingMembers(const std::string& meetingId) const {
    return hub_.Router().Members(MeetingOf(meetingId));
}

bool YtxHub::SelfInitialised() const { return client_.Initialised(); }

bool YtxHub::SelfLoggedIn() const { return hub_.Router().StateOf(client_).signedIn; }

std::string YtxHub::SelfAccount() const { return hub_.Router().StateOf(client_).identifier; }

std::string YtxHub::TracePath() const { return client_.TracePath(); }

bool YtxHub::CallbackThreadRunning() { return hub_.Thread().Running(); }

bool YtxHub::OnCallbackThread() { return hub_.Thread().OnThread(); }

}  // namespace ytx
