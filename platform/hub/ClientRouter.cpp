// A layer's router at the hub server: each operation one request over the process's link, and the server's pushes
// handed to this process's parties.
#include "hub/ClientRouter.h"

#include "hub/Party.h"

namespace hub {
namespace {

// Turns router operations into blocking requests over the link, and turns pushed frames into
// callbacks on this process's parties. IdOf gives a party a number, PartyCall puts it in the
// request header, and Deliver uses the number in a push to find the party again. One mutex guards
// the number maps and the record of sign-ins and joined rooms that OnLink replays after a
// reconnect. Requests are sent without that mutex, because the thread that receives the replies
// also runs Deliver, which takes it.
constexpr wire::Kind kPushKinds[] = {wire::Kind::kMessage, wire::Kind::kRoomEvent, wire::Kind::kKicked};
constexpr char kWatcherPrefix[] = "router:";

// A router result as the server sent it; a missing or unknown one counts as not signed in.
Result ResultOf(const std::optional<HubLink::Answer>& answer) {
    // No answer covers a link that is down or fails, a reply that takes too long, a frame too
    // large to send and a call made on the receiving thread.
    if (!answer) {
        return Result::kNotSignedIn;
    }
    const int64_t value = wire::IntOf(answer->header, wire::kResult, -1);
    // A number is cast only when it is listed here, so a new result needs its own case or callers
    // see it as kNotSignedIn.
    switch (value) {
        case static_cast<int64_t>(Result::kOk):
        case static_cast<int64_t>(Result::kNotSignedIn):
        case static_cast<int64_t>(Result::kKicked):
        case static_cast<int64_t>(Result::kRoomNotFound):
        case static_cast<int64_t>(Result::kNotMember):
        case static_cast<int64_t>(Result::kRefused):
            return static_cast<Result>(value);
        default:
            return Result::kNotSignedIn;
    }
}

Json::Value Header() { return Json::Value(Json::objectValue); }

}  // namespace

ClientRouter::ClientRouter(HubLink& link, std::string layer) : link_(link), layer_(std::move(layer)) {
    for (wire::Kind kind : kPushKinds) {
        link_.SetHandler(layer_, kind, [this](const wire::Frame& frame) { Deliver(frame); });
    }
    link_.Watch(kWatcherPrefix + layer_, [this](bool up) { OnLink(up); });
}

// The link's handlers and watcher hold a bare `this`. Unwatch and RemoveHandler take the mutex
// under which the link calls them, so they wait for a running call, and nothing enters this router
// once they have returned.
ClientRouter::~ClientRouter() {
    link_.Unwatch(kWatcherPrefix + layer_);
    for (wire::Kind kind : kPushKinds) {
        link_.RemoveHandler(layer_, kind);
    }
}

// Numbers start at 1, which leaves 0 free for KnownId, and are not reused, even after Reset. A
// party that is detached and comes back gets a new one, so a late push for its old number finds no
// one.
uint64_t ClientRouter::IdOf(Party& party) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ids_.find(&party);
    if (it != ids_.end()) {
        return it->second;
    }
    const uint64_t id = nextId_++;
    ids_[&party] = id;
    parties_[id] = &party;
    return id;
}

uint64_t ClientRouter::KnownId(const Party& party) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ids_.find(&party);
    return it == ids_.end() ? 0 : it->second;
}

std::optional<HubLink::Answer> ClientRouter::Ask(wire::Kind kind, Json::Value header, const std::string& bytes) const {
    return link_.Call(layer_, kind, std::move(header), bytes);
}

// The party gets its number before the request leaves, so pushes that arrive ahead of the reply
// already find it in Deliver.
Result ClientRouter::PartyCall(Party& party, wire::Kind kind, Json::Value header, const std::string& bytes) {
    header[wire::kParty] = static_cast<Json::UInt64>(IdOf(party));
    return ResultOf(Ask(kind, std::move(header), bytes));
}

Result ClientRouter::SignIn(Party& party, const std::string& identifier, const std::string& credential) {
    Json::Value header = Header();
    header[wire::kIdentifier] = identifier;
    if (!credential.empty()) {
        header[wire::kCredential] = credential;
    }
    const Result result = PartyCall(party, wire::Kind::kSignIn, std::move(header));
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock was free during the request, so the party may have been detached meanwhile; then
    // nothing is recorded for it.
    if (auto it = ids_.find(&party); it != ids_.end()) {
        Held& held = held_[it->second];
        // With "a" recorded in room r1, a sign-in as "b" clears r1, while a new sign-in as "a"
        // keeps it. A failed sign-in leaves identifier and rooms alone and only clears the flag.
        if (result == Result::kOk && held.identifier != identifier) {
            held.rooms.clear();  // the rooms were the other identifier's
        }
        held.signedIn = result == Result::kOk;
        if (held.signedIn) {
            held.identifier = identifier;
            held.credential = credential;
        }
    }
    return result;
}

