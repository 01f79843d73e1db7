// Room notices at the controller: a share whose push broke is stopped by the share's own stop with its message; chat
// lines of the room (not of others), gift lines, member and room mutes and the room's counters reach the main
// window; notices without their record are logged and dropped while later ones still arrive. The media share's
// playback status (pushed once, never for a short file, stopped on error, at the end and when the push fails) and the
// frame path (settings preview, pre-live preview, full-screen viewer, the seat's view of the main window), frames
// coming through the real audio/video service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Gift/Gift.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "UI/BitmapWnd.h"
#include "UI/Controls/ChatViewer.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/MainSettingWnd.h"
#include "UI/MemberViewData2.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "base/TextConv.h"
#include "src/Manager/LiveRoomPictureFixture.h"
#include "src/Manager/MainWndOf.h"

namespace {

using liveroomtest::Answer;
using liveroomtest::Into;
using NS_VelkanliveSdk::ScriptedSdk;

constexpr const wchar_t* kTextScreenBroken = L"当前网络不稳定，屏幕分享中断";
constexpr const wchar_t* kTextMediaBroken = L"当前网络不稳定，多媒体分享中断";
constexpr const wchar_t* kTextDocBoardBroken = L"当前网络不稳定，课件白板分享中断";
constexpr const wchar_t* kTextMediaPushFailed = L"媒体文件推流失败";

class LiveRoomNoticesTest : public liveroomtest::LiveRoomPictureTest {
protected:
    Im::IImService* Im() { return Get<Im::IImService>(); }
    ChatViewer* Viewer(const std::string& name) {
        return dynamic_cast<ChatViewer*>(toolkit::test::Find(MainOf(mgr), name));
    }
    std::string Text(const std::string& name) {
        toolkit::SWindow* ctl = toolkit::test::Find(MainOf(mgr), name);
        return ctl ? base::WideToUtf8(ctl->GetWindowText()) : "<none>";
    }
    // A frame record of `userId`: `width` x `height` 32-bit pixels of one value, from `source`.
    struct Frame {
        std::vector<uint8_t> pixels;
        NS_VelkanliveSdk::VideoFrame frame;
        USR_FRAMEVIDEO record;
        Frame(const std::string& userId, int width, int height, int source, uint8_t fill = 0x40) {
            pixels.assign(static_cast<size_t>(width) * height * 4, fill);
            frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32;
            frame.width = width;
            frame.height = height;
            frame.sourceKind = source;
            frame.size = static_cast<int32_t>(pixels.size());
            frame.data = pixels.data();
            record.userId = userId;
            record.frame = &frame;
        }
    };
    // A media file on disk (the media side checks it exists).
    std::string MediaFile() {
        const std::string path = tmp.File("clip.mp4");
        std::ofstream(path, std::ios::binary) << "not really a clip";
        return path;
    }
    int SrcWidth(int slot) {
        BitmapWnd* canvas = MainOf(mgr)->GetSlotCanvas(slot);
        return canvas ? canvas->GetSrcWidth() : -1;
    }
};

// The first share that the state names is stopped by its own stop, and its message follows once that has answered:
// the screen shares through the dispatching stop, the media file through its own (closing its second stream too), the
// document through the document-or-board stop; each closes the flow on the platform and the capture on the media side.
TEST_F(LiveRoomNoticesTest, ABrokenPushStopsTheFirstMatchingShareAndShowsItsMessage) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    sdk->SetDevices(NS_VelkanliveSdk::AV_DEVICE_SCREEN,
                    {ScriptedSdk::ShareRecord(NS_VelkanliveSdk::AV_DEVICE_SCREEN, "screen-1", "Screen 1", 0)});
    const std::string clip = MediaFile();
    const AVRect region{0, 0, 64, 48};
    const struct {
        const char* name;
        std::function<void(IAVService*, ResultCallback)> open;
        int state;
        std::vector<std::string> effects;
        const wchar_t* text;
    } rows[] = {
        {"desktop",
         [](IAVService* av, ResultCallback d) { av->OpenScreenshare(nullptr, std::move(d)); },
         AV_SHARE_FULL_SCREEN_OK,
         {"ShareOff share state:1", "flowClose.do"},
         kTextScreenBroken},
        {"region",
         [&](IAVService* av, ResultCallback d) { av->OpenScreenshare(&region, std::move(d)); },
         AV_SHARE_REGION_SCREEN_OK,
         {"ShareOff share state:2", "flowClose.do"},
         kTextScreenBroken},
        {"document",
         [](IAVService* av, ResultCallback d) { av->OpenShareDoc(0, static_cast<DocShareType>(1), std::move(d)); },
         AV_SHARE_DOC_OK,
         {"flowClose.do"},
         kTextDocBoardBroken},
        {"media file",
         [&](IAVService* av, ResultCallback d) {
             av->OpenMediaShare(clip, false, [d](int c, std::string t, int64_t) { d(c, t); });
         },
         AV_SHARE_MEDIA_FILE_OK,
         {"flowClose.do", "stopAuxStream.do"},
         kTextMediaBroken},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Answer opened;
        row.open(Av(), Into(opened));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return opened.calls > 0; }));
        ASSERT_EQ(opened.code, 0) << opened.text;
        ASSERT_EQ(Av()->GetShareState(true), row.state);
        boxTexts.clear();
        const Mark from = Here();
        AnswerBox(1);
        Av()->OnSharePushStop();
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(StopEffects(from, row.effects.size()), row.effects);
        EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.text});
        EXPECT_EQ(Av()->GetShareState(true), AV_SHARE_EXIT_OK);
    }
    // Nothing shared: nothing stopped, no box.
    const Mark from = Here();
    Av()->OnSharePushStop();
    Turns();
    EXPECT_TRUE(StopEffects(from).empty());
}

