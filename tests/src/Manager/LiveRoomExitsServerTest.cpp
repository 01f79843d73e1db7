// The ways out of a room over the live-room fixture. Rating: offered on quit by its rules, the comment masked by the
// room's word list and saved on the loopback platform, a failed save making it due again, one dialog at a time.
// Quitting: refused while busy, kept on cancel, and confirmed quits running the leave, the media side's exit and
// stop, the SDK's release and the application's end in order, also past a media service that never answers. Forced
// exits: signed in elsewhere (waiting while busy), the lost media connection, unplugged chosen devices, the play
// check giving up and the administrator's end. Dialogs and boxes are answered through the modal script; time runs on
// the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/ExamMainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/RateDialog.h"
#include "base/TextConv.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/Events.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using NS_VelkanliveSdk::AV_DEVICE_CAMERA;
using NS_VelkanliveSdk::AV_DEVICE_MICROPHONE;
using NS_VelkanliveSdk::ScriptedSdk;
using Peer = LiveRoomManagerTestPeer;

constexpr const char* kRatingSavePath = "/learn/app/clientapi/live/rating/save.do";
constexpr const char* kQuitLine = "app quit shutdown:0";
constexpr const char* kReadyLine = "<<<<<<<<<<app ready to quit>>>>>>>>>>";
constexpr const char* kInRoomLine = "quit app is in ChatRoom";
constexpr const char* kInnerLine = "liveroom manager inner quit app";
constexpr const char* kRateOpenLine = "rate dialog open";
constexpr const char* kRateRefusedLine = "rate dialog already open";
constexpr int kOverAMinuteMs = 60001;

class LiveRoomExitsTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        LiveRoomFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        server.Route("POST", kRatingSavePath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    }
    void TearDown() override {
        EXPECT_EQ(script->StepsLeft(), 0u);
        uitest::ModalScript::Uninstall();
        LiveRoomFixture::TearDown();
    }

    // Answers the next modal run: a rating dialog is committed with `score` and `comment` (score 0: closed), a box
    // answered with `button`; `seen` gets "rate" or the box's text.
    void Answer(int button, int score = 0, const std::wstring& comment = L"") {
        script->Then([this, button, score, comment] {
            auto* host =
                reinterpret_cast<toolkit::SHostWnd*>(win::GetWindowLongPtr(win::GetActiveWindow(), win::GWLP_USERDATA));
            if (auto* box = dynamic_cast<MyMsgBox*>(host)) {
                seen.push_back(base::WideToUtf8(box->GetContent()));
                box->OnBtnClick(button);
                return;
            }
            RateDialog* dlg = OpenRateDialog();
            ASSERT_NE(dlg, nullptr);
            seen.push_back("rate");
            if (score == 0) {
                toolkit::test::Click(toolkit::test::Find(dlg, "btn_cancel"));
                return;
            }
            auto* bar = dynamic_cast<toolkit::SSliderBar*>(toolkit::test::Find(dlg, "rate_slider"));
            ASSERT_NE(bar, nullptr);
            bar->SetValue(score);
            toolkit::EventSliderPos moved(bar, score);
            bar->FireEvent(moved);
            if (!comment.empty()) toolkit::test::Type(toolkit::test::Find(dlg, "content"), comment);
            toolkit::test::Click(toolkit::test::Find(dlg, "btn_commit"));
        });
    }
    static RateDialog* OpenRateDialog() {
        const WndEntry* entry = Get<IWndManager>()->FindWnd(IWndManager::KeyOf<RateDialog>());
        return entry ? dynamic_cast<RateDialog*>(entry->wnd) : nullptr;
    }
    // The room "R1" with the user as `identity` ("3" viewer, "4" assistant), `live` presenting, a rating due and
    // `inRoomMs` spent there.
    ChatRoomDetail* Room(const std::string& identity, const std::string& live = "a1", int inRoomMs = kOverAMinuteMs,
                         bool due = true) {
        ChatRoomDetail* room = EnterSeatRoom(live, identity);
        if (!room) return nullptr;
        room->needRating = due;
        clock->Advance(inRoomMs);
        return room;
    }
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    bool QuitReached() {
        return trdtest::PumpUntil([&] { return log.Contains(kQuitLine); });
    }
    // The position of the first log line holding `part` (the line count when none does).
    size_t LineOf(const std::string& part) const {
        const std::vector<std::string> lines = log.Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(part) != std::string::npos) return i;
        }
        return lines.size();
    }
    void EnterAvRoom() {
        sdk->SetNumberedDevices(AV_DEVICE_CAMERA, "cam", 1);
        sdk->SetNumberedDevices(AV_DEVICE_MICROPHONE, "mic", 1);
        int code = -1000;
        Get<IAVService>()->EnterRoom("R1", "", false, "", "", "", "file", [&code](int c, std::string) { code = c; });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
        ASSERT_EQ(code, 0);
    }
    bool MainWndShown() { return win::IsWindowVisible(MainOf(mgr)->GetHwnd()); }

    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::string> seen;
    LogCapture log;
};

