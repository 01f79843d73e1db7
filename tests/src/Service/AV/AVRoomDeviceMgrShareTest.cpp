// The room device manager's shares: screen and region, window and document openings with the push start they chain
// into, the closes, and the media file's opening, playback controls and closes (9151 keeps the file open).
#include "src/Service/AV/AVRoomDeviceMgrFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::ScriptedSdk;

constexpr int kKindScreen = NS_VelkanliveSdk::AV_DEVICE_SCREEN;
constexpr int kKindWindow = NS_VelkanliveSdk::AV_DEVICE_WINDOW;
// Push starts that fail with this code leave a window or document share open; the other failure
// code tried here, 9000, makes the manager close it.
constexpr int kBroken = NS_VelkanliveSdk::SdkCode::kStreamDisconnected;
// Picked so that the decimal form is easy to spot in the expected calls: 0x1A2B is 6699.
constexpr AVWindow kDocWindow = 0x1A2B;
// A handle that needs the whole pointer: its high bit is set.
constexpr AVWindow kWideWindow = static_cast<AVWindow>(0x8000000000001234ULL);
// kWideWindow as an unsigned decimal: 2^63 plus 0x1234 (4660). Cut to 32 bits the handle would
// read 4660, and taken as signed it would print with a minus, so either slip changes the expected
// call text.
constexpr char kWide[] = "9223372036854780468";

// The media opening answers with a duration as well, so Result does not fit. The starting code
// -1000 and duration -1 are values no test expects, which keeps an unanswered open from passing as
// an answer.
struct MediaResult {
    int calls = 0;
    int code = -1000;
    std::string text;
    int64_t duration = -1;
};

class RoomShareTest : public RoomMgrTest {
protected:
    // The base fixture goes first because ListShares writes into its scripted SDK.
    void SetUp() override {
        RoomMgrTest::SetUp();
        ListShares();
    }
    // Two entries of each kind make the choice between them visible: a screen share has to take
    // the first, a window share has to go by handle. Tests that call ResetSdk call this again, so
    // that each row starts from the same lists.
    void ListShares() {
        sdk->SetDevices(kKindScreen, {ScriptedSdk::ShareRecord(kKindScreen, "screen-1", "Screen 1", 0),
                                      ScriptedSdk::ShareRecord(kKindScreen, "screen-2", "Screen 2", 0)});
        sdk->SetDevices(kKindWindow, {ScriptedSdk::ShareRecord(kKindWindow, "win-7", "Editor", 0x70),
                                      ScriptedSdk::ShareRecord(kKindWindow, "win-wide", "Slides", kWideWindow)});
    }
    // A null region asks for the whole screen. The typed parameter matters: OpenScreenshare is
    // overloaded on a region pointer and a window handle, and it picks the region form even for
    // null.
    Result OpenScreen(const AVRect* region) {
        return Call([&](ResultCallback done) { mgr->OpenScreenshare(region, std::move(done)); });
    }
    Result OpenWindow(AVWindow window) {
        return Call([&](ResultCallback done) { mgr->OpenScreenshare(window, std::move(done)); });
    }
    Result OpenDoc(AVWindow window) {
        return Call([&](ResultCallback done) { mgr->OpenShareDoc(window, std::move(done)); });
    }
    Result Close() {
        return Call([&](ResultCallback done) { mgr->CloseScreenshare(std::move(done)); });
    }
    // The callback writes into a local of this function, so it has to run before OnAv returns. The
    // calls check below holds the manager to that: a late answer would leave calls at 0.
    MediaResult OpenMedia(const std::string& path) {
        MediaResult r;
        OnAv([&] {
            mgr->OpenMediaShare(path, false, [&r](int code, std::string text, int64_t duration) {
                ++r.calls;
                r.code = code;
                r.text = std::move(text);
                r.duration = duration;
            });
        });
        EXPECT_EQ(r.calls, 1) << "the media file opens at once";
        return r;
    }
    Result CloseMedia() {
        return Call([&](ResultCallback done) { mgr->CloseMediaShare(std::move(done)); });
    }
    // This reader and the three after it fetch the manager's record on the AV thread, where the
    // manager changes it, instead of reading it from the test's thread.
    std::string ScreenId() {
        return OnAvRead<std::string>([&] { return mgr->ScreenId(); });
    }
    std::string WindowId() {
        return OnAvRead<std::string>([&] { return mgr->WindowId(); });
    }
    std::string MediaFile() {
        return OnAvRead<std::string>([&] { return mgr->MediaFile(); });
    }
    AVWindow ShareWindow() {
        return OnAvRead<AVWindow>([&] { return mgr->ShareWindow(); });
    }
    // Waits until the service's second push state reads stopped (its answers settle on the UI thread).
    bool SharePushStops() {
        // The state is polled because the stop reaches the service after the close has already
        // answered; a single read straight after the close could still see the push running.
        return trdtest::PumpUntil([&] { return av->GetSharePushState() == AVCAMERA_PUSH_STOP; });
    }
};

