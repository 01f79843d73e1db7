// The addressing of outgoing IM custom messages: conversations, copies sharing them, and the priority handed to the
// audio/video service.
#include <gtest/gtest.h>

#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/MsgSendInfo.h"

namespace {

TEST(MsgSendInfoTest, PriorityKindsMapToTheSdkPriority) {
    // Each pair is {kind, expected SDK priority}. Kinds 1 to 4 map to kind minus one, so 3 gives
    // 2; the values outside that range, 0, 7 and -1, fall back to 1, the same as the default kind
    // 2.
    const std::pair<int, int> kinds[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 1}, {7, 1}, {-1, 1}};
    for (const auto& [kind, sdk] : kinds) {
        Im::MsgSendInfo info;
        info.SetPriority(kind);
        EXPECT_EQ(info.GetSdkPriority(), sdk) << kind;
    }
    EXPECT_EQ(Im::MsgSendInfo().GetPriority(), 2);
}

TEST(MsgSendInfoTest, ConversationsAreSharedByCopiesAndReleasedWithThem) {
    // The creating reference stays with the test until its own Release, so the count reads 1 plus
    // the number of infos that hold the conversation.
    auto* single = new Im::ConvSingle("peer", "R1");
    EXPECT_EQ(single->GetId(), "peer");
    EXPECT_EQ(single->GetType(), 0);
    EXPECT_EQ(single->GetRoomId(), "R1");
    {
        Im::MsgSendInfo info;
        EXPECT_EQ(info.GetConversation(), nullptr);
        info.SetConversation(single);
        EXPECT_EQ(single->RefCount(), 2);
        Im::MsgSendInfo copy = info;
        EXPECT_EQ(copy.GetConversation(), single);
        EXPECT_EQ(single->RefCount(), 3);
        // Retargeting the copy drops only the copy's reference (3 to 2); `info` still points at
        // "peer".
        copy.SetChatRoom("R9");
        EXPECT_EQ(single->RefCount(), 2);
        EXPECT_EQ(copy.GetConversation()->GetId(), "R9");
        EXPECT_EQ(copy.GetConversation()->GetType(), 1);
        // Assignment gives up the old target before sharing "R9", leaving just the test's
        // reference.
        info = copy;
        EXPECT_EQ(single->RefCount(), 1);
        info.SetConversation(nullptr);
        EXPECT_EQ(info.GetConversation(), nullptr);
    }
    EXPECT_EQ(single->RefCount(), 1);
    single->Release();

    const Im::MsgSendInfo room("R2");
    ASSERT_NE(room.GetConversation(), nullptr);
    EXPECT_EQ(room.GetConversation()->GetId(), "R2");
    EXPECT_EQ(room.GetPriority(), 2);
}

}  // namespace
