// The conversation of a chat room, named by the room id.
//
// Threads: the count may change on any thread; the room id is fixed at construction.
#pragma once

#include <string>

#include "Service/Im/Conversation.h"

namespace Im {

class ConvChatRoom : public Conversation {
public:
    explicit ConvChatRoom(std::string roomId) : roomId_(std::move(roomId)) {}

    std::string GetId() const override { return roomId_; }
    int GetType() const override { return kChatRoom; }

private:
    std::string roomId_;
};

}  // namespace Im