TEST_F(RoomShareTest, AScreenShareOpensTheFirstScreenAndAnswersThePushStart) {
    struct Row {
        const char* name;
        // An empty optional becomes the null pointer that stands for the whole screen.
        std::optional<AVRect> region;
        const char* opened;
    };
    // Without a region the SDK gets four zeros; with one, its four numbers arrive unchanged and in
    // the same order, 10,20,650,500.
    for (const Row& row : {Row{"whole screen", std::nullopt, "openScreenShare(screen-1,0,0,0,0,10)"},
                           Row{"region", AVRect{10, 20, 650, 500}, "openScreenShare(screen-1,10,20,650,500,10)"}}) {
        SCOPED_TRACE(row.name);
        // Clears the recorded calls, so that CallsSince(0) and the index [0] below refer to this
        // row's calls and not to those of the row before.
        ResetSdk();
        ListShares();
        Result r = OpenScreen(row.region ? &*row.region : nullptr);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.text, "success") << "the push start's own answer";
        EXPECT_EQ(r.thread, avThread);
        // The order is part of the check: the screen is open before its frame callback is
        // registered, and the push starts last, on the screen's id.
        EXPECT_EQ(
            CallsSince(0, {"openScreenShare", "setScreenCallBack", "startPushStream"}),
            (std::vector<std::string>{row.opened, "setScreenCallBack(screen-1,fn)", "startPushStream(screen-1,8)"}));
        // The SDK hands the second pointer back to the static callback, which needs it to reach
        // the service object.
        const auto callback = sdk->FrameCallback("setScreenCallBack", "screen-1");
        EXPECT_EQ(callback.first, &AVService::LocalScreensharePreviewCallback);
        EXPECT_EQ(callback.second, static_cast<void*>(av));
        EXPECT_EQ(ScreenId(), "screen-1");
        // Shares run on the service's second push, apart from the camera's.
        EXPECT_TRUE(OnAvRead<bool>([&] { return mgr->SecondPushStarted(); }));

        Result closed = Close();
        EXPECT_EQ(closed.code, 0);
        EXPECT_EQ(closed.text, "close screen stream");
        EXPECT_EQ(sdk->CallsOf("closeScreenShare")[0].text, "closeScreenShare(screen-1)");
        // A callback left registered after the close could still be handed frames for a share that
        // is gone, so the close has to reset it to null.
        EXPECT_EQ(sdk->FrameCallback("setScreenCallBack", "screen-1").first, nullptr);
        EXPECT_EQ(ScreenId(), "");
        EXPECT_TRUE(SharePushStops());
    }
}

// The list is checked before anything else happens: a share that cannot be found must not change
// the role, open a device or start a push. An empty list and a handle missing from a filled list
// give different texts.
TEST_F(RoomShareTest, OpeningsThatFindNothingAnswerWithoutARoleChange) {
    sdk->SetDevices(kKindScreen, {});
    Result screen = OpenScreen(nullptr);
    EXPECT_EQ(screen.code, -1);
    EXPECT_EQ(screen.text, "screen list empty");

    // One above the listed 0x70, so the window list is filled but has no match.
    Result missing = OpenWindow(0x71);
    EXPECT_EQ(missing.code, -1);
    EXPECT_EQ(missing.text, "window hwnd error, NOT the hwnd window!");

    sdk->SetDevices(kKindWindow, {});
    Result none = OpenWindow(0x70);
    EXPECT_EQ(none.code, -1);
    EXPECT_EQ(none.text, "open window error, NOT select window!");

    EXPECT_TRUE(sdk->CallsOf("changeRole").empty());
    // The name works as a prefix here, so this covers the screen, window and document openings
    // together.
    EXPECT_TRUE(sdk->CallsOf("open").empty());
    EXPECT_TRUE(sdk->CallsOf("startPushStream").empty());
}