TEST_F(LiveRoomExitsTest, TheRatingIsOfferedBeforeTheQuitBoxOnlyToAViewerInTheRoomForOverAMinute) {
    struct Case {
        const char* name;
        std::string identity;
        std::string live;
        int inRoomMs;
        bool due;
        bool offered;
    } cases[] = {
        {"viewer over a minute", "3", "a1", kOverAMinuteMs, true, true},
        {"viewer a minute exactly", "3", "a1", 60000, true, false},
        {"viewer already rated", "3", "a1", kOverAMinuteMs, false, false},
        {"assistant", "4", "a1", kOverAMinuteMs, true, false},
        {"presenter", "1", "u1", kOverAMinuteMs, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        ASSERT_NE(Room(c.identity, c.live, c.inRoomMs, c.due), nullptr);
        if (c.offered) Answer(0);
        Answer(2);
        mgr->Leave().Quit();
        const std::vector<std::string> expected =
            c.offered ? std::vector<std::string>{"rate", "是否退出？"} : std::vector<std::string>{"是否退出？"};
        EXPECT_EQ(seen, expected);
        // Cancelling keeps the room, the window and the application.
        EXPECT_NE(chat->GetCurRoom(), nullptr);
        EXPECT_TRUE(MainWndShown());
        EXPECT_FALSE(log.Contains(kReadyLine));
        // A closed dialog saves nothing and leaves the rating due.
        EXPECT_EQ(chat->GetCurRoom()->needRating, c.due);
        LeaveParsedRoom();
    }
    Turns();
    EXPECT_TRUE(server.RequestsTo(kRatingSavePath).empty());
    EXPECT_FALSE(log.Contains(kQuitLine));
}

TEST_F(LiveRoomExitsTest, ACommittedRatingIsSavedWithTheCommentMaskedByTheRoomsList) {
    server.Route("GET", kWordsPath, vktest::ServerReply::Json([] {
                     Json::Value r;
                     r["words"].append("bad");
                     return r;
                 }()));
    server.Route("GET", kSchoolWordsPath, vktest::ServerReply::Json([] {
                     Json::Value r;
                     r["words"].append("worse");
                     return r;
                 }()));
    im->OnLogin();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !im->GeneralWords().empty() && !im->SchoolWords().empty(); }));
    struct Case {
        bool school;
        std::wstring comment;
        const char* masked;  // the word the list removes ("" for none)
        const char* kept;
    } cases[] = {
        {false, L"bad or worse", "bad", "worse"}, {true, L"bad or worse", "worse", "bad"}, {false, L"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.school ? "school" : "general");
        server.ClearRequests();
        ChatRoomDetail* room = Room("3");
        ASSERT_NE(room, nullptr);
        room->isSchoolLive = c.school;
        Answer(2, 8, c.comment);
        Answer(2);
        mgr->Leave().Quit();
        // Cleared at once, before the platform answers.
        EXPECT_FALSE(room->needRating);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo(kRatingSavePath).empty(); }));
        const std::vector<vktest::RecordedRequest> saved = server.RequestsTo(kRatingSavePath);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].Query("roomId"), "R1");
        EXPECT_EQ(saved[0].Query("rating"), "8");
        const std::string content = saved[0].Query("content");
        if (*c.masked) {
            EXPECT_EQ(content.find(c.masked), std::string::npos) << content;
            EXPECT_NE(content.find(c.kept), std::string::npos) << content;
            EXPECT_NE(content.find(" or "), std::string::npos) << content;
        } else {
            EXPECT_EQ(content, "");
        }
        Turns();
        EXPECT_FALSE(room->needRating);
        LeaveParsedRoom();
    }
}

