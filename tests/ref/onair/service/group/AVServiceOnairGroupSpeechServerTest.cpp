// A viewer's group speech over the real media library: the group manager lets the audio of the viewer's published
// camera stream through while he speaks and pauses it again, with or without hearing himself; other roles change
// nothing.
#include "Manager/GroupManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"

namespace {

using namespace avonair;

class AVServiceOnairGroupSpeech : public AVServiceOnairTest {
protected:
    void SetUp() override { SetUpWithCameraAndMic(); }
    void AddRows() override {
        AddRow<ChatRoomService>();
        AddRow<GroupManager>();
    }
    // The core library's pause and resume calls of published streams, as "call(stream,flag)".
    static std::vector<std::string> Publishes() {
        std::vector<std::string> calls;
        for (const hub::Call& call : avcore::AvCoreHub::Instance().Calls()) {
            if (call.name != "PausePublish" && call.name != "ResumePublish") continue;
            std::string text = call.name + "(";
            for (size_t i = 0; i < call.args.size(); ++i) text += (i ? "," : "") + call.args[i];
            calls.push_back(text + ")");
        }
        return calls;
    }
    std::vector<std::string> Loopbacks() {
        std::vector<std::string> calls;
        for (const auto& call : engine->CallsTo("loopbackMic")) calls.push_back(call.args.empty() ? "" : call.args[0]);
        return calls;
    }
    // Waits until the core library has seen `n` pause or resume calls.
    bool SettledAt(size_t n) {
        return trdtest::PumpUntil([&] {
            Settle();
            return Publishes().size() >= n;
        });
    }
    // Lets the service's posted steps and the library's answers run.
    void Settle() {
        avcore::AvCoreHub::Instance().Drain();
        Retry(2);
        avcore::AvCoreHub::Instance().Drain();
        Retry(2);
    }
};

TEST_F(AVServiceOnairGroupSpeech, AViewersSpeechResumesAndPausesTheCameraAudioOtherRolesDoNothing) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    auto* room = new ChatRoomDetail;
    room->roomId = kRoom;
    room->identity = Member_Viewer;
    ChatRoomServiceTestPeer::SetCurRoom(ChatRoomService::Create(), room);
    room->Release();
    GroupManager* groups = GroupManager::Create();
    avcore::AvCoreHub::Instance().ClearCalls();
    engine->ClearCalls();

    groups->StartSpeechWithLookback();
    ASSERT_TRUE(SettledAt(1));
    EXPECT_EQ(Publishes(), std::vector<std::string>{"ResumePublish(55,1)"});
    EXPECT_EQ(Loopbacks(), std::vector<std::string>{"1"});
    groups->CloseSpeech();
    ASSERT_TRUE(SettledAt(2));
    EXPECT_EQ(Publishes(), (std::vector<std::string>{"ResumePublish(55,1)", "PausePublish(55,1)"}));
    EXPECT_EQ(Loopbacks(), (std::vector<std::string>{"1", "0"}));
    groups->StartSpeech();
    ASSERT_TRUE(SettledAt(3));
    EXPECT_EQ(Publishes().back(), "ResumePublish(55,1)");
    EXPECT_EQ(Loopbacks().back(), "0");

    // The anchor and an assistant change nothing: the viewer's next close is the only call after theirs.
    for (int identity : {Member_Anchor, Member_RoomAdmin}) {
        room->identity = identity;
        groups->StartSpeech();
        groups->CloseSpeech();
    }
    room->identity = Member_Viewer;
    groups->CloseSpeech();
    ASSERT_TRUE(SettledAt(4));
    Settle();
    EXPECT_EQ(Publishes().size(), 4u);
    EXPECT_EQ(Publishes().back(), "PausePublish(55,1)");
    EXPECT_EQ(Loopbacks().size(), 4u);
    ChatRoomServiceTestPeer::SetCurRoom(ChatRoomService::Create(), nullptr);
    GoOffAir();
}

}  // namespace