TEST_F(RoomShareTest, AWindowIsFoundByItsWholeHandleAndClosedBeforeEachOpen) {
    // The second round opens the window that is already shared. Both rounds expect the same three
    // calls, so the close before the open is sent even in the first round, when nothing is open
    // yet.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Marks the end of the calls so far; CallsSince(from) then sees this round's calls alone.
        const size_t from = sdk->Calls().size();
        Result r = OpenWindow(kWideWindow);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(CallsSince(from, {"closeWindowShare", "openWindowShare", "setWindowCallBack"}),
                  (std::vector<std::string>{"closeWindowShare(" + std::string(kWide) + ")",
                                            "openWindowShare(" + std::string(kWide) + ",0)",
                                            "setWindowCallBack(win-wide,fn)"}));
    }
    EXPECT_EQ(WindowId(), "win-wide");
    EXPECT_EQ(ShareWindow(), kWideWindow);
    EXPECT_EQ(sdk->FrameCallback("setWindowCallBack", "win-wide").first, &AVService::LocalScreensharePreviewCallback);
    // The open and close calls take the handle, while the callback and the push take the id from
    // the device list.
    EXPECT_EQ(sdk->CallsOf("startPushStream")[0].text, "startPushStream(win-wide,8)");

    Result closed = Close();
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(closed.text, "close window stream.");
    // The two opens each sent a close of their own, so the one that belongs to Close is the last
    // in the record.
    EXPECT_EQ(sdk->CallsOf("closeWindowShare").back().text, "closeWindowShare(" + std::string(kWide) + ")");
    // The bracket in the name keeps closeWindowShare from matching: a listed window must not be
    // closed with the document window's call.
    EXPECT_TRUE(sdk->CallsOf("closeWindow(").empty());
    EXPECT_EQ(ShareWindow(), 0u);
    EXPECT_EQ(WindowId(), "");
}

// Document windows do not come from the device list. The manager makes the id from the handle,
// 0x1A2B giving "6699", and uses it for the callback and the push.
TEST_F(RoomShareTest, ADocumentWindowIsKeyedByItsDecimalHandleAndSendsNoLocalFrames) {
    Result r = OpenDoc(kDocWindow);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.thread, avThread);
    // As with a shared window, a close goes out before the open even though nothing is open. The
    // callback is set to null explicitly.
    EXPECT_EQ(CallsSince(0, {"closeWindow", "openWindow", "setWindowCallBack", "startPushStream"}),
              (std::vector<std::string>{"closeWindow(6699)", "openWindow(6699,1,10)", "setWindowCallBack(6699,null)",
                                        "startPushStream(6699,4)"}));
    EXPECT_EQ(WindowId(), "6699");
    EXPECT_TRUE(OnAvRead<bool>([&] { return mgr->DocBoardShared(); }));
    EXPECT_EQ(sdk->FrameCallback("setWindowCallBack", "6699").first, nullptr);

    const size_t from = sdk->Calls().size();
    EXPECT_EQ(Close().code, 0);
    // Closing resets the callback first and closes the window after it.
    EXPECT_EQ(CallsSince(from, {"closeWindow", "setWindowCallBack"}),
              (std::vector<std::string>{"setWindowCallBack(6699,null)", "closeWindow(6699)"}));
    EXPECT_FALSE(OnAvRead<bool>([&] { return mgr->DocBoardShared(); }));
}

// The push is chained to a successful open, so a failed one must end there: the SDK's code is
// passed on, no screen id or window handle is recorded and no push starts.
TEST_F(RoomShareTest, AFailedOpenAnswersTheSdkCodeAndKeepsNothing) {
    struct Row {
        const char* op;
        std::function<Result()> open;
        const char* text;
    };
    for (const Row& row : {Row{"openScreenShare", [&] { return OpenScreen(nullptr); }, "open screen faild"},
                           Row{"openWindowShare", [&] { return OpenWindow(0x70); }, "open window !"},
                           Row{"openWindow", [&] { return OpenDoc(kDocWindow); }, "open doc window !"}}) {
        SCOPED_TRACE(row.op);
        // Each row fails a different SDK call, so the failures scripted by earlier rows, which are
        // not reset, do not touch later ones.
        sdk->ScriptResult(row.op, 1003);
        Result r = row.open();
        EXPECT_EQ(r.code, 1003);
        EXPECT_EQ(r.text, row.text);
        EXPECT_EQ(ScreenId(), "");
        EXPECT_EQ(ShareWindow(), 0u);
        EXPECT_TRUE(sdk->CallsOf("startPushStream").empty());
    }
}