TEST_F(LiveRoomExitsTest, AFailedSaveMakesTheRatingDueAgainSilently) {
    server.Route("POST", kRatingSavePath, sessiontest::Reply("1002", Json::Value(), "refused"));
    ChatRoomDetail* room = Room("3");
    ASSERT_NE(room, nullptr);
    room->AddRef();  // kept past the leave: the save's answer reaches the record through its own reference
    Answer(2, 5);
    Answer(2);
    mgr->Leave().Quit();
    LeaveParsedRoom();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return room->needRating; }));
    EXPECT_EQ(server.RequestsTo(kRatingSavePath).size(), 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"rate", "是否退出？"}));
    room->Release();
}

TEST_F(LiveRoomExitsTest, ASecondRatingDialogIsRefusedWhileOneIsOpen) {
    ASSERT_NE(Room("3"), nullptr);
    script->Then([this] {
        seen.push_back("rate");
        // A second quit while the dialog runs: no second dialog, only its own box (cancelled).
        Answer(2);
        mgr->Leave().Quit();
        RateDialog* dlg = OpenRateDialog();
        ASSERT_NE(dlg, nullptr);
        toolkit::test::Click(toolkit::test::Find(dlg, "btn_cancel"));
    });
    Answer(2);
    mgr->Leave().Quit();
    EXPECT_EQ(log.Count(kRateOpenLine), 1u);
    EXPECT_EQ(log.Count(kRateRefusedLine), 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"rate", "是否退出？", "是否退出？"}));
}

TEST_F(LiveRoomExitsTest, AQuitWhileBusyDoesNothing) {
    ASSERT_NE(Room("3"), nullptr);
    Peer::Busy(mgr) = true;
    mgr->Leave().Quit();
    Turns();
    EXPECT_TRUE(log.Contains("quit app do:1"));
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    EXPECT_TRUE(MainWndShown());
    Peer::Busy(mgr) = false;
}

TEST_F(LiveRoomExitsTest, AQuitFromTheLiveListSkipsTheLeaveAndEndsInOrder) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    sdk->ClearCalls();
    Answer(1);
    mgr->Leave().Quit();
    ASSERT_TRUE(QuitReached());
    EXPECT_EQ(seen, std::vector<std::string>{"是否退出？"});
    EXPECT_FALSE(log.Contains(kInRoomLine));
    EXPECT_LT(LineOf(kReadyLine), LineOf(kInnerLine));
    EXPECT_LT(LineOf(kInnerLine), LineOf(kQuitLine));
    EXPECT_FALSE(MainWndShown());
    sdk->WaitIdle();
    std::vector<std::string> calls;
    for (const std::string& call : sdk->Calls()) {
        const std::string name = call.substr(0, call.find('('));
        if (name == "leaveRoom" || name == "unInitSdk") calls.push_back(name);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"leaveRoom", "unInitSdk"}));
    EXPECT_FALSE(Peer::Busy(mgr));
}

TEST_F(LiveRoomExitsTest, AQuitInARoomLeavesItFirst) {
    ASSERT_NE(Room("3", "a1", 0), nullptr);
    Answer(1);
    mgr->Leave().Quit();
    ASSERT_TRUE(QuitReached());
    EXPECT_LT(LineOf(kReadyLine), LineOf(kInRoomLine));
    EXPECT_LT(LineOf(kInRoomLine), LineOf("Pause LiveRoom Inner 0"));
    EXPECT_LT(LineOf("Pause LiveRoom Inner 0"), LineOf(kInnerLine));
    EXPECT_LT(LineOf(kInnerLine), LineOf(kQuitLine));
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_FALSE(MainWndShown());
}

TEST_F(LiveRoomExitsTest, AConfirmedQuitEndsEvenWhenTheMediaServiceNeverAnswers) {
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    Get<IConfig>()->GlobalStore()->SetInt(RoomLeave::kLeaveStepWaitKey, 2000);
    sdk->ScriptAnswer("leaveRoom", ScriptedSdk::Answer{0, "", true});
    Answer(1);
    mgr->Leave().Quit();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains(kInnerLine); }));
    Turns();
    EXPECT_FALSE(log.Contains(kQuitLine));
    clock->Advance(2000);
    ASSERT_TRUE(QuitReached());
    EXPECT_TRUE(log.Contains("leave step ExitRoom: no answer within 2000 ms"));
    sdk->ReleaseHeld("leaveRoom", 0, "");
    Turns();
    EXPECT_EQ(log.Count(kQuitLine), 1u);
}

