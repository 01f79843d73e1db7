// The in-process router: sign-ins, rooms and message routing for the parties of one process (a layer's own client
// and the peers its tests drive).
//
// Threads: every method is safe from any thread; one lock guards everything, and party callbacks run under it.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hub/IRouter.h"

namespace hub {

class LocalRouter : public IRouter {
public:
    // `freeEmptyRooms`: a room made by a join goes with its last member (a hub server's routers, which any process may
    // fill with rooms); one made by CreateRoom stays. In one process rooms stay.
    explicit LocalRouter(bool freeEmptyRooms = false) : freeEmptyRooms_(freeEmptyRooms) {}
    LocalRouter(const LocalRouter&) = delete;
    LocalRouter& operator=(const LocalRouter&) = delete;

    using IRouter::SignIn;
    // The credential is not looked at: in one process there is no one to keep out.
    Result SignIn(Party& party, const std::string& identifier, const std::string& credential) override;
    Result SignOut(Party& party) override;
    PartyState StateOf(const Party& party) const override;
    void Detach(Party& party) override;
    Result Join(Party& party, const std::string& room) override;
    Result Leave(Party& party, const std::string& room) override;
    Result SendToRoom(Party& from, const std::string& room, const std::string& payload) override;
    Result SendDroppableToRoom(Party& from, const std::string& room, const std::string& payload) override;
    Result SendToParty(Party& from, const std::string& identifier, const std::string& payload) override;
    Result Broadcast(const std::string& room, const std::string& payload) override;
    void CreateRoom(const std::string& room) override;
    void SetRequireExistingRooms(bool require) override;
    std::vector<std::string> Members(const std::string& room) const override;
    void Reset() override;

    // Takes the party's identifier out of every room it belongs to, telling the remaining members, when the party is
    // signed in (a hub server parting a process that went away); does nothing otherwise.
    void LeaveAllRooms(Party& party);
    // Takes `identifier` out of every room it belongs to, telling the remaining members, unless a signed-in party holds
    // it (a hub server parting a process whose parties signed out or were forgotten first).
    void LeaveAllRooms(const std::string& identifier);

private:
    using Room = std::set<std::string>;  // member identifiers

    // A room and the identifier through which a signed-in member acts on it.
    struct MemberAccess {
        Result result = Result::kOk;  // kOk, or why the party may not act on the room
        Room* room = nullptr;
        const std::string* member = nullptr;
    };

    // All below run with mutex_ held.
    MemberAccess AccessAsMember(const Party& party, const std::string& room);
    // kOk when the party is signed in, else why not.
    Result CheckSignedIn(const Party& party) const;
    void SignOutLocked(Party& party);
    // The party signed in as `identifier`; null when none is.
    Party* Holder(const std::string& identifier) const;
    Result SendToRoomLocked(Party& from, const std::string& room, const std::string& payload, bool droppable);
    // Tells every signed-in member of the room but `except` about a change.
    void TellMembers(const Room& members, const RoomEvent& event, const std::string& except);
    // Takes `member` out of the room (telling the others) and frees the room when it was its last member and the room
    // was not made by CreateRoom; answers the next room.
    std::map<std::string, Room>::iterator RemoveMember(std::map<std::string, Room>::iterator room,
                                                       const std::string& member);

    mutable std::mutex mutex_;
    std::map<const Party*, PartyState> parties_;
    std::map<std::string, Party*> holders_;  // identifier -> the party signed in with it (not owned)
    std::map<std::string, Room> rooms_;
    std::set<std::string> made_;  // rooms made by CreateRoom, kept while empty
    const bool freeEmptyRooms_;
    bool requireExistingRooms_ = false;
};

}  // namespace hub
