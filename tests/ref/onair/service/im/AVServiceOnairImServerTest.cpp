// The audio/video service's IM receivers over the real media library: once the user has logged in (the library's
// initialisation makes its SDK object the IM layer's receiver) and entered the room, custom messages that a peer sends
// through the IM hub, to the room's group and to the user alone, pass the IM layer and the library and reach the IM
// service's custom-element handlers on the UI thread with their fields and the sender from the IM envelope.
#include "Service/Im/ImService.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace {

using namespace avonair;

class AVServiceOnairIm : public AVServiceOnairTest {
protected:
    void SetUp() override {
        AVServiceOnairTest::SetUp();
        // The IM service joins after the others have loaded: it is loaded here, and unloaded with them.
        AddRow<Im::ImService>();
        Im::ImService* imService = Im::ImService::Create();
        imService->Load();
        imService->AddCustomElemHandler(&handler);
    }
    void Settle() {
        onair_test::Waiter::WaitRequestsEnded();
        ASSERT_TRUE(im::ImHub::Instance().Drain());
        Retry(2);
    }

    RecordingElemHandler handler;
};

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceOnairIm, CustomMessagesOfAHubPeerReachTheImServiceWithTheirFields) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    Live(kApplyPath, kOneStream);
    Live(kLeavePath, kOk);
    Live(kEnterPath, kEnterMeeting);
    Result entered = EnterRoom();
    ASSERT_EQ(entered.code, 0) << entered.text;
    ASSERT_TRUE(InGroup("biz_u1"));

    auto teacher = im::ImHub::Instance().AddPeer();
    ASSERT_EQ(0, teacher->Login("biz_teacher"));
    ASSERT_EQ(0, teacher->Join(kGroup));
    const std::string toGroup =
        R"({"id":"41","type":"notify","userAction":"5001","NickName":"Teacher","RoomId":"R1","HeadUrl":"h.png",
            "Company":"C1","actionParam":{"question":3}})";
    ASSERT_EQ(0, teacher->SendCustom(2, kGroup, toGroup, "SendTxCustomMsg"));
    // Notifies: the IM service's own handler keeps requests and responses for itself.
    const std::string toUser = R"({"id":"42","userAction":"4200","actionParam":"{\"ok\":1}"})";
    ASSERT_EQ(0, teacher->SendCustom(1, "biz_u1", toUser, "SendTxCustomMsg"));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Settle();
        return handler.Count() >= 2;
    }));

    const auto got = handler.Received();
    ASSERT_EQ(got.size(), 2u);
    const Im::TxCustomMsg& group = got[0].record;
    EXPECT_EQ(group.sender, "teacher");
    EXPECT_EQ(group.id, "41");
    EXPECT_EQ(group.type, Im::TxCustomMsg::kNotify);
    EXPECT_EQ(group.rawSender, "biz_teacher");
    EXPECT_EQ(group.userAction, "5001");
    EXPECT_EQ(group.NickName, "Teacher");
    EXPECT_EQ(group.RoomId, "R1");
    EXPECT_EQ(group.HeadUrl, "h.png");
    EXPECT_EQ(group.Company, "C1");
    EXPECT_EQ(group.actionParamValue["question"].asInt(), 3);
    EXPECT_EQ(group.actionParam, "{\n   \"question\" : 3\n}");
    EXPECT_FALSE(got[0].outgoing);
    EXPECT_EQ(got[0].thread, std::this_thread::get_id());
    EXPECT_EQ(got[0].message["userAction"].asString(), "5001");

    const Im::TxCustomMsg& single = got[1].record;
    EXPECT_EQ(single.sender, "teacher");
    EXPECT_EQ(single.id, "42");
    EXPECT_EQ(single.type, Im::TxCustomMsg::kNotify);
    EXPECT_EQ(single.actionParam, R"({"ok":1})");
    EXPECT_EQ(single.actionParamValue["ok"].asInt(), 1);

    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
}

}  // namespace