// ---- Forced exits ----

TEST_F(LiveRoomExitsTest, SignedInElsewhereWaitsWhileBusyInThreeSecondStepsThenLeavesAndDisconnects) {
    ASSERT_NE(Room("3", "a1", 0, false), nullptr);
    IUserSession* session = Get<IUserSession>();
    int kickOuts = 0;
    bool markDuringEvent = false;
    session->KickOutEvent += [&] {
        ++kickOuts;
        markDuringEvent = session->IsForceOffline();
    };
    Peer::Busy(mgr) = true;
    session->OnForceOffline();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("TryKickOut do:1") == 1; }));
    clock->Advance(2999);
    Turns();
    EXPECT_EQ(log.Count("TryKickOut do:1"), 1u);
    clock->Advance(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("TryKickOut do:1") == 2; }));
    Peer::Busy(mgr) = false;
    clock->Advance(3000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return kickOuts == 1; }));
    EXPECT_TRUE(log.Contains("TryKickOut Pause LiveRoom Inner do:0"));
    EXPECT_EQ(log.Count("Pause LiveRoom Inner 0"), 1u);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_TRUE(markDuringEvent);
    EXPECT_FALSE(session->IsForceOffline());
    EXPECT_FALSE(Peer::Busy(mgr));
    // No retry is left behind.
    clock->Advance(10000);
    Turns();
    EXPECT_EQ(log.Count("TryKickOut do:"), 3u);
}

TEST_F(LiveRoomExitsTest, ABusyControllerIsLeftAnywayAtTheKickOutLimitAndAClearedMarkStopsTheRetries) {
    Get<IConfig>()->GlobalStore()->SetInt(RoomLeave::kKickOutWaitKey, 6000);
    IUserSession* session = Get<IUserSession>();
    ASSERT_NE(Room("3", "a1", 0, false), nullptr);
    Peer::Busy(mgr) = true;
    session->OnForceOffline();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("TryKickOut do:1") == 1; }));
    clock->Advance(3000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("TryKickOut do:1") == 2; }));
    clock->Advance(3000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetCurRoom() == nullptr; }));
    EXPECT_TRUE(log.Contains("TryKickOut: busy for 6000 ms, leaving anyway"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !session->IsForceOffline(); }));

    // A mark cleared while waiting ends the retries without a leave.
    ASSERT_NE(Room("3", "a1", 0, false), nullptr);
    Peer::Busy(mgr) = true;
    session->OnForceOffline();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("TryKickOut do:1") == 4; }));
    session->ClearForceOffline();
    clock->Advance(3000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Contains("the forced offline was cleared meanwhile"); }));
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    Peer::Busy(mgr) = false;
}

TEST_F(LiveRoomExitsTest, ALostMediaConnectionLeavesOnceThenTellsTheUser) {
    ASSERT_NE(Room("3", "a1", 0, false), nullptr);
    Answer(2);
    IAVService* av = Get<IAVService>();
    av->OnRoomDisconnectEvent(1, "lost");
    // A second disconnect while the first leave runs is ignored.
    av->OnRoomDisconnectEvent(1, "lost again");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"网络异常，直播中断"});
    EXPECT_EQ(log.Count("OnAvDisconnect Pause LiveRoom Inner"), 2u);  // the start and its "end" line
    EXPECT_EQ(log.Count("end OnAvDisconnect Pause LiveRoom Inner"), 1u);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    // Outside a room nothing happens.
    av->OnRoomDisconnectEvent(1, "lost");
    Turns();
    EXPECT_EQ(log.Count("end OnAvDisconnect Pause LiveRoom Inner"), 1u);
}

