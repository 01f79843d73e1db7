// Records the IM service's four events for tests: mutes, room mutes, gifts and the chat lines shown (their sender,
// name, situation, conversation and text).
#pragma once

#include <string>
#include <vector>

#include "Service/Gift/Gift.h"
#include "Service/Im/ImService.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"

// Subscribes to an ImService in its constructor and turns each event into plain values, collected
// in four vectors in order of arrival. A test creates the log, triggers the service and then reads
// the vectors. The handlers hold a pointer to this object and are not removed here, so the log
// must stay in place for as long as the service can raise events.
struct ImEventLog {
    struct Line {
        std::string id;
        std::string sender;
        std::string senderName;
        // Stays at -1 when a message has no content, which keeps that apart from situation 0;
        // convType does the same for a missing conversation.
        int situation = -1;
        int convType = -1;
        std::string conv;
        int64_t time = 0;
        std::string text;  // text items as they are, emoticons as "<code>"
        int items = 0;
    };
    struct GiftEvent {
        std::string roomId;
        std::string sender;
        std::string nickName;
        Gift gift;
        int count = 0;
    };

    explicit ImEventLog(Im::ImService* im) {
        im->OnUserMuted += [this](std::string room, std::string user, std::string name) {
            userMutes.push_back(room + "/" + user + "/" + name);
        };
        im->OnRoomMuted +=
            [this](std::string room, bool muted) { roomMutes.push_back(room + (muted ? "/on" : "/off")); };
        im->OnGiftReceived += [this](std::string room, std::string sender, std::string name, Gift* gift, int count) {
            // The gift is copied, so the record does not depend on the pointer after the event;
            // the pointer must not be null.
            gifts.push_back({room, sender, name, *gift, count});
        };
        // Messages are only read during the call and no reference is taken, so everything needed
        // later is copied into the line.
        im->OnMsgsReceived += [this](std::vector<Im::ImMsg*>& msgs) {
            for (Im::ImMsg* msg : msgs) {
                Line line;
                line.id = msg->GetId();
                line.sender = msg->GetSender();
                line.senderName = msg->GetSenderName();
                line.time = msg->GetTime();
                if (msg->GetContent()) {
                    line.situation = msg->GetContent()->GetSituation();
                    line.text = Items(*msg->GetContent());
                    line.items = msg->GetContent()->GetItemCount();
                }
                if (msg->GetConversation()) {
                    line.convType = msg->GetConversation()->GetType();
                    line.conv = msg->GetConversation()->GetId();
                }
                lines.push_back(line);
            }
        };
    }
    // Gifts and pictures add nothing to the text but do count in the line's items: "a", a gift and
    // emoticon 0001 give "a<0001>" with three items.
    static std::string Items(const Im::MsgContent& content) {
        std::string text;
        for (int i = 0; i < content.GetItemCount(); ++i) {
            const Im::ImItem* item = content.GetItem(i);
            if (item->GetType() == Im::ImItem::kText) text += static_cast<const Im::ItemText*>(item)->GetText();
            if (item->GetType() == Im::ImItem::kEmoticon) {
                text += "<" + static_cast<const Im::ItemEmoticon*>(item)->GetCode() + ">";
            }
        }
        return text;
    }
    // Empties the records between steps of a test; the subscriptions stay, so later events are
    // still recorded.
    void Clear() {
        userMutes.clear();
        roomMutes.clear();
        gifts.clear();
        lines.clear();
    }

    std::vector<std::string> userMutes;
    std::vector<std::string> roomMutes;
    std::vector<GiftEvent> gifts;
    std::vector<Line> lines;
};
