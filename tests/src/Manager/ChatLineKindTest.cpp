// What a line typed into the room's chat panel becomes, by room role and panel options: its kind, whether it goes
// to the presenter alone, and which lines are refused while nobody is live.
#include <gtest/gtest.h>

#include "Manager/ChatLineKind.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/Im/ChatSituation.h"

namespace {

// The tested user is always kSelf, so a row's live anchor decides who is on air: kSelf means the
// user, kOther somebody else, and an empty id nobody.
constexpr char kSelf[] = "u-self";
constexpr char kOther[] = "u-other";

TEST(ChatLineKind, FollowsTheRoomRoleAndThePanelOptions) {
    struct Case {
        const char* name;
        int identity;
        const char* liveAnchor;
        // Filled by position: the rows set the first flag for a question, the second for a notice
        // and the third for a line to the presenter alone. Swapping members of ChatLineOptions
        // would change what the rows mean without a compile error.
        ChatLineOptions options;
        int situation;
        bool toPresenter;
        // Empty when the line is accepted. A refused row still expects the plain viewer situation
        // and toPresenter false, even for the assistant who ticked the third flag.
        std::string refusal;
    } cases[] = {
        {"viewer line", Member_Viewer, kOther, {}, Im::kSituationViewer, false, ""},
        {"viewer question", Member_Viewer, kOther, {true, false, false}, Im::kSituationQuestion, false, ""},
        {"viewer question, nobody live",
         Member_Viewer,
         "",
         {true, false, false},
         Im::kSituationViewer,
         false,
         "当前无人直播，不能使用提问"},
        {"viewer ticks notice", Member_Viewer, kOther, {false, true, false}, Im::kSituationViewer, false, ""},
        {"live presenter line", Member_Anchor, kSelf, {true, false, false}, Im::kSituationAnchor, false, ""},
        {"live presenter notice", Member_Anchor, kSelf, {false, true, false}, Im::kSituationAnchorNotice, false, ""},
        {"presenter not live asks", Member_Anchor, kOther, {true, false, false}, Im::kSituationQuestion, false, ""},
        {"presenter not live, nobody live", Member_Anchor, "", {}, Im::kSituationViewer, false, ""},
        {"assistant line", Member_RoomAdmin, kOther, {true, false, false}, Im::kSituationAssistant, false, ""},
        {"assistant notice", Member_RoomAdmin, kOther, {false, true, false}, Im::kSituationAssistantNotice, false, ""},
        {"assistant to presenter", Member_RoomAdmin, kOther, {false, true, true}, Im::kSituationAssistant, true, ""},
        {"assistant to presenter, nobody live",
         Member_RoomAdmin,
         "",
         {false, false, true},
         Im::kSituationViewer,
         false,
         "没有当前主播"},
    };
    for (const Case& c : cases) {
        // All rows share the same three checks, so the row's name has to be attached for a failure
        // to tell which one broke.
        SCOPED_TRACE(c.name);
        auto* room = new ChatRoomDetail;
        room->identity = c.identity;
        room->liveAnchor.userId = c.liveAnchor;
        // The role alone does not settle the result: Member_Anchor with the first flag gives an
        // anchor line when kSelf is live, but a question when kOther is.
        const ChatLineKind kind = DecideChatLineKind(*room, kSelf, c.options);
        // The room is given up before the checks, so an early exit added among them cannot leak
        // it; the result is held in its own local object.
        room->Release();
        EXPECT_EQ(kind.situation, c.situation);
        EXPECT_EQ(kind.toPresenter, c.toPresenter);
        EXPECT_EQ(kind.refusal, c.refusal);
    }
}

}  // namespace
