// The chat message record and its counted references.
#include "Service/Im/ImMsg.h"

namespace Im {

// Keeps the message's counted references in balance: the setters exchange them and the destructor
// gives them up.
ImMsg::~ImMsg() {
    SafeRelease(conversation_);
    SafeRelease(content_);
}

Conversation* ImMsg::GetConversationRef() const {
    if (conversation_ != nullptr) {
        conversation_->AddRef();
    }
    return conversation_;
}

void ImMsg::SetConversation(Conversation* conversation) {
    if (conversation != nullptr) {
        conversation->AddRef();
    }
    // The new reference is taken before this release, or setting the conversation already held
    // could destroy it in between.
    SafeRelease(conversation_);
    conversation_ = conversation;
}

void ImMsg::SetContent(MsgContent* content) {
    if (content != nullptr) {
        content->AddRef();
    }
    SafeRelease(content_);
    content_ = content;
}

}  // namespace Im
