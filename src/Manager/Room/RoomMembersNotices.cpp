// Room notices carried into the main window: chat lines of the current room, gifts, member and room mutes and the
// room's counters.
#include <memory>
#include <string>
#include <vector>

#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomMembers.h"
#include "Manager/Room/RoomServices.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Gift/Gift.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogNoGift = "OnGiftReceived: a gift notice of room %s from %s without a gift is dropped";
constexpr const char* kLogBadGiftCount = "OnGiftReceived: a gift notice of room %s from %s with count %d is dropped";
constexpr const char* kLogNoCounters = "OnRoomCounters: a counters notice without a room record is dropped";
constexpr const char* kLogBadMsg = "OnImMessages: message %zu of %zu has no conversation and is not shown";
constexpr const char* kGiftPrefix = "赠送主播";

constexpr int kSituationGift = 5;

}  // namespace

// ---- Chat, gifts, mutes and counters ----

void RoomMembers::OnImMessages(std::vector<Im::ImMsg*>& msgs) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.View()) return;
    // The id is copied so that the loop does not depend on the room record while the view handles
    // the messages.
    const std::string roomId = room->roomId;
    for (size_t i = 0; i < msgs.size(); ++i) {
        Im::ImMsg* msg = msgs[i];
        // A null message and one without a conversation take the same path: a warning, then the
        // next message, so one bad entry does not hold back the rest. The logged position counts
        // from 0, so the first of three reads "0 of 3".
        Im::Conversation* conversation = msg ? msg->GetConversation() : nullptr;
        if (!conversation) {
            VKLOG_WARN(kTag, kLogBadMsg, i, msgs.size());
            continue;
        }
        // Messages of other rooms are passed over without a log. In room "r1", a batch for "r1",
        // "r2", "r1" shows the first and the third.
        if (conversation->GetId() == roomId) host_.View()->Chat().AppendChatMessage(msg);
    }
}

// Turns the notice into a chat message built on this client and hands it to the chat view; nothing
// is sent from here.
void RoomMembers::OnGiftReceived(std::string roomId, std::string senderId, std::string senderName, Gift* gift,
                                 int count) {
    thread_.Check();
    if (!gift) {
        VKLOG_WARN(kTag, kLogNoGift, roomId.c_str(), senderId.c_str());
        return;
    }
    // A count of 0 or less would show as a line ending in "*0" or "*-1", so it is dropped before
    // anything is allocated.
    if (count <= 0) {
        VKLOG_WARN(kTag, kLogBadGiftCount, roomId.c_str(), senderId.c_str(), count);
        return;
    }
    if (!host_.View()) return;
    auto* msg = new Im::ImMsg;
    msg->SetId(NewGuidStringDashed());
    msg->SetSender(senderId);
    msg->SetSenderName(senderName);
    auto* conversation = new Im::ConvChatRoom(roomId);
    msg->SetConversation(conversation);
    // The message now refers to the conversation, so the reference from its creation is given up
    // here. The content below is handled the same way, and the message itself after the view has
    // received it.
    conversation->Release();
    auto* content = new Im::MsgContent;
    content->SetSituation(kSituationGift);
    // The order of the items is the order of the line. Three gifts named "Rose" give the text
    // "赠送主播Rose  ", the gift item, then "*3".
    content->AppendItem(std::make_unique<Im::ItemText>(kGiftPrefix + gift->GetName() + "  ", false));
    content->AppendItem(std::make_unique<Im::ItemGift>(gift->GetId(), gift->GetName(), gift->GetPrice(), count));
    content->AppendItem(std::make_unique<Im::ItemText>("*" + std::to_string(count)));
    msg->SetContent(content);
    content->Release();
    host_.View()->Chat().AppendGiftMessage(msg);
    msg->Release();
}

void RoomMembers::OnUserMuted(std::string roomId, std::string userId, std::string /*name*/) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    // The list row changes for whichever member was muted; the room record's own flag below
    // changes only when that member is this user.
    if (host_.View()) host_.View()->List().SetMemberStateInList(userId, 1);
    // MuteRefusal reads this flag, so a viewer's next message is refused. The test for an empty id
    // keeps a notice without a user from matching an own id that is still unknown.
    if (!userId.empty() && userId == host_.SelfId()) room->isMute = true;
}

void RoomMembers::OnRoomMuted(std::string roomId, bool mute) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    // The flag is stored even when there is no view, since MuteRefusal decides by it. Lifting the
    // room mute leaves the user's own isMute as it was.
    room->globalMute = mute;
    if (host_.View()) host_.View()->Chat().SetMuteAllState(mute);
}

void RoomMembers::OnRoomCounters(ChatRoomDetail* room) {
    thread_.Check();
    if (!room) {
        VKLOG_WARN(kTag, "%s", kLogNoCounters);
        return;
    }
    // The counters are only displayed here, so without a view there is nothing left to do.
    if (!host_.View()) return;
    host_.View()->Header().SetMemberCount(std::to_string(room->nowPerson));
    host_.View()->Header().SetGiftCount(std::to_string(room->giftCount));
    host_.View()->Header().SetLikeCount(std::to_string(room->upCount));
}
