// A peer party of the core library's hub: its operations on the hub's router and the record of what reached it.
#include "avcore/AvCorePeer.h"

#include "avcore/AvCorePacket.h"
#include "avcore/AvCoreTypes.h"
#include "hub/IRouter.h"
#include "win/Clock.h"

namespace avcore {
namespace {

using namespace VKL::AVCORE;

// Plays one party of a room. Login signs in to the router and joins the room; the send calls check
// their data, pack it into an AvCorePacket and pass it to the router through Send. In the other
// direction the router calls OnMessage, which lets the play table pick what concerns the played
// streams and appends it to the record that Received copies. The room, the published streams, the
// plays and the record share one mutex, which is released before the router is called.
constexpr size_t kLiveMessageIdSize = 16;
constexpr int kPcmBits = 16;

// Several router results fold into one code: a kicked party, one not signed in and one outside the
// room all read as not logged in. The return after the switch is reached only by a value that no
// case lists.
int CodeOf(hub::Result result) {
    switch (result) {
        case hub::Result::kOk:
            return kOk;
        case hub::Result::kNotSignedIn:
        case hub::Result::kKicked:
        case hub::Result::kNotMember:
            return kErrNotLoggedIn;
        case hub::Result::kRoomNotFound:
        case hub::Result::kRefused:
            return kErrInvalidArgument;
    }
    return kErrInvalidArgument;
}

}  // namespace

AvCorePeer::AvCorePeer(hub::IRouter& router, std::string identifier)
    : router_(router), identifier_(std::move(identifier)) {}

AvCorePeer::~AvCorePeer() { Detach(); }

void AvCorePeer::Detach() {
    // The exchange lets one caller through, so the router is told once even when the hub's reset
    // and the destructor both come here.
    if (!detached_.exchange(true)) {
        router_.Detach(*this);
    }
}

// Takes mutex_ itself, and the mutex is not recursive: callers must run this check before they
// lock.
int AvCorePeer::CheckLoggedIn() const {
    if (detached_) {
        return kErrNotInitialised;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return room_.empty() ? kErrNotLoggedIn : kOk;
}

int AvCorePeer::Login(const std::string& servers, uint32_t roomId) {
    if (detached_) {
        return kErrNotInitialised;
    }
    if (servers.empty()) {
        return kErrInvalidArgument;
    }
    // A second login first leaves the old room and drops its publishes and plays. The refusal of a
    // peer that is in no room is ignored on purpose.
    Logout();
    const std::string room = RouterRoomOf(servers, roomId);
    if (int code = CodeOf(router_.SignIn(*this, identifier_)); code != kOk) {
        return code;
    }
    if (int code = CodeOf(router_.Join(*this, room)); code != kOk) {
        return code;
    }
    // The room is stored only after the join went through, so a failed login leaves the peer not
    // logged in.
    std::lock_guard<std::mutex> lock(mutex_);
    room_ = room;
    return kOk;
}

int AvCorePeer::Logout() {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    std::string room;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The state is emptied under the lock and the router called after it. A delivery takes the
        // same mutex in OnMessage, so holding it across router calls could deadlock.
        room.swap(room_);
        published_.clear();
        plays_.Clear();
    }
    router_.Leave(*this, room);
    router_.SignOut(*this);
    return kOk;
}

// Publishing is the peer's own bookkeeping: the router hears nothing until a packet is sent. A
// second publish of the same stream finds it in the set and answers kErrStreamBusy.
int AvCorePeer::Publish(uint32_t streamId) {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return published_.insert(streamId).second ? kOk : kErrStreamBusy;
}

int AvCorePeer::StopPublish(uint32_t streamId) {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return published_.erase(streamId) != 0 ? kOk : kErrUnknownStream;
}

int AvCorePeer::Send(const AvCorePacket& packet) {
    std::string room;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        room = room_;
    }
    // Only video may be dropped on the way; sound and live messages go by the ordinary send.
    if (packet.kind == AvCorePacket::Kind::kVideo) {
        return CodeOf(router_.SendDroppableToRoom(*this, room, packet.Encode()));
    }
    return CodeOf(router_.SendToRoom(*this, room, packet.Encode()));
}

