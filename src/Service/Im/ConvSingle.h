// The one-to-one conversation with a member of a room, named by the peer's user id.
//
// Threads: the count may change on any thread; the ids are fixed at construction.
#pragma once

#include <string>

#include "Service/Im/Conversation.h"

namespace Im {

class ConvSingle : public Conversation {
public:
    ConvSingle(std::string peerId, std::string roomId) : peerId_(std::move(peerId)), roomId_(std::move(roomId)) {}

    std::string GetId() const override { return peerId_; }
    int GetType() const override { return kSingle; }
    const std::string& GetRoomId() const { return roomId_; }

private:
    std::string peerId_;
    std::string roomId_;
};

}  // namespace Im