// Succeeds whatever the server answers, even with the link down. Clearing the flag keeps OnLink
// from signing the party in again.
Result ClientRouter::SignOut(Party& party) {
    PartyCall(party, wire::Kind::kSignOut, Header());
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = ids_.find(&party); it != ids_.end()) {
        held_[it->second].signedIn = false;
    }
    return Result::kOk;
}

PartyState ClientRouter::StateOf(const Party& party) const {
    const uint64_t id = KnownId(party);
    // Without a number there is nothing to ask the server about, and asking for a state does not
    // give one out.
    if (id == 0) {
        return {};
    }
    Json::Value header = Header();
    header[wire::kParty] = static_cast<Json::UInt64>(id);
    const std::optional<HubLink::Answer> answer = Ask(wire::Kind::kStateOf, std::move(header));
    if (!answer) {
        return {};
    }
    return {wire::TextOf(answer->header, wire::kIdentifier), wire::BoolOf(answer->header, wire::kSignedIn),
            wire::BoolOf(answer->header, wire::kKickedState)};
}

// The party leaves the maps before the server is told. Callbacks run under the same mutex, so
// taking it waits for a running one, and no later one can find the party.
void ClientRouter::Detach(Party& party) {
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = ids_.find(&party);
        if (it == ids_.end()) {
            return;
        }
        id = it->second;
        parties_.erase(id);
        held_.erase(id);
        ids_.erase(it);
    }
    Forget(id);
}

void ClientRouter::Forget(uint64_t id) {
    Json::Value header = Header();
    header[wire::kParty] = static_cast<Json::UInt64>(id);
    Ask(wire::Kind::kDetach, std::move(header));
}

Result ClientRouter::Join(Party& party, const std::string& room) {
    Json::Value header = Header();
    header[wire::kRoom] = room;
    const Result result = PartyCall(party, wire::Kind::kJoin, std::move(header));
    // Recorded only once the server has agreed, since OnLink rejoins whatever is in this set.
    if (result == Result::kOk) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = ids_.find(&party); it != ids_.end()) {
            held_[it->second].rooms.insert(room);
        }
    }
    return result;
}

Result ClientRouter::Leave(Party& party, const std::string& room) {
    Json::Value header = Header();
    header[wire::kRoom] = room;
    const Result result = PartyCall(party, wire::Kind::kLeave, std::move(header));
    // These three answers all mean that the party is not in the room. After another one, such as
    // kNotSignedIn from a dead link, the room stays recorded for the next reconnect.
    if (result == Result::kOk || result == Result::kNotMember || result == Result::kRoomNotFound) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = ids_.find(&party); it != ids_.end()) {
            held_[it->second].rooms.erase(room);
        }
    }
    return result;
}

Result ClientRouter::SendToRoom(Party& from, const std::string& room, const std::string& payload) {
    Json::Value header = Header();
    header[wire::kRoom] = room;
    return PartyCall(from, wire::Kind::kSendToRoom, std::move(header), payload);
}

Result ClientRouter::SendDroppableToRoom(Party& from, const std::string& room, const std::string& payload) {
    Json::Value header = Header();
    header[wire::kRoom] = room;
    // Only this flag sets the request apart from SendToRoom's. Deliver reads the same field of a
    // push into message.droppable.
    header[wire::kDrop] = true;
    return PartyCall(from, wire::Kind::kSendToRoom, std::move(header), payload);
}

Result ClientRouter::SendToParty(Party& from, const std::string& identifier, const std::string& payload) {
    Json::Value header = Header();
    header[wire::kIdentifier] = identifier;
    return PartyCall(from, wire::Kind::kSendToParty, std::move(header), payload);
}

// Names no sending party, so it goes straight through Ask and gives out no number.
Result ClientRouter::Broadcast(const std::string& room, const std::string& payload) {
    Json::Value header = Header();
    header[wire::kRoom] = room;
    return ResultOf(Ask(wire::Kind::kBroadcast, std::move(header), payload));
}

void ClientRouter::CreateRoom(const std::string& room) {
    Json::Value header = Header();
    header[wire::kRoom] = room;
    Ask(wire::Kind::kCreateRoom, std::move(header));
}

