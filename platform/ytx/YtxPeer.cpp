// A peer voice-meeting client: its operations on the hub's router and the inbox of what reached it.
#include "ytx/YtxPeer.h"

#include <optional>

#include "hub/IRouter.h"
#include "sound/SoundPacket.h"
#include "ytx/YtxCodes.h"
#include "ytx/YtxRouting.h"

namespace ytx {

// Runs a test-driven client straight on the router: an operation checks its arguments and state,
// makes the router call on the caller's thread and turns the result into a reason code. The router
// calls back through the On... handlers, which translate room names and payloads and fill the
// inbox. entered_ remembers the joined rooms for Logout. mutex_ is not held during router calls,
// because such a call may deliver to this peer on the same thread and the handlers take that lock.
YtxPeer::YtxPeer(hub::IRouter& router) : router_(router) {}

YtxPeer::~YtxPeer() { Detach(); }

void YtxPeer::Detach() {
    // The exchange lets only the first caller reach the router, so the destructor does nothing
    // more after a hub reset has already detached the peer.
    if (!detached_.exchange(true)) {
        router_.Detach(*this);
    }
}

int YtxPeer::CheckLoggedIn() const {
    if (detached_) {
        return kErrNotInitialised;
    }
    const hub::PartyState state = router_.StateOf(*this);
    // Tested before signedIn, so that a peer whose account logged in elsewhere gets kErrKicked and
    // not the general kErrNotLoggedIn.
    if (state.kicked) {
        return kErrKicked;
    }
    // 0 means "no refusal, go on" and is not a reason to report; success reaches the caller as 200
    // through ReasonOf.
    return state.signedIn ? 0 : kErrNotLoggedIn;
}

int YtxPeer::Login(const std::string& account) {
    // CheckLoggedIn does not fit here: a kicked or logged-out peer must be able to log in again,
    // so only a detached one is refused.
    if (detached_) {
        return kErrNotInitialised;
    }
    if (account.empty()) {
        return kErrInvalidParam;
    }
    return ReasonOf(router_.SignIn(*this, account));
}

int YtxPeer::Logout() {
    if (int refusal = CheckLoggedIn(); refusal != 0) {
        return refusal;
    }
    std::set<std::string> rooms;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rooms.swap(entered_);
    }
    // Rooms go first because router membership outlasts a sign-out. The results are ignored, so a
    // failed leave does not stop the logout.
    for (const auto& room : rooms) {
        router_.Leave(*this, room);
    }
    return ReasonOf(router_.SignOut(*this));
}

int YtxPeer::Enter(const std::string& routerRoom) {
    if (int refusal = CheckLoggedIn(); refusal != 0) {
        return refusal;
    }
    const hub::Result result = router_.Join(*this, routerRoom);
    if (result == hub::Result::kOk) {
        std::lock_guard<std::mutex> lock(mutex_);
        entered_.insert(routerRoom);
    }
    return ReasonOf(result);
}

int YtxPeer::Leave(const std::string& routerRoom) {
    if (int refusal = CheckLoggedIn(); refusal != 0) {
        return refusal;
    }
    const hub::Result result = router_.Leave(*this, routerRoom);
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgotten whatever the result, so Logout does not try this room again.
    entered_.erase(routerRoom);
    return ReasonOf(result);
}

int YtxPeer::EnterChatRoom(const std::string& roomId) {
    // An empty id is refused before the prefix is added, since the prefix alone would pass as a
    // room name.
    return roomId.empty() ? kErrInvalidParam : Enter(ChatRoomOf(roomId));
}

int YtxPeer::ExitChatRoom(const std::string& roomId) {
    return roomId.empty() ? kErrInvalidParam : Leave(ChatRoomOf(roomId));
}

int YtxPeer::JoinMeeting(const std::string& meetingId) {
    return meetingId.empty() ? kErrInvalidParam : Enter(MeetingOf(meetingId));
}

int YtxPeer::ExitMeeting(const std::string& meetingId) {
    return meetingId.empty() ? kErrInvalidParam : Leave(MeetingOf(meetingId));
}

int YtxPeer::SendChatRoomMessage(const std::string& roomId, const std::string& content, const std::string& userData,
                                 const std::string& senderExtra) {
    if (roomId.empty() || content.empty()) {
        return kErrInvalidParam;
    }
    if (int refusal = CheckLoggedIn(); refusal != 0) {
        return refusal;
    }
    return ReasonOf(router_.SendToRoom(*this, ChatRoomOf(roomId), EncodeChat({content, userData, senderExtra})));
}

std::string YtxPeer::Account() const { return router_.StateOf(*this).identifier; }

bool YtxPeer::LoggedIn() const { return router_.StateOf(*this).signedIn; }

std::vector<PeerReceived> YtxPeer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inbox_;
}

void YtxPeer::ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.clear();
}

int YtxPeer::KickedNotices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kickedNotices_;
}

void YtxPeer::OnMessage(const hub::Message& message) {
    const LayerRoom room = ParseRoom(message.room);
    // The kind of room decides how the payload is read: sound packets in meetings, encoded chat
    // texts in chat rooms. Whatever does not decode is dropped without a trace in the inbox.
    if (room.kind == LayerRoom::Kind::kMeeting) {
        std::optional<sound::Packet> frame = sound::DecodePayload(message.payload);
        if (!frame) {
            return;
        }
        PeerReceived got{PeerReceived::Kind::kSoundFrame, room.id, message.from, std::move(frame->opus)};
        got.droppable = message.droppable;
        // Only the opus member was moved out of the frame, so captureMs can still be read.
        got.capturedMs = frame->captureMs;
        std::lock_guard<std::mutex> lock(mutex_);
        inbox_.push_back(std::move(got));
        return;
    }
    std::optional<ChatPayload> chat = DecodeChat(message.payload);
    if (room.kind != LayerRoom::Kind::kChatRoom || !chat) {
        return;
    }
    PeerReceived got{PeerReceived::Kind::kChatRoomMessage,
                     room.id,
                     message.from,
                     std::move(chat->content),
                     std::move(chat->userData),
                     std::move(chat->senderExtra)};
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back(std::move(got));
}

void YtxPeer::OnRoomEvent(const hub::RoomEvent& event) {
    const LayerRoom room = ParseRoom(event.room);
    if (room.kind != LayerRoom::Kind::kMeeting) {
        return;
    }
    const auto kind = event.kind == hub::RoomEvent::Kind::kJoined ? PeerReceived::Kind::kMemberJoined
                                                                  : PeerReceived::Kind::kMemberLeft;
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back({kind, room.id, event.member, {}, {}, {}});
}

void YtxPeer::OnKicked() {
    std::lock_guard<std::mutex> lock(mutex_);
    // entered_ is left as it is, so the rooms stay listed for a Logout after a later login.
    kickedNotices_++;
}

}  // namespace ytx
