// Chat message records: counted references, owned items and the local chat-room line builder.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/Im/MsgContent.h"

namespace {

// Pins down who owns what among messages, conversations, contents and items. Counted objects start
// with one reference, held by their creator; a message's setters take a reference of their own, so
// the creator still has to release its one. Release returns the count that is left, and reaching
// zero frees the object along with what it holds. This counter is shared by all CountedItem
// objects, so a test that uses it must reset it first.
int g_itemDeaths = 0;

// Its destructor runs when a content deletes its items through the base type, which makes each
// deletion visible to the test.
struct CountedItem : Im::ItemText {
    CountedItem() : ItemText("x") {}
    ~CountedItem() override { ++g_itemDeaths; }
};

TEST(ImMsg, HoldsOneReferenceToConversationAndContentAndReleasesBoth) {
    auto* conversation = new Im::ConvChatRoom("room1");
    auto* content = new Im::MsgContent();
    conversation->AddRef();  // the test's own extra reference, to watch the counts
    content->AddRef();
    {
        auto* msg = new Im::ImMsg;
        msg->SetConversation(conversation);
        msg->SetContent(content);
        // The creator's references go here. Each count went from 1 to 2 with the extra reference
        // and to 3 with the setter, and is now back at 2: the test's and the message's.
        conversation->Release();
        content->Release();
        EXPECT_EQ(conversation->RefCount(), 2);
        EXPECT_EQ(content->RefCount(), 2);
        EXPECT_EQ(msg->GetConversation(), conversation);
        EXPECT_EQ(conversation->RefCount(), 2);
        // Unlike GetConversation, which leaves the count at 2, this getter adds a reference that
        // the caller must release.
        Im::Conversation* ref = msg->GetConversationRef();
        EXPECT_EQ(ref->RefCount(), 3);
        ref->Release();
        // This was the message's only reference, so it is destroyed and lets go of both objects,
        // leaving each with the test's single one.
        EXPECT_EQ(msg->Release(), 0);
    }
    EXPECT_EQ(conversation->RefCount(), 1);
    EXPECT_EQ(content->RefCount(), 1);
    conversation->Release();
    content->Release();
}

TEST(ImMsg, ReplacingConversationOrContentReleasesTheOldOne) {
    auto* msg = new Im::ImMsg;
    auto* first = new Im::ConvChatRoom("a");
    auto* second = new Im::ConvChatRoom("b");
    first->AddRef();
    msg->SetConversation(first);
    msg->SetConversation(second);
    second->Release();
    EXPECT_EQ(first->RefCount(), 2);               // the test's two: the message let go of it
    // The message is the only holder of this conversation. Releasing the old one before adding the
    // new reference would drop the count from 1 to 0 and destroy the object being set.
    msg->SetConversation(msg->GetConversation());  // setting the same one keeps it alive
    EXPECT_EQ(msg->GetConversation()->GetId(), "b");
    auto* c1 = new Im::MsgContent();
    msg->SetContent(c1);
    c1->Release();
    // Null is accepted and clears the content, which the message alone was still holding.
    msg->SetContent(nullptr);
    EXPECT_EQ(msg->GetContent(), nullptr);
    // Takes the count to 2 and straight back to 1, which shows that the message holds exactly one
    // reference.
    EXPECT_EQ(msg->GetConversationRef()->Release(), 1);
    msg->Release();
    // Two releases are needed, one for the creation and one for the extra AddRef.
    first->Release();
    first->Release();
}

TEST(ImMsg, EmptyMessageDefaults) {
    auto* msg = new Im::ImMsg;
    EXPECT_EQ(msg->GetId(), "");
    EXPECT_EQ(msg->GetSender(), "");
    EXPECT_EQ(msg->GetSenderName(), "");
    EXPECT_EQ(msg->GetTime(), 0);
    EXPECT_EQ(msg->GetConversation(), nullptr);
    // With no conversation set there is nothing to count, so the result is null as well.
    EXPECT_EQ(msg->GetConversationRef(), nullptr);
    EXPECT_EQ(msg->GetContent(), nullptr);
    msg->Release();
}

TEST(MsgContent, DeletesEveryItemAndAnswersNullOutsideTheList) {
    g_itemDeaths = 0;
    std::vector<std::unique_ptr<Im::ImItem>> items;
    for (int i = 0; i < 3; ++i) items.push_back(std::make_unique<CountedItem>());
    auto* content = new Im::MsgContent(std::move(items));
    EXPECT_EQ(content->GetItemCount(), 3);
    // Both ends are checked: with three items, index 2 is the last valid one, and -1 and 3 give
    // null.
    EXPECT_EQ(content->GetItem(-1), nullptr);
    EXPECT_EQ(content->GetItem(3), nullptr);
    EXPECT_NE(content->GetItem(2), nullptr);
    // Situation and filter mode both start at 1 when only items are given.
    EXPECT_EQ(content->GetSituation(), 1);
    EXPECT_EQ(content->GetFilterMode(), 1);
    content->Release();
    // The counter can be read after the content is gone because it lives outside it; three items
    // must give exactly three deletions.
    EXPECT_EQ(g_itemDeaths, 3);
}

TEST(MsgContent, OneTextItemAndAppend) {
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>("hello", true));
    content->AppendItem(std::make_unique<Im::ItemText>("more"));
    content->SetSituation(3);
    content->SetFilterMode(2);
    ASSERT_EQ(content->GetItemCount(), 2);
    // The cast relies on the first item being the text passed to the constructor; AppendItem puts
    // new ones behind it.
    auto* first = static_cast<Im::ItemText*>(content->GetItem(0));
    EXPECT_EQ(first->GetType(), Im::ImItem::kText);
    EXPECT_EQ(first->GetText(), "hello");
    EXPECT_TRUE(first->IsBold());
    first->SetText("changed");
    EXPECT_EQ(first->GetText(), "changed");
    EXPECT_EQ(content->GetSituation(), 3);
    EXPECT_EQ(content->GetFilterMode(), 2);
    content->Release();
}