TEST_F(LiveRoomNoticesTest, ChatLinesOfTheRoomReachTheChatAndOthersAreNotShown) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    ChatViewer* chatAll = Viewer("chat_viewer_all");
    ASSERT_NE(chatAll, nullptr);
    const size_t before = chatAll->GetMessages().size();
    Im::ImMsg* mine = MakeChatRoomTextMsg(1, "v1", "Viewer", "R1", "hello");
    Im::ImMsg* other = MakeChatRoomTextMsg(1, "v2", "Other", "R2", "elsewhere");
    auto* bare = new Im::ImMsg;  // no conversation: not shown, the rest still is
    Im::ImMsg* second = MakeChatRoomTextMsg(1, "v3", "Third", "R1", "again");
    std::vector<Im::ImMsg*> msgs{mine, other, bare, nullptr, second};
    Im()->OnMsgsReceived(msgs);
    ASSERT_EQ(chatAll->GetMessages().size(), before + 2);
    EXPECT_EQ(chatAll->GetMessages()[before], mine);
    EXPECT_EQ(chatAll->GetMessages()[before + 1], second);
    EXPECT_EQ(log.Count("has no conversation and is not shown"), 2u) << log.All();

    // Outside a room nothing is shown.
    LeaveParsedRoom();
    std::vector<Im::ImMsg*> late{mine};
    Im()->OnMsgsReceived(late);
    EXPECT_EQ(chatAll->GetMessages().size(), before + 2);
    for (Im::ImMsg* m : {mine, other, bare, second}) m->Release();
}

