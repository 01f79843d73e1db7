// The ask wall over the real media library and the IM hub: the staff's wall opens on the headless toolkit; peers of the
// room's group switch automatic on-wall with element 4120, which moves the room's flag and the wall's switch only from
// the platform's sender or the room's anchors and assistants, and only for the current room; an answer written in the
// answer window goes to the platform and reaches the peers as the live anchor's chat line.
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "Manager/ImQueManager.h"
#include "Manager/WndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Im/ImService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/ImQue/ImQueService.h"
#include "UI/Controls/ChatInput.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/ImQueAnswerWnd.h"
#include "UI/MainWnd.h"
#include "UI/SoUILoader.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SComponents.h"
#include "toolkit/SListView.h"
#include "toolkit/TestDriver.h"

namespace {

using namespace avonair;

const std::string kWall = "/learn/app/clientapi/live/askwall/";

// The custom elements' data a peer received, in order.
std::vector<Json::Value> CustomReceived(const im::ImPeer& peer) {
    std::vector<Json::Value> messages;
    for (const std::string& text : peer.Received()) {
        Json::Value message;
        if (!Im::ParseJsonText(text, message)) continue;
        for (const Json::Value& elem : message["message_elem_array"]) {
            Json::Value data;
            if (elem.isMember("custom_elem_data") && Im::ParseJsonText(elem["custom_elem_data"].asString(), data))
                messages.push_back(data);
        }
    }
    return messages;
}

std::string AutoOnWall(const std::string& roomId, const std::string& param) {
    return R"({"id":"9","type":"notify","RoomId":")" + roomId + R"(","userAction":"4120","actionParam":)" +
           Json::Value(param).toStyledString() + "}";
}

Json::Value OneQuestion() {
    Json::Value q;
    q["askId"] = "k1";
    q["askContent"] = "什么时候下课";
    q["userName"] = "小明";
    q["createTime"] = Json::Int64(1700000000000);
    Json::Value body;
    body["viewArr"].append(q);
    return body;
}

class AVServiceOnairAskWall : public AVServiceOnairTest {
protected:
    void SetUp() override {
        AVServiceOnairTest::SetUp();
        toolkit::test::RunUntilIdle();
        // The IM, chat-room and ask-wall modules join after the others have loaded, in the program's order.
        AddRow<Im::ImService>();
        AddRow<ChatRoomService>();
        AddRow<WndManager>();
        AddRow<ImQueService>();
        AddRow<ImQueManager>();
        Im::ImService::Create()->Load();
        chat = ChatRoomService::Create();
        chat->Load();
        WndManager::Create()->Load();
        ImQueService::Create()->Load();
        ImQueManager::Create()->Load();
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        for (const char* path : {"list.do", "onWallList.do", "reply.do"})
            server.Route("POST", kWall + path, sessiontest::Reply("0", OneQuestion()));
    }
    void TearDown() override {
        if (const WndEntry* entry = Get<IWndManager>()->FindWnd(IWndManager::KeyOf<ImQueAnchorWnd>()))
            entry->wnd->Close();
        // The wall's owner, the main window, goes before the modules, as in the program.
        if (MainWnd* main = MainWnd::Instance()) main->Close();
        toolkit::test::RunUntilIdle();
        AVServiceOnairTest::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }
    void Settle() {
        onair_test::Waiter::WaitRequestsEnded();
        ASSERT_TRUE(im::ImHub::Instance().Drain());
        Retry(2);
        toolkit::test::RunUntilIdle();
    }
    std::shared_ptr<im::ImPeer> Peer(const std::string& identifier) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(identifier));
        EXPECT_EQ(0, peer->Join(kGroup));
        return peer;
    }
    template <class Pred>
    bool SettleUntil(Pred pred) {
        return trdtest::PumpUntil([&] {
            Settle();
            return pred();
        });
    }
    ImQueAnchorWnd* Wall() {
        const WndEntry* entry = Get<IWndManager>()->FindWnd(IWndManager::KeyOf<ImQueAnchorWnd>());
        return entry ? dynamic_cast<ImQueAnchorWnd*>(entry->wnd) : nullptr;
    }

    ChatRoomService* chat = nullptr;
    SoUILoader loader;
};

