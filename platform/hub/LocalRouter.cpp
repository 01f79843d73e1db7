// The in-process router: one lock over the parties' sign-ins, the rooms and the routing between them.
#include "hub/LocalRouter.h"

#include <iterator>

#include "hub/Party.h"

namespace hub {

// Keeps sign-ins, identifier holders and rooms under one mutex and calls the parties back while
// holding it, so they hear of changes in the order these were made. A callback that called the
// router again would block on that mutex. Rooms store identifiers, not parties, which is why
// membership outlasts a sign-out. Joining, leaving and sending check the caller's sign-in before
// looking at the room, and receivers are looked up through Holder at the moment of delivery.
Result LocalRouter::SignIn(Party& party, const std::string& identifier, const std::string& /*credential*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    PartyState& state = parties_[&party];
    // Must run before the identifier below is overwritten, since SignOutLocked uses the old one to
    // find the holder entry to remove. Signing in again under the same identifier skips this.
    if (state.signedIn && state.identifier != identifier) {
        SignOutLocked(party);
    }
    // The previous holder keeps its identifier but loses its sign-in, so its next operation
    // answers kKicked. Its holder entry is not erased here, because the new party's overwrites it
    // below.
    if (Party* holder = Holder(identifier); holder != nullptr && holder != &party) {
        PartyState& held = parties_[holder];
        held.signedIn = false;
        held.kicked = true;
        holder->OnKicked();
    }
    state.identifier = identifier;
    state.signedIn = true;
    state.kicked = false;
    holders_[identifier] = &party;
    return Result::kOk;
}

Result LocalRouter::SignOut(Party& party) {
    std::lock_guard<std::mutex> lock(mutex_);
    SignOutLocked(party);
    return Result::kOk;
}

PartyState LocalRouter::StateOf(const Party& party) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = parties_.find(&party);
    return it == parties_.end() ? PartyState{} : it->second;
}

void LocalRouter::Detach(Party& party) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Signing out first removes the holder entry, so no pointer to the party stays behind once its
    // state is erased.
    SignOutLocked(party);
    parties_.erase(&party);
}

Result LocalRouter::Join(Party& party, const std::string& room) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Result r = CheckSignedIn(party); r != Result::kOk) {
        return r;
    }
    auto it = rooms_.find(room);
    if (it == rooms_.end()) {
        if (requireExistingRooms_) {
            return Result::kRoomNotFound;
        }
        it = rooms_.emplace(room, Room{}).first;
    }
    const std::string& member = parties_.at(&party).identifier;
    if (!it->second.insert(member).second) {
        return Result::kOk;  // already a member
    }
    // The count is taken after the insert: a third member joining is announced to the other two
    // with a count of 3.
    TellMembers(it->second, {RoomEvent::Kind::kJoined, room, member, it->second.size()}, member);
    return Result::kOk;
}

Result LocalRouter::Leave(Party& party, const std::string& room) {
    std::lock_guard<std::mutex> lock(mutex_);
    const MemberAccess access = AccessAsMember(party, room);
    if (access.result != Result::kOk) {
        return access.result;
    }
    const std::string member = *access.member;
    RemoveMember(rooms_.find(room), member);
    return Result::kOk;
}

Result LocalRouter::SendToRoom(Party& from, const std::string& room, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    return SendToRoomLocked(from, room, payload, false);
}

Result LocalRouter::SendDroppableToRoom(Party& from, const std::string& room, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    return SendToRoomLocked(from, room, payload, true);
}

Result LocalRouter::SendToRoomLocked(Party& from, const std::string& room, const std::string& payload, bool droppable) {
    const MemberAccess access = AccessAsMember(from, room);
    if (access.result != Result::kOk) {
        return access.result;
    }
    const Message message{room, *access.member, payload, droppable};
    for (const auto& member : *access.room) {
        // Compares identifiers, so the sender's own membership is skipped.
        if (member == message.from) {
            continue;
        }
        if (Party* to = Holder(member); to != nullptr) {
            to->OnMessage(message);
        }
    }
    return Result::kOk;
}

Result LocalRouter::SendToParty(Party& from, const std::string& identifier, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Result r = CheckSignedIn(from); r != Result::kOk) {
        return r;
    }
    // Nobody is skipped here, so a party can write to its own identifier. The empty room marks the
    // message as direct.
    if (Party* to = Holder(identifier); to != nullptr) {
        to->OnMessage({"", parties_.at(&from).identifier, payload});
    }
    return Result::kOk;
}

Result LocalRouter::Broadcast(const std::string& room, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(room);
    if (it == rooms_.end()) {
        return Result::kRoomNotFound;
    }
    const Message message{room, "", payload};
    for (const auto& member : it->second) {
        if (Party* to = Holder(member); to != nullptr) {
            to->OnMessage(message);
        }
    }
    return Result::kOk;
}

void LocalRouter::CreateRoom(const std::string& room) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Makes the room if it is missing and leaves the members of an existing one alone. The entry
    // in made_ then keeps RemoveMember from freeing it when it empties.
    rooms_[room];
    made_.insert(room);
}

void LocalRouter::SetRequireExistingRooms(bool require) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireExistingRooms_ = require;
}

std::vector<std::string> LocalRouter::Members(const std::string& room) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(room);
    if (it == rooms_.end()) {
        return {};
    }
    return {it->second.begin(), it->second.end()};
}

void LocalRouter::LeaveAllRooms(Party& party) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A kicked party stops here too, so it cannot take the identifier's new holder out of its
    // rooms.
    if (CheckSignedIn(party) != Result::kOk) {
        return;
    }
    const std::string member = parties_.at(&party).identifier;
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        // RemoveMember may erase the room, which invalidates the iterator, so the loop goes on
        // from the one it returns.
        it = it->second.count(member) != 0 ? RemoveMember(it, member) : std::next(it);
    }
}

void LocalRouter::LeaveAllRooms(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Does nothing while a party is signed in under the identifier, so a newer sign-in keeps its
    // rooms.
    if (Holder(identifier) != nullptr) {
        return;
    }
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        it = it->second.count(identifier) != 0 ? RemoveMember(it, identifier) : std::next(it);
    }
}

// Removes the member, tells those who remain and returns the iterator to the next room. The caller
// holds the lock and has checked the membership.
std::map<std::string, LocalRouter::Room>::iterator LocalRouter::RemoveMember(std::map<std::string, Room>::iterator room,
                                                                             const std::string& member) {
    Room& members = room->second;
    members.erase(member);
    // Comes before the room can be erased, because the event and the member set are read from its
    // entry. The count no longer includes the leaver: one of three leaving gives 2.
    TellMembers(members, {RoomEvent::Kind::kLeft, room->first, member, members.size()}, member);
    if (freeEmptyRooms_ && members.empty() && made_.count(room->first) == 0) {
        return rooms_.erase(room);
    }
    return std::next(room);
}

// Tells no party anything; each one is simply unknown afterwards and gets kNotSignedIn until it
// signs in again.
void LocalRouter::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    parties_.clear();
    holders_.clear();
    rooms_.clear();
    made_.clear();
    requireExistingRooms_ = false;
}

// On success the result points into rooms_ and parties_, so it may be used only while the caller
// still holds the lock.
LocalRouter::MemberAccess LocalRouter::AccessAsMember(const Party& party, const std::string& room) {
    if (Result r = CheckSignedIn(party); r != Result::kOk) {
        return {r};
    }
    auto it = rooms_.find(room);
    if (it == rooms_.end()) {
        return {Result::kRoomNotFound};
    }
    const std::string& member = parties_.at(&party).identifier;
    if (it->second.count(member) == 0) {
        return {Result::kNotMember};
    }
    return {Result::kOk, &it->second, &member};
}

Result LocalRouter::CheckSignedIn(const Party& party) const {
    auto it = parties_.find(&party);
    if (it == parties_.end()) {
        return Result::kNotSignedIn;
    }
    // Checked before signedIn, since a kicked party is signed out as well and would otherwise
    // answer kNotSignedIn.
    if (it->second.kicked) {
        return Result::kKicked;
    }
    return it->second.signedIn ? Result::kOk : Result::kNotSignedIn;
}

void LocalRouter::SignOutLocked(Party& party) {
    auto it = parties_.find(&party);
    if (it == parties_.end()) {
        return;
    }
    auto held = holders_.find(it->second.identifier);
    // The identifier may have passed to another party. If A is kicked by B under the same name and
    // then signs out, the entry points to B and must stay.
    if (held != holders_.end() && held->second == &party) {
        holders_.erase(held);
    }
    // The identifier itself is kept in the state; only the two flags are cleared.
    it->second.signedIn = false;
    it->second.kicked = false;
}

Party* LocalRouter::Holder(const std::string& identifier) const {
    auto it = holders_.find(identifier);
    if (it == holders_.end()) {
        return nullptr;
    }
    auto state = parties_.find(it->second);
    // An entry counts only if its party is still known and signed in, so callers can deliver to
    // the result without checking further.
    return state != parties_.end() && state->second.signedIn ? it->second : nullptr;
}

void LocalRouter::TellMembers(const Room& members, const RoomEvent& event, const std::string& except) {
    for (const auto& member : members) {
        if (member == except) {
            continue;
        }
        if (Party* to = Holder(member); to != nullptr) {
            to->OnRoomEvent(event);
        }
    }
}

}  // namespace hub