// A gift of 3 of "Rose" becomes the line "赠送主播Rose  ", the gift, "*3"; a notice without its gift or with no
// count is logged and dropped, and the next one still arrives.
TEST_F(LiveRoomNoticesTest, AGiftNoticeBecomesAGiftLineAndAMalformedOneIsDropped) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    ChatViewer* gifts = Viewer("gift_viewer");
    ASSERT_NE(gifts, nullptr);
    const size_t before = gifts->GetMessages().size();
    Gift rose("G7", "Rose", "http://pic/rose.png", "", 20);
    Im()->OnGiftReceived("R1", "v1", "Viewer One", nullptr, 3);
    Im()->OnGiftReceived("R1", "v1", "Viewer One", &rose, 0);
    EXPECT_EQ(gifts->GetMessages().size(), before);
    EXPECT_EQ(log.Count("without a gift is dropped"), 1u) << log.All();
    EXPECT_EQ(log.Count("with count 0 is dropped"), 1u) << log.All();

    // Not compared with the current room.
    Im()->OnGiftReceived("R9", "v1", "Viewer One", &rose, 3);
    ASSERT_EQ(gifts->GetMessages().size(), before + 1);
    Im::ImMsg* line = gifts->GetMessages().back();
    EXPECT_EQ(line->GetSender(), "v1");
    EXPECT_EQ(line->GetSenderName(), "Viewer One");
    EXPECT_EQ(line->GetId().size(), 36u);
    ASSERT_NE(line->GetConversation(), nullptr);
    EXPECT_EQ(line->GetConversation()->GetId(), "R9");
    Im::MsgContent* content = line->GetContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetSituation(), 5);
    ASSERT_EQ(content->GetItemCount(), 3);
    auto* head = dynamic_cast<Im::ItemText*>(content->GetItem(0));
    auto* gift = dynamic_cast<Im::ItemGift*>(content->GetItem(1));
    auto* tail = dynamic_cast<Im::ItemText*>(content->GetItem(2));
    ASSERT_TRUE(head && gift && tail);
    EXPECT_EQ(head->GetText(), "赠送主播Rose  ");
    EXPECT_FALSE(head->IsBold());
    EXPECT_EQ(gift->GetCode(), "G7");
    EXPECT_EQ(gift->GetName(), "Rose");
    EXPECT_EQ(gift->GetPrice(), 20);
    EXPECT_EQ(gift->GetCount(), 3);
    EXPECT_EQ(tail->GetText(), "*3");
}

TEST_F(LiveRoomNoticesTest, MutesOfTheRoomMarkTheMemberTheUserAndTheRoomAndCountersReachTheWindow) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    room->isMute = false;
    room->globalMute = false;
    // Another room's notices change nothing.
    Im()->OnUserMuted("R2", "u1", "Me");
    Im()->OnRoomMuted("R2", true);
    EXPECT_FALSE(room->isMute);
    EXPECT_FALSE(room->globalMute);

    // The member list shows "v1" and "v2"; the mute marks "v1" only.
    std::vector<MemberViewData2*> rows;
    for (const char* id : {"v1", "v2"}) {
        rows.push_back(new MemberViewData2);
        rows.back()->userId = id;
    }
    MainOf(mgr)->SetMemberList(rows);
    for (MemberViewData2* row : rows) row->Release();
    ItemDataProvider<MemberViewData2>* members = MainOf(mgr)->GetMemberAdapter();
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->getCount(), 2);
    Im()->OnUserMuted("R1", "v1", "Viewer");
    EXPECT_FALSE(room->isMute);
    EXPECT_EQ(members->GetItem(0)->state, 1);
    EXPECT_EQ(members->GetItem(1)->state, 0);
    Im()->OnUserMuted("R1", "u1", "Me");
    EXPECT_TRUE(room->isMute);
    EXPECT_TRUE(mgr->IsRoomMute() == 0);

    Im()->OnRoomMuted("R1", true);
    EXPECT_TRUE(room->globalMute);
    EXPECT_EQ(mgr->IsRoomMute(), 1);
    toolkit::SWindow* chatWindow = toolkit::test::Find(MainOf(mgr), "window_chat");
    ASSERT_NE(chatWindow, nullptr);
    EXPECT_TRUE(chatWindow->IsDisabled());
    Im()->OnRoomMuted("R1", false);
    EXPECT_FALSE(room->globalMute);
    EXPECT_FALSE(chatWindow->IsDisabled());

    ChatRoomDetail counters;
    counters.nowPerson = 120;
    counters.giftCount = 7;
    counters.upCount = 3050;
    chat->OnRoomCountChanged(&counters);
    EXPECT_EQ(Text("text_member_count"), "120");
    EXPECT_EQ(Text("text_gift_count"), "7");
    EXPECT_EQ(Text("text_like_count"), "3050");
    chat->OnRoomCountChanged(nullptr);
    EXPECT_TRUE(log.Contains("a counters notice without a room record is dropped"));
    EXPECT_EQ(Text("text_member_count"), "120");
}