TEST_F(AVServiceOnairAskWall, TheSwitchFollowsTheRoomsStaffAndThePlatformAndAnAnswerReachesTheRoom) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    Live(kApplyPath, kOneStream);
    Live(kLeavePath, kOk);
    Live(kEnterPath, kEnterMeeting);
    Result entered = EnterRoom();
    ASSERT_EQ(entered.code, 0) << entered.text;
    ASSERT_TRUE(InGroup("biz_u1"));

    // The user "u1" is the live anchor of "R1", beside the anchor "a1" and the assistant "s1".
    auto* room = new ChatRoomDetail;
    room->roomId = kRoom;
    room->identity = Member_Anchor;
    PreparePlayUser self("u1", "Me", "");
    room->anchors.push_back(PreparePlayUser("a1", "Other", ""));
    room->anchors.push_back(self);
    room->liveAnchor = self;
    room->assistants.push_back(PreparePlayUser("s1", "Helper", ""));
    ChatRoomServiceTestPeer::SetCurRoom(chat, room);
    room->Release();

    Get<IImQueManager>()->QueryImQue(true);
    ASSERT_TRUE(SettleUntil([&] { return Wall() != nullptr && Wall()->IsWindowVisible(); }));
    ImQueAnchorWnd* wall = Wall();
    ASSERT_FALSE(wall->AutoOnWallCheck());

    auto platform = Peer("administrator");
    auto anchor = Peer("biz_a1");
    auto assistant = Peer("biz_s1");
    auto viewer = Peer("biz_v9");
    auto stranger = Peer("v9");
    struct Case {
        im::ImPeer* from;
        const char* roomId;
        const char* param;
        bool on;  // the room's flag and the switch afterwards
    };
    const std::vector<Case> cases = {
        {platform.get(), "R1", R"({"enable":true})", true},  {anchor.get(), "R1", R"({})", false},  // no "enable": off
        {assistant.get(), "R1", R"({"enable":true})", true}, {viewer.get(), "R1", R"({"enable":false})", true},
        {stranger.get(), "R1", R"({"enable":false})", true}, {platform.get(), "R2", R"({"enable":false})", true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(0, c.from->SendCustom(2, kGroup, AutoOnWall(c.roomId, c.param), "SendTxCustomMsg"));
        SettleUntil([&] { return wall->AutoOnWallCheck() == c.on && room->autoOnWallStatus == c.on; });
        Settle();
        EXPECT_EQ(wall->AutoOnWallCheck(), c.on);
        EXPECT_EQ(room->autoOnWallStatus, c.on);
    }

    // The question on the wall is answered in its own window.
    auto* list = wall->FindChildByName2<toolkit::SListView>("lv_question_show");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 1);
    ASSERT_TRUE(toolkit::test::Click(list->GetItemPanel(0)->FindChildByName("btn_answer")));
    toolkit::test::RunUntilIdle();
    WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>());
    ASSERT_NE(group, nullptr);
    auto* answerWnd = dynamic_cast<ImQueAnswerWnd*>(group->Find("k1"));
    ASSERT_NE(answerWnd, nullptr);
    auto* input = answerWnd->FindChildByName2<ChatInput>("cv_answer");
    ASSERT_NE(input, nullptr);
    input->InsertText("马上", false);
    ASSERT_TRUE(toolkit::test::Click(answerWnd->FindChildByName("btn_send")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(group->Find("k1"), nullptr) << "the window goes once the answer is handed over";

    Json::Value line;
    ASSERT_TRUE(SettleUntil([&] {
        for (const Json::Value& m : CustomReceived(*viewer)) {
            if (m["userAction"].asString() == "7") line = m;
        }
        return !line.isNull();
    }));
    EXPECT_EQ(line["actionParam"].asString(), "6");  // the live anchor's line
    EXPECT_EQ(line["NickName"].asString(), "主播");
    EXPECT_EQ(line["RoomId"].asString(), "R1");
    EXPECT_EQ(line["Content"].asString(), "@小明,马上");
    const std::vector<vktest::RecordedRequest> replies = server.RequestsTo(kWall + "reply.do");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Query("askId"), "k1");
    EXPECT_EQ(replies[0].Query("content"), "@小明,马上");

    ChatRoomServiceTestPeer::SetCurRoom(chat, nullptr);
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
}

}  // namespace
