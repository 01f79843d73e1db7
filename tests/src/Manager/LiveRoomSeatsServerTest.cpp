// The room's picture at the controller: the seat controls (switch, close, hide) by role and their refusals; remote
// streams pulled through the real audio/video service over the scripted media library, held while the media room is
// being entered, the pull quality chosen once per presenter; the presenter's and a guest's camera loss; the seats,
// buttons and pickers that follow the user's own items; the media share's progress timer on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Thread/ITrd.h"
#include "UI/BitmapWnd.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/CaptureWindowWnd.h"
#include "base/TextConv.h"
#include "src/Manager/LiveRoomPictureFixture.h"
#include "src/Manager/MainWndOf.h"
#include "win/Clock.h"

namespace {

using liveroomtest::Answer;
using liveroomtest::Into;
using NS_VelkanliveSdk::ScriptedSdk;

constexpr const wchar_t* kTextShareFailed = L"分享失败";
constexpr const wchar_t* kTextBoardFailed = L"演示白板失败";
constexpr const wchar_t* kTextConfirmAnchorStop = L"确认下麦并结束直播吗？";

class LiveRoomSeatsTest : public liveroomtest::LiveRoomPictureTest {
protected:
    // Seats of the presenter's order: `users` cameras in order, all shown and connected with video.
    void AnchorSeats(const std::vector<std::string>& users) {
        IChatRoom::VideoSeqs& seats = *chat->GetVideoSeqs(true);
        seats.clear();
        int index = 1;
        for (const std::string& user : users) seats.emplace_back(index++, AV_DEV_REMOTE_CAMERA, 1, user, false);
    }
    // A viewer on stage in the room.
    static void OnStage(ChatRoomDetail* room, const std::string& userId) {
        PreparePlayUser user;
        user.userId = userId;
        user.userName = "Name " + userId;
        user.status = 3;
        user.playType = Type_ViewerApply;
        room->preparedViewers.push_back(user);
    }
    void AddStreams(const std::vector<NS_VelkanliveSdk::RoomStreamInfo>& streams) {
        sdk->RaiseStreamUpdate(NS_VelkanliveSdk::ROOM_STREAM_ADDED, "R1", streams);
        Turns();
    }
    void RemoveStreams(const std::vector<NS_VelkanliveSdk::RoomStreamInfo>& streams) {
        sdk->RaiseStreamUpdate(NS_VelkanliveSdk::ROOM_STREAM_REMOVED, "R1", streams);
        Turns();
    }
    // The pulls asked of the library, once `expected` of them were (or the wait gave up).
    std::vector<std::string> Pulls(size_t expected = 0) {
        trdtest::PumpUntil([&] { return sdk->CallsOf("StartPullStream(").size() >= expected; });
        sdk->WaitIdle();
        Turns();
        std::vector<std::string> calls;
        for (const auto& call : sdk->CallsOf("StartPullStream(")) calls.push_back(call.text);
        return calls;
    }
};

TEST_F(LiveRoomSeatsTest, ASwitchChangesThePresentersOrderOrTheLocalOneAndIsIgnoredWhileRefused) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    const struct {
        const char* name;
        const char* live;      // the presenter ("u1" is the user)
        const char* identity;  // the user's role
        int refusal;           // 0 none, 1 locked, 2 whiteboard mode, 3 document shared, 4 no room
        const char* anchorAfter;
        const char* localAfter;
    } rows[] = {
        {"viewer", "a1", "3", 0, "[a1:1:1:1 v1:1:1:2]", "[v1:1:1:1 a1:1:1:2]"},
        {"presenter", "u1", "1", 0, "[v1:1:1:1 u1:1:1:2]", "[]"},
        {"locked", "u1", "1", 1, "[u1:1:1:1 v1:1:1:2]", "[]"},
        {"whiteboard mode", "u1", "1", 2, "[u1:1:1:1 v1:1:1:2]", "[]"},
        {"document shared", "a1", "3", 3, "[a1:1:1:1 v1:1:1:2]", "[]"},
        {"no room", "a1", "3", 4, "[a1:1:1:1 v1:1:1:2]", "[]"},
    };
    BitmapWnd* big = MainOf(mgr)->GetBigView();
    ASSERT_NE(big, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(EnterSeatRoom(row.live, row.identity), nullptr);
        AnchorSeats({row.live, "v1"});
        Peer::SeqLocked(mgr) = row.refusal == 1;
        big->EnableInput(row.refusal == 2);
        Answer doc;
        if (row.refusal == 3) {
            Av()->OpenShareDoc(0, static_cast<DocShareType>(1), Into(doc));
            ASSERT_TRUE(trdtest::PumpUntil([&] { return doc.calls > 0; }));
            ASSERT_EQ(Av()->GetShareState(true), AV_SHARE_DOC_OK);
        }
        if (row.refusal == 4) LeaveParsedRoom();
        mgr->Picture().SwitchVideoSeq(2);
        Turns();
        EXPECT_EQ(Seats(true), row.anchorAfter);
        EXPECT_EQ(Seats(false), row.localAfter);
        if (row.refusal == 3) {
            Answer closed;
            Av()->CloseScreenshare(Into(closed));
            ASSERT_TRUE(trdtest::PumpUntil([&] { return closed.calls > 0; }));
        }
    }
    big->EnableInput(false);
    Peer::SeqLocked(mgr) = false;
}