// An error (-2) and the end (3) stop the share through the media file's stop: its flow and its second stream close
// on the platform.
TEST_F(LiveRoomNoticesTest, TheMediaStatusIsStoredAndStopsTheShareOnErrorAndAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    const struct {
        int status;
        int stored;
        bool stops;
    } rows[] = {{-2, -2, true}, {-1, -1, false}, {0, 0, false},  {2, 2, false},
                {3, 3, true},   {7, -1, false},  {-3, -1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        const Mark from = Here();
        Av()->OnMediaShareStatus(row.status);
        EXPECT_EQ(Peer::MediaShareState(mgr), row.stored);
        ASSERT_TRUE(Settled());
        const std::vector<std::string> stopped{"flowClose.do", "stopAuxStream.do"};
        EXPECT_EQ(StopEffects(from, row.stops ? 2 : 0), row.stops ? stopped : std::vector<std::string>{});
    }
}

// Playback starts: a file of 6 s or more is pushed once per share (a second start after a pause pushes nothing); a
// shorter one is played only; a push that fails stops the share with its box.
TEST_F(LiveRoomNoticesTest, APlayingMediaFileIsPushedOnceUnlessTooShortAndAFailedPushStopsTheShare) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    sdk->ScriptResult("GetMediaFileDuration", 5);
    Av()->OnMediaShareStatus(1);
    Turns();
    EXPECT_FALSE(mgr->Shares().IsPushMedia());
    EXPECT_TRUE(log.Contains("total times is too short:5")) << log.All();
    EXPECT_EQ(log.Count("startpush end code:"), 0u);

    // The push of a file not open on the media side fails: the share stops, the slider stays, the box says so.
    sdk->ScriptResult("GetMediaFileDuration", 6);
    boxTexts.clear();
    AnswerBox(1);
    const Mark from = Here();
    Av()->OnMediaShareStatus(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{kTextMediaPushFailed});
    EXPECT_EQ(StopEffects(from, 2), (std::vector<std::string>{"flowClose.do", "stopAuxStream.do"}));
    EXPECT_FALSE(LiveRoomManagerTestPeer::Shares(mgr).IsMediaProgressUpdate());
    EXPECT_EQ(log.Count("startpush end code:"), 1u);

    // With the file open the push succeeds once; a second start pushes nothing.
    mgr->Shares().SetPushMedia(false);
    Answer opened;
    Av()->OpenMediaShare(MediaFile(), false, [&](int c, std::string t, int64_t) { Into(opened)(c, t); });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return opened.calls > 0; }));
    ASSERT_EQ(opened.code, 0) << opened.text;
    Av()->OnMediaShareStatus(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("startpush end code:") == 2u; }));
    EXPECT_TRUE(log.Contains("startpush end code:0,")) << log.All();
    EXPECT_TRUE(mgr->Shares().IsPushMedia());
    EXPECT_TRUE(LiveRoomManagerTestPeer::Shares(mgr).IsMediaProgressUpdate());
    Av()->OnMediaShareStatus(2);
    Av()->OnMediaShareStatus(1);
    Turns();
    EXPECT_EQ(log.Count("startpush end code:"), 2u);
    EXPECT_EQ(log.Count("LocalMediaShare play, startpush.Is push media:1"), 1u);
    Av()->OnDeviceClosed(AV_DEV_MEDIA_FILE);
}