void ClientRouter::SetRequireExistingRooms(bool require) {
    Json::Value header = Header();
    header[wire::kRequire] = require;
    Ask(wire::Kind::kRequireRooms, std::move(header));
}

std::vector<std::string> ClientRouter::Members(const std::string& room) const {
    Json::Value header = Header();
    header[wire::kRoom] = room;
    const std::optional<HubLink::Answer> answer = Ask(wire::Kind::kMembers, std::move(header));
    std::vector<std::string> out;
    if (!answer) {
        return out;
    }
    // The header is const here, so JsonCpp yields null for a missing list, and the loop runs zero
    // times.
    for (const Json::Value& member : answer->header[wire::kMembers]) {
        if (member.isString()) {
            out.push_back(member.asString());
        }
    }
    return out;
}

// The maps are emptied in one step and the server is told afterwards, one request per party. If
// the link is down, the local state is gone all the same.
void ClientRouter::Reset() {
    std::map<uint64_t, Party*> parties;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parties.swap(parties_);
        ids_.clear();
        held_.clear();
    }
    for (const auto& [id, party] : parties) {
        Forget(id);
    }
}

void ClientRouter::OnLink(bool up) {
    // held_ stays untouched on a loss, because the return of the link is replayed from it.
    if (!up) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, party] : parties_) {
            party->OnConnection(false);
        }
        return;
    }
    // The server parted this process when the connection ended: sign each party in again and rejoin its rooms.
    std::map<uint64_t, Held> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied because the requests below wait for replies, and pushes arriving in between need
        // the lock. A party detached meanwhile may still be in the copy, hence the lookup in held_
        // further down.
        held = held_;
    }
    for (auto& [id, party] : held) {
        if (!party.signedIn) {
            continue;
        }
        Json::Value header = Header();
        header[wire::kParty] = static_cast<Json::UInt64>(id);
        header[wire::kIdentifier] = party.identifier;
        if (!party.credential.empty()) {
            header[wire::kCredential] = party.credential;
        }
        // For number 3, signed in as "a" with rooms r1 and r2, this sends one sign-in and then two
        // joins, all under number 3. The joins wait for the sign-in's answer and are left out when
        // it fails.
        const bool signedIn = ResultOf(Ask(wire::Kind::kSignIn, header)) == Result::kOk;
        for (const std::string& room : party.rooms) {
            if (!signedIn) {
                break;
            }
            Json::Value join = Header();
            join[wire::kParty] = static_cast<Json::UInt64>(id);
            join[wire::kRoom] = room;
            Ask(wire::Kind::kJoin, std::move(join));
        }
        if (!signedIn) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (auto it = held_.find(id); it != held_.end()) {
                it->second.signedIn = false;
            }
        }
    }
    // Parties are told last, after the replay, and those that were not signed in are told too.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, party] : parties_) {
        party->OnConnection(true);
    }
}

// The lock stays held through the callback, so Detach cannot return while the party is in use. A
// callback must not call into this router, as the mutex is not recursive.
void ClientRouter::Deliver(const wire::Frame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = parties_.find(wire::IdOf(frame.header, wire::kParty));
    if (it == parties_.end()) {
        return;  // detached meanwhile
    }
    Party& party = *it->second;
    switch (frame.kind) {
        case wire::Kind::kMessage: {
            Message message{wire::TextOf(frame.header, wire::kRoom), wire::TextOf(frame.header, wire::kFrom),
                            frame.bytes};
            message.droppable = wire::BoolOf(frame.header, wire::kDrop);
            party.OnMessage(message);
            break;
        }
        case wire::Kind::kRoomEvent: {
            const bool joined = wire::TextOf(frame.header, wire::kEvent) == wire::kJoined;
            const int64_t count = wire::IntOf(frame.header, wire::kCount);
            // Any event text other than kJoined counts as leaving. A negative count becomes 0,
            // because -1 cast to size_t would be the largest possible value.
            party.OnRoomEvent({joined ? RoomEvent::Kind::kJoined : RoomEvent::Kind::kLeft,
                               wire::TextOf(frame.header, wire::kRoom), wire::TextOf(frame.header, wire::kMember),
                               static_cast<size_t>(count > 0 ? count : 0)});
            break;
        }
        case wire::Kind::kKicked:
            // Without this, the next reconnect would sign the kicked party in again.
            held_[it->first].signedIn = false;
            party.OnKicked();
            break;
        default:
            break;
    }
}

}  // namespace hub
