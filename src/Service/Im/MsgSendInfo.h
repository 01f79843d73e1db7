// How an outgoing IM custom message is addressed: the conversation (one member or a room's group) and the priority
// kind (1 high, 2 normal, 3 low, 4 lowest). Copies share the conversation, each holding a reference.
//
// Threads: a value; whoever holds one owns it.
#pragma once

#include <string>

#include "Service/Im/Conversation.h"

namespace Im {

class MsgSendInfo {
public:
    static constexpr int kPriorityHigh = 1;
    static constexpr int kPriorityNormal = 2;
    static constexpr int kPriorityLow = 3;
    static constexpr int kPriorityLowest = 4;

    // No conversation, normal priority.
    MsgSendInfo() = default;
    // The room's conversation, normal priority.
    explicit MsgSendInfo(const std::string& roomId);
    MsgSendInfo(const MsgSendInfo& other);
    MsgSendInfo& operator=(const MsgSendInfo& other);
    ~MsgSendInfo();

    // Replaces the conversation by a new one of the room.
    void SetChatRoom(const std::string& roomId);
    // Replaces the conversation by `conversation` (adding a reference); null leaves none.
    void SetConversation(Conversation* conversation);
    // The conversation without adding a reference (null when none).
    Conversation* GetConversation() const { return conversation_; }

    int GetPriority() const { return priority_; }
    void SetPriority(int priority) { priority_ = priority; }
    // The priority handed to the audio/video service: kind 1 gives 0, 3 gives 2, 4 gives 3, anything else 1.
    int GetSdkPriority() const;

private:
    Conversation* conversation_ = nullptr;  // counted reference
    int priority_ = kPriorityNormal;
};

}  // namespace Im
