// One chat message: id, sender, sender name, time, and counted references to its conversation and content.
// Counted (RefObj): made with one reference; releasing the last one releases the conversation and the content.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "Service/Im/Conversation.h"
#include "Service/Im/MsgContent.h"
#include "base/RefObj.h"

namespace Im {

class ImMsg : public base::RefObj {
public:
    ImMsg() = default;
    ImMsg(const ImMsg&) = delete;
    ImMsg& operator=(const ImMsg&) = delete;
    ~ImMsg() override;

    const std::string& GetId() const { return id_; }
    void SetId(const std::string& id) { id_ = id; }
    const std::string& GetSender() const { return sender_; }
    void SetSender(const std::string& sender) { sender_ = sender; }
    const std::string& GetSenderName() const { return senderName_; }
    void SetSenderName(const std::string& name) { senderName_ = name; }
    int64_t GetTime() const { return time_; }
    void SetTime(int64_t time) { time_ = time; }

    // The conversation without adding a reference (null when none).
    Conversation* GetConversation() const { return conversation_; }
    // The conversation with a reference added for the caller (null when none).
    Conversation* GetConversationRef() const;
    // Holds `conversation` (adding a reference) and releases the one held before.
    void SetConversation(Conversation* conversation);

    MsgContent* GetContent() const { return content_; }
    // Holds `content` (adding a reference) and releases the one held before.
    void SetContent(MsgContent* content);

private:
    std::string id_;
    std::string sender_;
    std::string senderName_;
    int64_t time_ = 0;
    Conversation* conversation_ = nullptr;  // counted reference
    MsgContent* content_ = nullptr;         // counted reference
};

}  // namespace Im
