// The builder of locally generated chat-room lines.
#include "Service/Im/MakeChatRoomTextMsg.h"

#include <memory>

#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ItemText.h"
#include "Util/SysUtil.h"

namespace {

// Builds a complete message in memory from the caller's strings, stamping it with the fixed time
// below instead of reading a clock.
constexpr int64_t kLocalLineTime = 123456;

}  // namespace

Im::ImMsg* MakeChatRoomTextMsg(int situation, const std::string& senderId, const std::string& senderName,
                               const std::string& roomId, const std::string& text) {
    auto* conversation = new Im::ConvChatRoom(roomId);
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>(text, false));
    content->SetSituation(situation);
    auto* msg = new Im::ImMsg;
    msg->SetId(NewGuidStringDashed());
    msg->SetTime(kLocalLineTime);
    msg->SetSender(senderId);
    msg->SetSenderName(senderName);
    msg->SetConversation(conversation);
    msg->SetContent(content);
    // The message keeps its conversation and content through its own references, so the ones from
    // `new` are dropped here; without this both would outlive the message.
    conversation->Release();
    content->Release();
    return msg;
}
