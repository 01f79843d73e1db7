// The plain records of the hub core: router results, what a party receives, a party's sign-in state, one recorded
// SDK call and the outcome a call completes with.
//
// Threads: plain values; whoever holds one owns it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hub {

// Results of router operations. Each layer maps them onto its own SDK's result codes.
enum class Result {
    kOk,
    kNotSignedIn,   // the party has not signed in (or signed out)
    kKicked,        // another party signed in with the party's identifier; it must sign in again
    kRoomNotFound,  // the room does not exist (rooms are made on their first join unless the router requires them)
    kNotMember,     // the party's identifier is not a member of the room
    kRefused,       // a hub server refused it: a sign-in without its signature, what the layer does not carry, a bound
};

// A layer's result codes for the router's results.
struct ResultCodes {
    int ok = 0;
    int notSignedIn = 0;
    int kicked = 0;
    int roomNotFound = 0;
    int notMember = 0;
    int other = 0;     // a result the table does not know
    int refused = -1;  // a hub server's refusal; a table that leaves it out gives `other`
};

constexpr int CodeOf(Result result, const ResultCodes& codes) {
    switch (result) {
        case Result::kOk:
            return codes.ok;
        case Result::kNotSignedIn:
            return codes.notSignedIn;
        case Result::kKicked:
            return codes.kicked;
        case Result::kRoomNotFound:
            return codes.roomNotFound;
        case Result::kNotMember:
            return codes.notMember;
        case Result::kRefused:
            return codes.refused != -1 && codes.refused != codes.ok ? codes.refused : codes.other;
    }
    return codes.other;
}

// A party's sign-in state as the router holds it. The identifier is the last one signed in with; it stays after a
// sign-out or a kick.
struct PartyState {
    std::string identifier;
    bool signedIn = false;
    bool kicked = false;
};

// A message routed to a party: sent to a room it belongs to, or to its identifier directly (room empty).
struct Message {
    std::string room;
    std::string from;        // the sender's signed-in identifier, as the router knows it
    std::string payload;     // the layer's own text, handed on unchanged
    bool droppable = false;  // sent as one a receiver may miss (a video frame): see IRouter::SendDroppableToRoom
};

// A change of a room's membership, told to its other signed-in members.
struct RoomEvent {
    enum class Kind { kJoined, kLeft };
    Kind kind = Kind::kJoined;
    std::string room;
    std::string member;      // the identifier that joined or left
    size_t memberCount = 0;  // members after the change
};

// One recorded SDK call: its name and its arguments as texts.
struct Call {
    std::string name;
    std::vector<std::string> args;
};

// What an accepted SDK call completes with: a result code (0 success), a description and a data text (JSON or
// whatever the layer's completion carries).
struct Outcome {
    int code = 0;
    std::string desc;
    std::string data;
};

}  // namespace hub
