// The group-discussion manager over the real modules of the live-room fixture: what loading subscribes and unloading
// removes, on the services that outlive the module.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Manager/GroupManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/Ytx/IYuntx.h"
#include "support/LiveRoomFixture.h"

namespace {

class GroupManagerServerTest : public liveroomtest::LiveRoomFixture {};

// The number of handlers on each event the module subscribes to, in its loading order.
std::vector<size_t> HandlerCounts() {
    IYuntx* ytx = Get<IYuntx>();
    IGroupDiscuss* discuss = Get<IGroupDiscuss>();
    IChatRoom* chat = Get<IChatRoom>();
    IAVService* av = Get<IAVService>();
    IUserSession* session = Get<IUserSession>();
    return {
        ytx->OnChatRoomMessage.size(),      ytx->OnMeetingMemberChanged.size(),  discuss->OnOwnTeam.size(),
        discuss->OnAssignedToGroup.size(),  chat->OnDiscussStatusChanged.size(), chat->OnPlayStateChanged.size(),
        chat->OnRoomDetailRefreshed.size(), discuss->OnSpeechRequest.size(),     discuss->OnSpeechAllowed.size(),
        discuss->OnSpeechFinished.size(),   discuss->OnDiscussEnded.size(),      discuss->OnSpeechListChanged.size(),
        discuss->OnCountdown.size(),        discuss->OnSpeechStage.size(),       session->ImDisconnectedEvent.size(),
        av->OnRoomDisconnectEvent.size()};
}

TEST_F(GroupManagerServerTest, UnloadingRemovesEveryHandlerOfLoadingAndNothingElse) {
    GroupManager* groups = GroupManager::Create();
    ASSERT_NE(Get<IYuntx>(), nullptr);
    ASSERT_NE(Get<IGroupDiscuss>(), nullptr);
    const std::vector<size_t> loaded = HandlerCounts();

    groups->UnLoad();
    std::vector<size_t> expected = loaded;
    for (size_t& n : expected) {
        ASSERT_GE(n, 1u);
        --n;
    }
    EXPECT_EQ(HandlerCounts(), expected);
    EXPECT_EQ(groups->MessageBox(), nullptr);

    groups->UnLoad();  // a second unload removes nobody else's handler
    EXPECT_EQ(HandlerCounts(), expected);

    groups->Load();
    EXPECT_EQ(HandlerCounts(), loaded);
    groups->Load();  // loading twice subscribes once
    EXPECT_EQ(HandlerCounts(), loaded);
}

}  // namespace