TEST_F(LiveRoomSeatsTest, HidingASeatChangesThePresentersOrderOrOnlyTheLocalOne) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    AnchorSeats({"u1", "v1"});
    mgr->Picture().HideVideoSeq(2, true);
    EXPECT_EQ(Seats(true), "[u1:1:1:1 v1:1:1:2h]");
    EXPECT_EQ(Seats(false), "[]");

    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    AnchorSeats({"a1", "v1"});
    mgr->Picture().HideVideoSeq(2, true);
    EXPECT_EQ(Seats(true), "[a1:1:1:1 v1:1:1:2]");
    EXPECT_EQ(Seats(false), "[a1:1:1:1 v1:1:1:2h]");

    LeaveParsedRoom();
    mgr->Picture().HideVideoSeq(2, false);
    EXPECT_EQ(Seats(false), "[a1:1:1:1 v1:1:1:2h]");
}

// The presenter closes its own seat (the stop of its play asks first) and a linked member's seat (the end of that
// member's link asks first); a seat number in neither order asks nothing.
TEST_F(LiveRoomSeatsTest, ClosingASeatStopsTheOwnPlayOrTheMembersLinkAndAnUnknownSeatDoesNothing) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    OnStage(room, "v1");
    AnchorSeats({"u1", "v1"});

    AnswerBox(2);
    mgr->Picture().CloseVideoSeq(1);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], kTextConfirmAnchorStop);

    AnswerBox(2);
    mgr->Picture().CloseVideoSeq(2);
    ASSERT_EQ(boxTexts.size(), 2u);
    EXPECT_NE(boxTexts[1].find(L"Name v1"), std::wstring::npos) << base::WideToUtf8(boxTexts[1]);

    mgr->Picture().CloseVideoSeq(9);
    EXPECT_EQ(boxTexts.size(), 2u);
    LeaveParsedRoom();
    mgr->Picture().CloseVideoSeq(1);
    EXPECT_EQ(boxTexts.size(), 2u);
}

// The SDK names the room's streams while the media room is still being entered (after the library's entry answer,
// before the service's room state is entered): they wait for the entry's success step, and one removed before it is
// never opened. The AV thread is held so that the entry's last step comes after the notices.
TEST_F(LiveRoomSeatsTest, StreamsAnnouncedDuringTheEntryAreOpenedOnceItCompletes) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_CAMERA, "cam", 1);
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 1);
    sdk->ScriptAnswer("entryRoom", {0, "success", true});
    Answer entered;
    Av()->EnterRoom("R1", "", false, "", "", "", "file", Into(entered));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("entryRoom") == 1; }));
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto holding = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(Get<ITrd>()->Post(
        ITrd::kAvThread,
        [gate, holding](void*) {
            *holding = true;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!*gate && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        },
        nullptr));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return holding->load(); }));
    ASSERT_TRUE(sdk->ReleaseHeld("entryRoom", 0, "success"));

    AddStreams({ScriptedSdk::StreamRecord("a1", "s-cam", 1, 4), ScriptedSdk::StreamRecord("a1", "s-share", 8),
                ScriptedSdk::StreamRecord("v2", "s-gone", 1)});
    EXPECT_TRUE(trdtest::PumpUntil([&] { return Peer::HeldStreamCount(mgr) == 3u; }));
    RemoveStreams({ScriptedSdk::StreamRecord("v2", "s-gone", 1)});
    EXPECT_TRUE(trdtest::PumpUntil([&] { return Peer::HeldStreamCount(mgr) == 2u; }));
    EXPECT_EQ(entered.calls, 0);
    *gate = true;
    ASSERT_TRUE(trdtest::PumpUntil([&] { return entered.calls > 0; }));
    ASSERT_EQ(entered.code, 0) << entered.text;
    EXPECT_TRUE(sdk->CallsOf("StartPullStream(").empty());

    Peer::OpenHeldRemoteStreams(mgr);
    EXPECT_EQ(Pulls(2), (std::vector<std::string>{"StartPullStream(s-cam,4)", "StartPullStream(s-share,0)"}));
    EXPECT_EQ(Peer::HeldStreamCount(mgr), 0u);
    EXPECT_FALSE(Shown("text_anchor_not_in"));

    // Opened once: a second success step opens nothing more.
    sdk->ClearCalls();
    Peer::OpenHeldRemoteStreams(mgr);
    EXPECT_TRUE(Pulls().empty());
}