TEST(ConvChatRoom, ReportsTheRoomIdAndTypeOne) {
    auto* room = new Im::ConvChatRoom("room9");
    EXPECT_EQ(room->GetId(), "room9");
    EXPECT_EQ(room->GetType(), 1);
    room->Release();
}

// The returned message belongs to the caller with a count of one. Conversation and content also
// stand at one, so the builder has given up its own references and the final Release frees
// everything. The time is always 123456 and not the clock's, and the id is checked by its length
// only.
TEST(MakeChatRoomTextMsg, BuildsARoomLineWithTheFixedTimeOneTextItemAndTheSituation) {
    Im::ImMsg* msg = MakeChatRoomTextMsg(6, "u1", "Teacher", "room7", "welcome");
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->RefCount(), 1);
    EXPECT_EQ(msg->GetTime(), 123456);
    EXPECT_EQ(msg->GetSender(), "u1");
    EXPECT_EQ(msg->GetSenderName(), "Teacher");
    EXPECT_EQ(msg->GetId().size(), 36u);
    ASSERT_NE(msg->GetConversation(), nullptr);
    EXPECT_EQ(msg->GetConversation()->GetType(), Im::Conversation::kChatRoom);
    EXPECT_EQ(msg->GetConversation()->GetId(), "room7");
    EXPECT_EQ(msg->GetConversation()->RefCount(), 1);
    ASSERT_NE(msg->GetContent(), nullptr);
    EXPECT_EQ(msg->GetContent()->RefCount(), 1);
    EXPECT_EQ(msg->GetContent()->GetSituation(), 6);
    ASSERT_EQ(msg->GetContent()->GetItemCount(), 1);
    auto* item = static_cast<Im::ItemText*>(msg->GetContent()->GetItem(0));
    EXPECT_EQ(item->GetText(), "welcome");
    EXPECT_FALSE(item->IsBold());
    msg->Release();
}

}  // namespace