// After a broken stream the share stays open and can still be closed by the user of the manager.
// After another push failure the manager closes the share itself, so that no window stays shared
// without a push.
TEST_F(RoomShareTest, ABrokenWindowOrDocumentPushKeepsTheShareAnotherFailureClosesIt) {
    struct Row {
        const char* name;
        bool doc;
        int pushCode;
        bool kept;
    };
    for (const Row& row : {Row{"window broken", false, kBroken, true}, Row{"document broken", true, kBroken, true},
                           Row{"window refused", false, 9000, false}, Row{"document refused", true, 9000, false}}) {
        SCOPED_TRACE(row.name);
        ResetSdk();
        ListShares();
        sdk->ScriptAnswer("startPushStream", {row.pushCode, "push refused", false});
        Result r = row.doc ? OpenDoc(kDocWindow) : OpenWindow(0x70);
        EXPECT_EQ(r.code, row.pushCode);
        // The close after a refused push may run after the answer, so the record is awaited and
        // not read once.
        EXPECT_TRUE(WaitOnAv([&] { return (mgr->ShareWindow() != 0) == row.kept; }));
        // The bracket again separates closeWindow from closeWindowShare. A kept share has one
        // close, sent before its open; a refused one has a second from the failed push.
        const size_t closes = sdk->CallsOf(row.doc ? "closeWindow(" : "closeWindowShare").size();
        EXPECT_EQ(closes, row.kept ? 1u : 2u) << "the close before the open, and one close after a refusal";
        // A kept share is closed by hand, which also shows that its record is still good enough to
        // close it and leaves nothing open for the next row.
        if (row.kept) {
            EXPECT_EQ(Close().code, 0);
        }
        EXPECT_EQ(ShareWindow(), 0u);
    }
}

TEST_F(RoomShareTest, AFailedScreenPushClosesTheScreen) {
    sdk->ScriptAnswer("startPushStream", {9000, "push refused", false});
    Result r = OpenScreen(nullptr);
    EXPECT_EQ(r.code, 9000);
    EXPECT_EQ(r.text, "push refused");
    EXPECT_TRUE(WaitOnAv([&] { return mgr->ScreenId().empty(); }));
    // Unlike a window, a screen is not closed before it is opened, so this one close comes from
    // the failed push.
    EXPECT_EQ(sdk->CallsOf("closeScreenShare").size(), 1u);
    EXPECT_TRUE(SharePushStops());
}

// A screen and a window can be recorded at the same time; opening the second does not close the
// first. Each Close then takes one of them, the screen first, so two calls are needed before
// nothing is left.
TEST_F(RoomShareTest, CloseTakesTheScreenBeforeTheWindowAndAnswersWhenNothingIsOpen) {
    ASSERT_EQ(OpenScreen(nullptr).code, 0);
    ASSERT_EQ(OpenWindow(0x70).code, 0);
    Result screen = Close();
    EXPECT_EQ(screen.text, "close screen stream");
    EXPECT_EQ(sdk->CallsOf("closeScreenShare").size(), 1u);
    EXPECT_EQ(sdk->CallsOf("closeWindowShare").size(), 1u) << "only the one before the window's open";
    EXPECT_EQ(WindowId(), "win-7");

    Result window = Close();
    EXPECT_EQ(window.text, "close window stream.");
    // One close came before the window's open and one comes from the second Close.
    EXPECT_EQ(sdk->CallsOf("closeWindowShare").size(), 2u);

    const size_t from = sdk->Calls().size();
    Result nothing = Close();
    EXPECT_EQ(nothing.code, -1);
    EXPECT_EQ(nothing.text, "not open device");
    // With nothing open, the manager answers from its own record and makes no SDK call at all.
    EXPECT_TRUE(CallsSince(from).empty());
}