TEST_F(LiveRoomSeatsTest, ThePullQualityIsChosenOncePerPresenterFromItsStreamLevels) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    const struct {
        int levels;
        int quality;
    } rows[] = {{1, 2}, {2, 2}, {6, 2}, {4, 4}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.levels);
        ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
        Peer::PullStreamQuality(mgr) = 0;
        sdk->ClearCalls();
        const std::string first = "s" + std::to_string(++n);
        AddStreams({ScriptedSdk::StreamRecord("a1", first, 1, row.levels)});
        EXPECT_EQ(Peer::PullStreamQuality(mgr), row.quality);
        // A second camera stream of the presenter keeps the chosen quality.
        const std::string second = "s" + std::to_string(++n);
        AddStreams({ScriptedSdk::StreamRecord("a1", second, 1, row.levels == 4 ? 1 : 4)});
        EXPECT_EQ(Peer::PullStreamQuality(mgr), row.quality);
        const std::string q = std::to_string(row.quality);
        EXPECT_EQ(Pulls(2), (std::vector<std::string>{"StartPullStream(" + first + "," + q + ")",
                                                      "StartPullStream(" + second + "," + q + ")"}));
        RemoveStreams({ScriptedSdk::StreamRecord("a1", first, 1), ScriptedSdk::StreamRecord("a1", second, 1)});
    }
    // No level offered: nothing chosen yet, the stream pulled as pushed.
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    Peer::PullStreamQuality(mgr) = 0;
    sdk->ClearCalls();
    AddStreams({ScriptedSdk::StreamRecord("a1", "s-plain", 1, 0)});
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 0);
    EXPECT_EQ(Pulls(1), std::vector<std::string>{"StartPullStream(s-plain,0)"});
    RemoveStreams({ScriptedSdk::StreamRecord("a1", "s-plain", 1)});
    // A presenter does not choose a quality for its own room.
    ASSERT_NE(EnterSeatRoom("a1", "1"), nullptr);
    Peer::PullStreamQuality(mgr) = 0;
    AddStreams({ScriptedSdk::StreamRecord("a1", "s-own", 1, 4)});
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 0);
}

// The presenter's camera breaks: the away picture, no quality, no misc bar or volume control, the audio room's
// on-air marks off, and the user linked on stage ends its own link. A guest's camera loss closes its stream and asks
// the room to drop its seat (which the room's order keeps unless the presenter drops it), nothing more.
TEST_F(LiveRoomSeatsTest, ThePresentersCameraLossShowsTheAwayPictureAndEndsTheOwnLinkAGuestsOnlyItsSeat) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ChatRoomDetail* room = EnterSeatRoom("a1", "3", 1);
    ASSERT_NE(room, nullptr);
    AddStreams({ScriptedSdk::StreamRecord("a1", "s-a1", 1, 4), ScriptedSdk::StreamRecord("v2", "s-v2", 1)});
    EXPECT_TRUE(Shown("text_audio_anchor_onlive"));
    AnchorSeats({"a1", "v2"});

    sdk->ClearCalls();
    server.ClearRequests();
    RemoveStreams({ScriptedSdk::StreamRecord("v2", "s-v2", 1)});
    EXPECT_TRUE(trdtest::PumpUntil([&] { return !sdk->CallsOf("StopPullStream(s-v2").empty(); }));
    EXPECT_TRUE(log.Contains("anchor stream is break uId:v2 sId:s-v2 isJoin:0")) << log.All();
    // The guest's seat went with his stream; a viewer's client stores no order of the presenter's.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetVideoSeqs(true)->size() == 1; }));
    EXPECT_EQ(chat->GetVideoSeqs(true)->front().userId, "a1");
    EXPECT_TRUE(server.RequestsTo(chatroomtest::kLayoutPath).empty());
    EXPECT_FALSE(Shown("text_anchor_not_in"));
    EXPECT_TRUE(Shown("text_audio_anchor_onlive"));
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 4);
    EXPECT_FALSE(log.Contains("StopPlaySelfInner"));

    OnStage(room, "u1");
    MainOf(mgr)->ShowVolumeControl(true);
    RemoveStreams({ScriptedSdk::StreamRecord("a1", "s-a1", 1)});
    EXPECT_TRUE(trdtest::PumpUntil([&] { return log.Contains("StopPlaySelfInner Viewer StopPlay Local"); }))
        << log.All();
    EXPECT_TRUE(log.Contains("anchor stream is break uId:a1 sId:s-a1 isJoin:0")) << log.All();
    EXPECT_TRUE(Shown("text_anchor_not_in"));
    EXPECT_FALSE(Shown("volume_control"));
    EXPECT_FALSE(Shown("text_audio_anchor_onlive"));
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 0);
    Turns();
}

