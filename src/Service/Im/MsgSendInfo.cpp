// Addressing of outgoing IM custom messages.
#include "Service/Im/MsgSendInfo.h"

#include "Service/Im/ConvChatRoom.h"

namespace Im {

// Keeps the conversation pointer and its reference count in step: the room constructor, copying
// and SetChatRoom all go through SetConversation, which swaps the pointer, and the destructor
// drops the reference still held.
MsgSendInfo::MsgSendInfo(const std::string& roomId) { SetChatRoom(roomId); }

MsgSendInfo::MsgSendInfo(const MsgSendInfo& other) : priority_(other.priority_) {
    SetConversation(other.conversation_);
}

MsgSendInfo& MsgSendInfo::operator=(const MsgSendInfo& other) {
    if (this != &other) {
        SetConversation(other.conversation_);
        priority_ = other.priority_;
    }
    return *this;
}

MsgSendInfo::~MsgSendInfo() { base::SafeRelease(conversation_); }

void MsgSendInfo::SetChatRoom(const std::string& roomId) {
    auto* room = new ConvChatRoom(roomId);
    SetConversation(room);
    room->Release();
}

void MsgSendInfo::SetConversation(Conversation* conversation) {
    // The new reference is taken before the old one is dropped, so passing the conversation
    // already held cannot destroy it midway.
    if (conversation != nullptr) conversation->AddRef();
    base::SafeRelease(conversation_);
    conversation_ = conversation;
}

int MsgSendInfo::GetSdkPriority() const {
    switch (priority_) {
        case kPriorityHigh:
            return 0;
        case kPriorityLow:
            return 2;
        case kPriorityLowest:
            return 3;
        default:
            return 1;
    }
}

}  // namespace Im