TEST_F(RoomShareTest, ARoleChangeThatFailsOpensNothing) {
    // An open asks the SDK for a role change only when the room role is not already in force, so
    // the manager is first put back in the guest role. The null callback is allowed; the wait
    // below tells when the change is done.
    OnAv([&] { mgr->ChangeRole(mgr->GuestRole(), nullptr); });
    ASSERT_TRUE(WaitOnAv([&] { return mgr->CurrentRole() == mgr->GuestRole(); }));
    sdk->ScriptRoleChange({.code = 1201});
    Result r = OpenScreen(nullptr);
    EXPECT_EQ(r.code, 1201);
    // The failed change did not put the room role in force, so the second open asks for it again
    // and fails with the same code.
    r = OpenDoc(kDocWindow);
    EXPECT_EQ(r.code, 1201);
    EXPECT_TRUE(sdk->CallsOf("openScreenShare").empty());
    EXPECT_TRUE(sdk->CallsOf("openWindow").empty());
}

// ----- media file

TEST_F(RoomShareTest, AMediaFileOpensWithItsDurationAndFrameCallback) {
    // The space and the semicolon show that the path reaches the SDK as given, with nothing split
    // or escaped.
    const std::string path = "/media/lesson one;2.mp4";
    sdk->ScriptResult("GetMediaFileDuration", 2);
    sdk->ScriptResult("GetMediaFilePosition", 0);
    MediaResult r = OpenMedia(path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "open media file success");
    EXPECT_EQ(r.duration, 2);
    // changeRole is in the filter but not in the expected list: opening a media file does not need
    // the room role, unlike the camera and screen openings.
    EXPECT_EQ(CallsSince(0, {"ShareMediaFile", "setMediaFileVideoFrameCallBack", "changeRole"}),
              (std::vector<std::string>{"ShareMediaFile(" + path + ",false,fn)",
                                        "setMediaFileVideoFrameCallBack(" + path + ",fn)"}));
    EXPECT_EQ(sdk->FrameCallback("setMediaFileVideoFrameCallBack", path).first,
              &AVService::LocalMediasharePreviewCallback);
    EXPECT_EQ(MediaFile(), path);

    // The position goes to the SDK as it is: 30 is passed on although the file's duration is 2.
    EXPECT_TRUE(OnAvRead<bool>([&] { return mgr->SetMediaSharePos(30); }));
    EXPECT_EQ(sdk->CallsOf("SetMediaFilePosition")[0].text, "SetMediaFilePosition(" + path + ",30)");
}

// Any refusal becomes -1, whatever the SDK returned (5 here), and the duration is 0. Since no file
// is recorded, seeking answers false without an SDK call and a close answers 9101.
TEST_F(RoomShareTest, AMediaFileTheSdkRefusesIsNotKept) {
    sdk->ScriptResult("ShareMediaFile", 5);
    MediaResult r = OpenMedia("/media/broken.mp4");
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "open media share failed");
    EXPECT_EQ(r.duration, 0);
    EXPECT_EQ(MediaFile(), "");
    EXPECT_FALSE(OnAvRead<bool>([&] { return mgr->SetMediaSharePos(3); }));
    EXPECT_TRUE(sdk->CallsOf("SetMediaFilePosition").empty());
    Result closed = CloseMedia();
    EXPECT_EQ(closed.code, 9101);
    EXPECT_EQ(closed.text, "meida file not open");
}

// The manager's progress asks the service, which sends to the AV thread it is already on: it runs at once.
TEST_F(RoomShareTest, ProgressThroughTheManagerRunsAtOnceOnTheAvThread) {
    // Two different values, so that a swap of position and duration would show.
    sdk->ScriptResult("GetMediaFilePosition", 4);
    sdk->ScriptResult("GetMediaFileDuration", 12);
    int position = -1;
    int duration = -1;
    EXPECT_TRUE(OnAvRead<bool>([&] { return mgr->GetMediaShareProgress(&position, &duration); }));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(duration, 12);
}