// Where a frame goes: the settings window takes every frame; the pre-live preview takes the user's own frames; the
// full-screen viewer takes what the main window would; the main window draws into the seat's view, a frame without a
// seat goes with index 0 (drawn nowhere) and one whose pixels are short of its size goes nowhere.
TEST_F(LiveRoomNoticesTest, EachFrameReachesTheOneWindowThatShowsIt) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    IChatRoom::VideoSeqs& seats = *chat->GetVideoSeqs(true);
    seats.clear();
    seats.emplace_back(1, AV_DEV_REMOTE_CAMERA, 1, "a1", false);
    seats.emplace_back(2, AV_DEV_REMOTE_SHARE, 1, "a1", true);
    seats.emplace_back(3, AV_DEV_REMOTE_CAMERA, 0, "v1", false);  // sound only: no picture
    MainOf(mgr)->UpdateVideoViews(seats);
    toolkit::test::RunUntilIdle();

    // The seat lookup: the kind and the video connection decide; the hide flag and the size are given.
    bool hidden = true;
    EXPECT_EQ(Peer::FindSeatForFrame(mgr, "a1", 1, 32, 24, hidden), 1);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(Peer::FindSeatForFrame(mgr, "a1", 4, 64, 48, hidden), 2);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(seats[1].reservedA, 64);
    EXPECT_EQ(seats[1].reservedB, 48);
    EXPECT_EQ(Peer::FindSeatForFrame(mgr, "v1", 1, 32, 24, hidden), 0);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(Peer::FindSeatForFrame(mgr, "nobody", 1, 32, 24, hidden), 0);

    // The main window: the camera to the big view.
    Frame camera("a1", 32, 24, NS_VelkanliveSdk::FRAME_SOURCE_CAMERA);
    Av()->NotifyVideoDataIncoming(&camera.record);
    EXPECT_EQ(SrcWidth(0), 32);
    // No seat: index 0, drawn nowhere.
    Frame stray("nobody", 40, 30, NS_VelkanliveSdk::FRAME_SOURCE_CAMERA);
    Av()->NotifyVideoDataIncoming(&stray.record);
    EXPECT_EQ(SrcWidth(0), 32);
    // Pixels short of the frame's size.
    Frame shortFrame("a1", 48, 36, NS_VelkanliveSdk::FRAME_SOURCE_CAMERA);
    shortFrame.frame.size = 48 * 36 * 3 / 2;
    Av()->NotifyVideoDataIncoming(&shortFrame.record);
    EXPECT_EQ(SrcWidth(0), 32);

    // The frame log, only while its switch is on.
    MainOf(mgr)->SetVideoFrameLogOn(true);
    Av()->NotifyVideoDataIncoming(&camera.record);
    MainOf(mgr)->SetVideoFrameLogOn(false);
    Av()->NotifyVideoDataIncoming(&camera.record);
    EXPECT_EQ(log.Count("index:1,userid:a1,type:1,w:32,h:24,src_type:1"), 1u) << log.All();

    // The full-screen viewer replaces the main window.
    FullScreenViewerWnd* full = IWndManager::GetOrCreate<FullScreenViewerWnd>(Get<IWndManager>());
    ASSERT_NE(full, nullptr);
    Frame screen("a1", 64, 48, NS_VelkanliveSdk::FRAME_SOURCE_SCREEN);
    Av()->NotifyVideoDataIncoming(&screen.record);
    ASSERT_NE(full->GetView(2), nullptr);
    EXPECT_EQ(full->GetView(2)->GetSrcWidth(), 64);
    // The viewer follows the seats the room publishes: a small view for each seat 2 to 4 that is not hidden.
    chat->SetGuestVideoSeqs(seats);
    const IChatRoom::VideoSeqs& published = *chat->GetVideoSeqs(false);
    ASSERT_EQ(published.size(), 3u);
    for (int view = 2; view <= 4; ++view) {
        const bool shown = std::any_of(published.begin(), published.end(),
                                       [view](const VideoShowSeq& s) { return s.index == view && !s.hide; });
        EXPECT_EQ(full->GetView(view)->IsVisible(true), shown) << view;
    }
    full->Close();
    toolkit::test::RunUntilIdle();

    // The pre-live preview takes the user's own frames; others still reach the main window.
    PreviewDialog* preview = PreviewDialog::OpenFor(Get<IWndManager>(), MainOf(mgr)->GetLiveRoomMaster());
    ASSERT_NE(preview, nullptr);
    preview->Open(1, 0, nullptr, nullptr);
    Peer::SetPreviewDlg(mgr, preview);
    Frame own("u1", 16, 12, NS_VelkanliveSdk::FRAME_SOURCE_CAMERA);
    Av()->NotifyVideoDataIncoming(&own.record);
    auto* previewCanvas = preview->FindChildByName2<BitmapWnd>("video_test");
    ASSERT_NE(previewCanvas, nullptr);
    EXPECT_EQ(previewCanvas->GetSrcWidth(), 16);
    Frame camera2("a1", 20, 16, NS_VelkanliveSdk::FRAME_SOURCE_CAMERA);
    Av()->NotifyVideoDataIncoming(&camera2.record);
    EXPECT_EQ(SrcWidth(0), 20);
    EXPECT_EQ(previewCanvas->GetSrcWidth(), 16);
    Peer::SetPreviewDlg(mgr, nullptr);
    preview->Close();
    toolkit::test::RunUntilIdle();

    // The settings window takes every frame, remote ones too.
    auto* settings = IWndManager::GetOrCreate<MainSettingWnd>(Get<IWndManager>(), nullptr);
    ASSERT_NE(settings, nullptr);
    Peer::SetSettingWnd(mgr, settings);
    Frame remote("a1", 24, 18, NS_VelkanliveSdk::FRAME_SOURCE_CAMERA);
    Av()->NotifyVideoDataIncoming(&remote.record);
    auto* settingsCanvas = settings->FindChildByName2<BitmapWnd>("video_test");
    ASSERT_NE(settingsCanvas, nullptr);
    EXPECT_EQ(settingsCanvas->GetSrcWidth(), 24);
    EXPECT_EQ(SrcWidth(0), 20);
    Peer::SetSettingWnd(mgr, nullptr);
    settings->Close();
    toolkit::test::RunUntilIdle();
}