TEST_F(LiveRoomExitsTest, OnlyTheChosenCamerasLossLeavesAndTheMicrophonesLossKeepsTheLive) {
    ConfigStore* settings = Get<IConfig>()->GlobalStore();
    settings->SetString("av.device.curCamera", "cam0");
    settings->SetString("av.device.curMic", "mic0");
    IAVService* av = Get<IAVService>();
    ASSERT_NE(Room("3", "a1", 0, false), nullptr);
    AVDeviceInfo cam1;
    cam1.id = "cam1";
    AVDeviceInfo cam0;
    cam0.id = "cam0";
    AVDeviceInfo mic0;
    mic0.id = "mic0";
    // Another camera removed, the chosen one added: nothing.
    av->OnCameraChange(cam1, AV_DEVICE_OPEN, AV_DEVICE_NOT_EXIST);
    av->OnCameraChange(cam0, AV_DEVICE_NOT_EXIST, AV_DEVICE_OPEN);
    Turns();
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    // The chosen microphone removed: told, the room stays.
    Answer(2);
    av->OnMicChange(mic0, AV_DEVICE_OPEN, AV_DEVICE_NOT_EXIST);
    EXPECT_EQ(seen, std::vector<std::string>{"麦克风断开！"});
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    // The chosen camera removed: the room is left, then the user is told.
    Answer(2);
    av->OnCameraChange(cam0, AV_DEVICE_OPEN, AV_DEVICE_NOT_EXIST);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), "摄像头断开,退出直播间！");
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    EXPECT_FALSE(Peer::Busy(mgr));
}

TEST_F(LiveRoomExitsTest, APlayCheckGivingUpLeavesWithTheTextOfItsReason) {
    const struct {
        int why;
        const char* text;
    } cases[] = {{0, "网络异常，直播中断"}, {1, "您已经下麦，直播中断"}, {7, "直播中断"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        seen.clear();
        ASSERT_NE(Room("1", "u1", 0, false), nullptr);
        Answer(2);
        chat->OnSelfAnchorPlayCheck(static_cast<PlayCheckReason>(c.why));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !seen.empty(); }));
        EXPECT_EQ(seen, std::vector<std::string>{c.text});
        EXPECT_EQ(chat->GetCurRoom(), nullptr);
    }
}

TEST_F(LiveRoomExitsTest, TheAdministratorsEndTellsAtOnceAndOffersTheRatingToViewersOnly) {
    // Another room's end changes nothing.
    ASSERT_NE(Room("3", "a1", 0, true), nullptr);
    chat->OnGroupReport("R2");
    Turns();
    EXPECT_NE(chat->GetCurRoom(), nullptr);
    EXPECT_TRUE(seen.empty());
    // A viewer owing the rating gets the box, then the dialog (no time rule here).
    Answer(2);
    Answer(0);
    chat->OnGroupReport("R1");
    EXPECT_EQ(seen, (std::vector<std::string>{"管理员已结束直播", "rate"}));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetCurRoom() == nullptr; }));
    // An assistant never gets the dialog (the presenter's case shares the rule tested on quit).
    for (const auto& [identity, live] : {std::pair<std::string, std::string>{"4", "a1"}}) {
        SCOPED_TRACE(identity);
        seen.clear();
        ASSERT_NE(Room(identity, live, 0, true), nullptr);
        Answer(2);
        chat->OnGroupReport("R1");
        EXPECT_EQ(seen, std::vector<std::string>{"管理员已结束直播"});
        ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetCurRoom() == nullptr; }));
    }
}

TEST_F(LiveRoomExitsTest, TheAdministratorsEndHandsInOpenExamsBeforeItTellsTheUser) {
    ASSERT_NE(Room("3", "a1", 0, false), nullptr);
    IWndManager* wnds = Get<IWndManager>();
    ASSERT_NE(IWndManager::GetOrCreate<ExamMainWnd>(wnds, MainOf(mgr)->GetHwnd(), "E1"), nullptr);
    const auto examOpen = [wnds] {
        WndGroup* exams = wnds->FindGroup(IWndManager::KeyOf<ExamMainWnd>());
        return exams != nullptr && exams->Find("E1") != nullptr;
    };
    ASSERT_TRUE(examOpen());
    // The leave of this end closes no window of the room before its box shows: the exam page was asked to hand in
    // (one not being taken closes).
    bool openAtBox = true;
    script->Then([&] { openAtBox = examOpen(); });
    Answer(2);
    chat->OnGroupReport("R1");
    EXPECT_EQ(seen, std::vector<std::string>{"管理员已结束直播"});
    EXPECT_FALSE(openAtBox);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return chat->GetCurRoom() == nullptr; }));
}

}  // namespace