// The pause code is the SDK's bool as a number, so here 1 means paused and 0 means not paused, the
// reverse of the usual "0 is success". The text is the same in both cases and does not tell them
// apart.
TEST_F(RoomShareTest, PauseAnswersOneWhenPausedAndResumeAnswersTheSdk) {
    struct Row {
        int sdkResult;  // 0: the SDK's bool answers true
        int code;
    };
    for (const Row& row : {Row{0, 1}, Row{1, 0}}) {
        sdk->ScriptResult("PauseShareMediaFile", row.sdkResult);
        Result r = Call([&](ResultCallback done) { mgr->PauseMediaShare(std::move(done)); });
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.text, "Pause media file");
        sdk->ScriptResult("ResumeShareMediaFile", row.sdkResult);
        EXPECT_EQ(OnAvRead<bool>([&] { return mgr->ResumeMediaShare(); }), row.sdkResult == 0);
    }
}

// When the SDK answers 9151 the manager must keep the path, since the retry needs it. The push is
// not kept: it counts as stopped even if its stop failed, so the retry goes straight to the file.
TEST_F(RoomShareTest, AFileInUseStaysOpenAndASecondCloseTriesAgain) {
    struct Row {
        const char* name;
        bool pushing;
        int stopCode;
    };
    for (const Row& row : {Row{"no push", false, 0}, Row{"push running", true, 0}, Row{"stop failed", true, 9030}}) {
        SCOPED_TRACE(row.name);
        ResetSdk();
        ListShares();
        const std::string path = "/media/clip.mp4";
        ASSERT_EQ(OpenMedia(path).code, 0);
        if (row.pushing) {
            ASSERT_EQ(Call([&](ResultCallback done) { mgr->StartPushMediaStream(std::move(done)); }).code, 0);
            // Scripted after the push has started, so that it affects the stop inside the close.
            sdk->ScriptAnswer("stopPushStream", {row.stopCode, "stop refused", false});
        }
        sdk->ScriptResult("CloseMediaFile", 9151);
        Result busy = CloseMedia();
        EXPECT_EQ(busy.code, 9151);
        EXPECT_EQ(busy.text, "close media file error ,media file is using...");
        EXPECT_EQ(MediaFile(), path);
        EXPECT_FALSE(OnAvRead<bool>([&] { return mgr->SecondPushStarted(); })) << "the push stops all the same";
        // A running push is stopped before the file is closed; without one, the file close is the
        // first call.
        EXPECT_EQ(CallsSince(0, {"stopPushStream", "CloseMediaFile"}).front(),
                  row.pushing ? "stopPushStream(push-1)" : "CloseMediaFile(" + path + ")");

        sdk->ScriptResult("CloseMediaFile", 0);
        Result closed = CloseMedia();
        EXPECT_EQ(closed.code, 0);
        EXPECT_EQ(closed.text, "close media file info");
        EXPECT_EQ(MediaFile(), "");
        // One attempt for each CloseMedia; the manager does not retry by itself.
        EXPECT_EQ(sdk->CallsOf("CloseMediaFile").size(), 2u);
        EXPECT_EQ(sdk->CallsOf("stopPushStream").size(), row.pushing ? 1u : 0u) << "the second close pushes nothing";
        EXPECT_EQ(sdk->FrameCallback("setMediaFileVideoFrameCallBack", path).first, nullptr);
    }
}

// Two failures meet here and the file's code 7 wins over the stop's 9030. Unlike 9151, this code
// clears the record, so the file counts as closed although the SDK reported an error.
TEST_F(RoomShareTest, CloseWithARunningPushAnswersTheFileCloseEvenWhenTheStopFailed) {
    const std::string path = "/media/clip.mp4";
    ASSERT_EQ(OpenMedia(path).code, 0);
    ASSERT_EQ(Call([&](ResultCallback done) { mgr->StartPushMediaStream(std::move(done)); }).code, 0);
    sdk->ScriptAnswer("stopPushStream", {9030, "stop refused", false});
    sdk->ScriptResult("CloseMediaFile", 7);
    Result r = CloseMedia();
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.text, "close media file info");
    EXPECT_EQ(CallsSince(0, {"stopPushStream", "CloseMediaFile"}),
              (std::vector<std::string>{"stopPushStream(push-1)", "CloseMediaFile(" + path + ")"}));
    EXPECT_EQ(MediaFile(), "");
    // The service's state goes to stopped even though the SDK refused the stop.
    EXPECT_TRUE(SharePushStops());
}

}  // namespace
}  // namespace avtest