// A pulled stream's frames travel the real road: the scripted library's render thread, the audio/video service's
// copy on the UI thread, the controller's seat lookup, the seat's canvas.
TEST_F(LiveRoomNoticesTest, APulledStreamsFramesReachItsSeatsCanvas) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    IChatRoom::VideoSeqs& seats = *chat->GetVideoSeqs(true);
    seats.clear();
    seats.emplace_back(1, AV_DEV_REMOTE_CAMERA, 1, "a1", false);
    seats.emplace_back(2, AV_DEV_REMOTE_SHARE, 1, "a1", false);
    MainOf(mgr)->UpdateVideoViews(seats);
    toolkit::test::RunUntilIdle();
    sdk->RaiseStreamUpdate(
        NS_VelkanliveSdk::ROOM_STREAM_ADDED, "R1",
        {ScriptedSdk::StreamRecord("a1", "s-cam", 1, 4), ScriptedSdk::StreamRecord("a1", "s-scr", 8)});
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        return sdk->PlayVideoCallbackOf("s-cam").first != nullptr && sdk->PlayVideoCallbackOf("s-scr").first != nullptr;
    }));
    ScriptedSdk::PlayFrame f;
    f.userId = "a1";
    f.streamId = "s-cam";
    f.width = 64;
    f.height = 48;
    f.fill = 0x7f;
    ASSERT_TRUE(sdk->RenderPlayFrame(f));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return SrcWidth(0) == 64; }));
    f.streamId = "s-scr";
    f.width = 80;
    f.height = 60;
    f.sourceKind = NS_VelkanliveSdk::FRAME_SOURCE_SCREEN;
    ASSERT_TRUE(sdk->RenderPlayFrame(f));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return SrcWidth(1) == 80; }));
    EXPECT_EQ(SrcWidth(0), 64);
    EXPECT_EQ(seats[0].reservedA, 64);
    EXPECT_EQ(seats[1].reservedB, 60);
}

}  // namespace
