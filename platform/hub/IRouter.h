// Where a hub's parties meet: sign-ins by identifier, rooms of identifiers and the routing of messages between
// parties. The in-process router (LocalRouter) implements it; the router at a loopback hub server, shared by several
// processes (ClientRouter), implements the same operations over the wire.
//
// Guarantees: every operation acts atomically and answers once the router has acted. What an operation causes for
// other parties (messages, room events, kicks) reaches the parties of the caller's process before the operation
// returns (those of other processes soon after) and in the order the router acted, per receiving party. Room membership
// belongs to identifiers, not to parties: it outlasts a sign-out, and what is routed to a member reaches the party
// signed in with that identifier at that moment (no one: dropped). A sender never receives its own room message or
// event; a direct message to its own identifier reaches it.
//
// Threads: every method is safe from any thread. Party callbacks run under the router's lock (see Party.h).
#pragma once

#include <string>
#include <vector>

#include "hub/HubTypes.h"

namespace hub {

class Party;

class IRouter {
public:
    virtual ~IRouter() = default;

    // Signs the party in as `identifier`, showing `credential` (the signature the platform issued for it; a hub server
    // refuses a sign-in to a checked layer without the right one: kRefused, with no effect). A party signed in under
    // another identifier is signed out first; a party holding `identifier` is kicked (OnKicked). Clears the party's
    // kicked state.
    virtual Result SignIn(Party& party, const std::string& identifier, const std::string& credential) = 0;
    Result SignIn(Party& party, const std::string& identifier) { return SignIn(party, identifier, std::string()); }
    // Signs the party out and clears its kicked state, whatever its state was; kOk.
    virtual Result SignOut(Party& party) = 0;
    // A party the router has never seen has the empty state.
    virtual PartyState StateOf(const Party& party) const = 0;
    // Forgets the party (signing it out); nothing reaches it afterwards. Call before a party is destroyed.
    virtual void Detach(Party& party) = 0;

    // The operations below need the party signed in: kKicked or kNotSignedIn otherwise, with no effect.
    // Adds the party's identifier to the room (made now unless rooms must exist: kRoomNotFound). A new member is
    // told to the other members (kJoined); joining again is kOk and tells no one. At a hub server a room made by a
    // join goes with its last member (one made by CreateRoom stays); in one process rooms stay.
    virtual Result Join(Party& party, const std::string& room) = 0;
    // Removes the party's identifier (kRoomNotFound, kNotMember) and tells the remaining members (kLeft).
    virtual Result Leave(Party& party, const std::string& room) = 0;
    // Hands the payload to every other member of the room (kRoomNotFound, kNotMember when the sender is none).
    virtual Result SendToRoom(Party& from, const std::string& room, const std::string& payload) = 0;
    // As SendToRoom, for a payload a receiver may miss without harm (a video frame): it arrives marked droppable, and a
    // hub server that cannot keep up with a receiver drops the oldest such payloads queued for it, and nothing else.
    virtual Result SendDroppableToRoom(Party& from, const std::string& room, const std::string& payload) = 0;
    // Hands the payload to the party signed in as `identifier`; kOk also when no one is.
    virtual Result SendToParty(Party& from, const std::string& identifier, const std::string& payload) = 0;

    // ---- the server's side (a layer's cloud and the test controls; at a hub server, the test-control connection's
    // only: kRefused, or nothing done, for any other) ----
    // Hands the payload to every signed-in member of the room, from the server (empty sender); kRoomNotFound for a
    // room that was never made.
    virtual Result Broadcast(const std::string& room, const std::string& payload) = 0;
    virtual void CreateRoom(const std::string& room) = 0;
    // While set, Join refuses rooms that were never made (kRoomNotFound).
    virtual void SetRequireExistingRooms(bool require) = 0;
    // The room's member identifiers in identifier order; empty for an unknown room.
    virtual std::vector<std::string> Members(const std::string& room) const = 0;
    // Forgets every party, room and setting.
    virtual void Reset() = 0;
};

}  // namespace hub