// A removal that belongs to a join switch only closes the stream.
TEST_F(LiveRoomSeatsTest, ACameraStopOfAJoinSwitchOnlyClosesTheStream) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    AddStreams({ScriptedSdk::StreamRecord("a1", "s-a1", 1, 4)});
    RemoveStreams({ScriptedSdk::StreamRecord("a1", "s-a1", 1, 0, 1)});
    EXPECT_TRUE(trdtest::PumpUntil([&] { return log.Contains("isJoin:1"); }));
    EXPECT_FALSE(Shown("text_anchor_not_in"));
    EXPECT_EQ(Peer::PullStreamQuality(mgr), 4);
}

// The user's own items, opened and closed as the audio/video service reports them: the share-off button, the own
// share seat, the pickers, the seat lock and the progress timer.
TEST_F(LiveRoomSeatsTest, TheOwnItemsMoveTheShareSeatButtonsPickersAndTheMediaLock) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    IWndManager* wnds = Get<IWndManager>();
    const struct {
        int kind;
        bool shareOff;       // the share-off button while open
        const char* opened;  // the presenter's order while open
        bool windowPicker;   // the window picker stays open
        bool regionPicker;   // the region picker stays open
        bool locked;         // seat switching locked while open
    } rows[] = {
        {8, true, "[u1:4:1:1 u1:1:1:2]", false, false, false},
        {16, true, "[u1:4:1:1 u1:1:1:2]", true, false, false},
        {32, true, "[u1:4:1:1 u1:1:1:2]", false, true, false},
        {64, false, "[u1:4:1:1 u1:1:1:2]", false, false, false},
        {128, false, "[u1:4:1:1 u1:1:1:2]", false, false, false},
        {256, true, "[u1:4:1:1 u1:1:1:2]", false, false, true},
        {1024, false, "[u1:1:1:1]", true, true, false},
        {2, false, "[u1:1:1:1]", true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        AnchorSeats({"u1"});
        ASSERT_NE(IWndManager::GetOrCreate<CaptureWindowWnd>(wnds), nullptr);
        ASSERT_NE(IWndManager::GetOrCreate<CaptureRegionWnd>(wnds), nullptr);
        Av()->OnDeviceOpened(row.kind);
        Turns();
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(Shown("anchor_share_off"), row.shareOff);
        EXPECT_EQ(Seats(true), row.opened);
        EXPECT_EQ(IWndManager::Find<CaptureWindowWnd>(wnds) != nullptr, row.windowPicker);
        EXPECT_EQ(IWndManager::Find<CaptureRegionWnd>(wnds) != nullptr, row.regionPicker);
        EXPECT_EQ(Peer::SeqLocked(mgr), row.locked);
        EXPECT_EQ(Peer::MediaProgressTimer(mgr) != 0, row.locked);
        if (row.kind == 1024) EXPECT_TRUE(Shown("anchor_music_off"));

        Av()->OnDeviceClosed(row.kind);
        Turns();
        toolkit::test::RunUntilIdle();
        EXPECT_FALSE(Shown("anchor_share_off"));
        EXPECT_EQ(Seats(true), "[u1:1:1:1]");
        EXPECT_FALSE(Peer::SeqLocked(mgr));
        EXPECT_EQ(Peer::MediaProgressTimer(mgr), 0u);
        if (row.kind == 16) EXPECT_EQ(IWndManager::Find<CaptureWindowWnd>(wnds), nullptr);
        if (row.kind == 32) EXPECT_EQ(IWndManager::Find<CaptureRegionWnd>(wnds), nullptr);
        if (row.kind == 1024) EXPECT_FALSE(Shown("anchor_music_off"));
        for (IWnd* w : {static_cast<IWnd*>(IWndManager::Find<CaptureWindowWnd>(wnds)),
                        static_cast<IWnd*>(IWndManager::Find<CaptureRegionWnd>(wnds))}) {
            if (w) w->Close();
        }
        toolkit::test::RunUntilIdle();
    }
}