// The lock ends with the inner block because Send takes it again.
int AvCorePeer::SendPublished(const AvCorePacket& packet) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (published_.count(packet.stream) == 0) {
            return kErrUnknownStream;
        }
    }
    return Send(packet);
}

int AvCorePeer::SendVideo(uint32_t streamId, int width, int height, const std::string& i420, int fps, int bitrate) {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    // I420 holds a full luma plane and two quarter-size chroma planes: 4x2 needs 4 * 2 * 3 / 2 =
    // 12 bytes, and any other length is refused.
    if (width <= 0 || height <= 0 || i420.size() != static_cast<size_t>(width) * height * 3 / 2) {
        return kErrBadFrame;
    }
    AvCorePacket packet;
    packet.kind = AvCorePacket::Kind::kVideo;
    packet.stream = streamId;
    packet.values[0] = width;
    packet.values[1] = height;
    packet.values[2] = fps;
    packet.values[3] = bitrate;
    packet.data = i420;
    return SendPublished(packet);
}

int AvCorePeer::SendAudio(uint32_t streamId, int sampleRate, int channels, const std::string& pcm16) {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    // The PCM must hold whole sample frames: in stereo one takes 2 * 2 = 4 bytes, so 8 bytes pass
    // and 6 are refused.
    if (sampleRate <= 0 || channels <= 0 || pcm16.empty() || pcm16.size() % (2 * channels) != 0) {
        return kErrBadFrame;
    }
    AvCorePacket packet;
    packet.kind = AvCorePacket::Kind::kAudio;
    packet.stream = streamId;
    packet.values[0] = sampleRate;
    packet.values[1] = channels;
    packet.values[2] = kPcmBits;
    packet.data = pcm16;
    return SendPublished(packet);
}

int AvCorePeer::SendLiveMessage(const std::string& id16, const std::string& data) {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    if (id16.size() != kLiveMessageIdSize || data.empty()) {
        return kErrInvalidArgument;
    }
    AvCorePacket packet;
    packet.kind = AvCorePacket::Kind::kLiveMessage;
    packet.id = id16;
    packet.data = data;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (published_.empty()) {
            return kErrUnknownStream;
        }
        // The message names the streams published at this moment; a stream published later is not
        // covered by it.
        packet.streams.assign(published_.begin(), published_.end());
    }
    return Send(packet);
}

// Whether anyone publishes the stream is not checked, so a play may start before its publisher
// does.
int AvCorePeer::Play(uint32_t streamId) {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return plays_.Start(streamId, nullptr) ? kOk : kErrStreamBusy;
}

int AvCorePeer::StopPlay(uint32_t streamId) {
    if (int refusal = CheckLoggedIn(); refusal != kOk) {
        return refusal;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return plays_.Stop(streamId) ? kOk : kErrUnknownStream;
}

bool AvCorePeer::LoggedIn() const { return CheckLoggedIn() == kOk; }

std::vector<PeerReceived> AvCorePeer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<PeerReceived> AvCorePeer::ReceivedOf(Delivery::Kind kind) const {
    std::vector<PeerReceived> out;
    // Received() returns a copy, so moving entries out of it leaves the peer's own record whole.
    for (PeerReceived& r : Received()) {
        if (r.kind == kind) {
            out.push_back(std::move(r));
        }
    }
    return out;
}

void AvCorePeer::ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

// Runs on the sender's thread. A payload that does not decode is dropped without a trace; one
// packet may yield several deliveries, all recorded under one lock so that a reader sees them
// together.
void AvCorePeer::OnMessage(const hub::Message& message) {
    std::optional<AvCorePacket> packet = AvCorePacket::Decode(message.payload);
    if (!packet) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (Delivery& d : plays_.Receive(*packet, message.from, win::NowMs())) {
        PeerReceived r;
        r.kind = d.kind;
        r.stream = d.stream;
        std::copy(std::begin(d.values), std::end(d.values), std::begin(r.values));
        r.data = std::move(d.data);
        received_.push_back(std::move(r));
    }
}

void AvCorePeer::OnRoomEvent(const hub::RoomEvent&) {}

// With the room emptied, later calls answer kErrNotLoggedIn until the next Login.
void AvCorePeer::OnKicked() {
    std::lock_guard<std::mutex> lock(mutex_);
    room_.clear();
}

}  // namespace avcore
