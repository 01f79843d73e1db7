// A participant of a hub that lives in this process: a layer's own client (the one its C API or SDK object binds)
// or a peer a test drives. The router tells it what reaches it.
//
// Threads: the router calls these with its lock held, on the thread of the router operation that caused them (a
// router that talks to a hub server may also call them on its own receiving thread). A party only records or posts
// what it gets: it must not call the router or take a lock that is held around router calls. A party receives in
// the order the router acted.
#pragma once

#include "hub/HubTypes.h"

namespace hub {

class Party {
public:
    virtual ~Party() = default;

    // A message sent to a room the party's identifier belongs to, or to its identifier.
    virtual void OnMessage(const Message& message) = 0;
    // Another member joined or left a room the party's identifier belongs to.
    virtual void OnRoomEvent(const RoomEvent& event) = 0;
    // Another party signed in with this party's identifier; this party is signed out and kicked.
    virtual void OnKicked() = 0;
    // A router at a hub server lost its connection (up false), or has it again and has signed the party in and into
    // its rooms as they were (up true). In-process routers never call it.
    virtual void OnConnection(bool up) { (void)up; }
};

}  // namespace hub