// A share seat the platform refuses to store undoes the share through the share's own stop and says so: the screen
// through the dispatching stop, the board and the media file through theirs, each closing the flow (and the media
// file's second stream) on the platform and the capture on the media side.
TEST_F(LiveRoomSeatsTest, ASeatFailureUndoesTheShareWithItsBox) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    sdk->SetDevices(NS_VelkanliveSdk::AV_DEVICE_SCREEN,
                    {ScriptedSdk::ShareRecord(NS_VelkanliveSdk::AV_DEVICE_SCREEN, "screen-1", "Screen 1", 0)});
    const std::string clip = tmp.File("clip.mp4");
    std::ofstream(clip, std::ios::binary) << "not really a clip";
    const struct {
        int kind;
        std::function<void(IAVService*, ResultCallback)> open;
        std::vector<std::string> effects;
        const wchar_t* text;
    } rows[] = {
        {8,
         [](IAVService* av, ResultCallback d) { av->OpenScreenshare(nullptr, std::move(d)); },
         {"ShareOff share state:1", "flowClose.do"},
         kTextShareFailed},
        {128,
         [](IAVService* av, ResultCallback d) { av->OpenShareBoard(0x1A2B, std::move(d)); },
         {"flowClose.do"},
         kTextBoardFailed},
        {256,
         [&](IAVService* av, ResultCallback d) {
             av->OpenMediaShare(clip, false, [d](int c, std::string t, int64_t) { d(c, t); });
         },
         {"flowClose.do", "stopAuxStream.do"},
         kTextShareFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        server.Route("POST", chatroomtest::kLayoutPath, sessiontest::Reply("1", Json::Value(Json::objectValue)));
        boxTexts.clear();
        const Mark from = Here();
        AnswerBox(1);
        // The screen and board captures announce their item themselves; the media file's item comes from its player.
        Answer opened;
        row.open(Av(), Into(opened));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return opened.calls > 0; }));
        ASSERT_EQ(opened.code, 0) << opened.text;
        if (row.kind == AV_DEV_MEDIA_FILE) Av()->OnDeviceOpened(row.kind);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.text});
        EXPECT_EQ(StopEffects(from, row.effects.size()), row.effects);
        EXPECT_EQ(Av()->GetShareState(true), AV_SHARE_EXIT_OK);
        Turns();
        server.Route("POST", chatroomtest::kLayoutPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    }
}

TEST_F(LiveRoomSeatsTest, TheProgressTimerShowsThePositionEveryHalfSecondUntilStopped) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    sdk->ScriptResult("GetMediaFilePosition", 75);
    Peer::StartMediaTimer(mgr);
    const uint64_t timer = Peer::MediaProgressTimer(mgr);
    ASSERT_NE(timer, 0u);
    Peer::StartMediaTimer(mgr);
    EXPECT_EQ(Peer::MediaProgressTimer(mgr), timer);
    clock->Advance(499);
    Turns();
    EXPECT_TRUE(sdk->CallsOf("GetMediaFilePosition").empty());
    clock->Advance(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !sdk->CallsOf("GetMediaFilePosition").empty(); }));
    Turns();
    EXPECT_EQ(base::WideToUtf8(toolkit::test::Find(MainOf(mgr), "play_pos")->GetWindowText()), "   1:15");

    MainOf(mgr)->ShowMediaControls(true, false);
    Peer::StopMediaTimer(mgr);
    EXPECT_EQ(Peer::MediaProgressTimer(mgr), 0u);
    EXPECT_FALSE(Shown("tab_player"));
    sdk->ClearCalls();
    clock->Advance(2000);
    Turns();
    EXPECT_TRUE(sdk->CallsOf("GetMediaFilePosition").empty());
}

}  // namespace
