// The service's screen, region, window, document and whiteboard shares: the refusals, the states and event bits of
// the opens, the close codes that count as closed, a window, document or board open answered 8209, a close during an
// open, the document kind that captures nothing and the numbered log lines of the document and board opens.
#include <future>
#include <regex>

#include "src/LogCapture.h"
#include "src/Service/AV/AVShareFixture.h"

namespace avtest {
namespace {

// 0x1A2B is 6699 in decimal. The manager's ids show it as "hwnd:6699", while the log line of the
// document open prints it as 0x1a2b.
constexpr AVWindow kWindow = 0x1A2B;

using OutsideTest = CameraTest;

TEST_F(OutsideTest, EveryShareOperationOutsideARoomIsRefusedAtOnce) {
    AVRect region{1, 2, 3, 4};
    // One row per operation, each wrapped to take the same plain callback. The share operations
    // and the accompany ones refuse with different texts, so each row carries its own.
    struct Case {
        const char* name;
        std::function<void(ResultCallback)> call;
        int code;
        const char* text;
    } cases[] = {
        {"window", [&](ResultCallback r) { av->OpenScreenshare(kWindow, r); }, -1, "room operator is blocking"},
        {"region", [&](ResultCallback r) { av->OpenScreenshare(&region, r); }, -1, "room operator is blocking"},
        {"screen", [&](ResultCallback r) { av->OpenScreenshare(static_cast<const AVRect*>(nullptr), r); }, -1,
         "room operator is blocking"},
        {"close", [&](ResultCallback r) { av->CloseScreenshare(r); }, -1, "room operator is blocking"},
        {"media",
         [&](ResultCallback r) {
             // The media share answers with a third value, which must be 0 on a refusal; the
             // wrapper checks it and passes on the other two.
             av->OpenMediaShare("/", true, [r](int code, std::string text, int64_t value) {
                 EXPECT_EQ(value, 0);
                 r(code, std::move(text));
             });
         },
         -1, "room operator is blocking"},
        {"accompany", [&](ResultCallback r) { av->OpenAppAccompany("/", "", r); }, -1, "room is not entered"},
        {"close accompany", [&](ResultCallback r) { av->CloseAccompany(r); }, -1, "room is not entered"},
    };
    for (const Case& c : cases) {
        Result r;
        c.call(Into(r));
        // Read before anything is pumped, so an answer sent through a queue would still be missing
        // here.
        EXPECT_EQ(r.calls, 1) << c.name << ": answered before the call returned";
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
    }
    Settle();
    // After Settle, so an operation that was refused and yet posted to the manager would have
    // shown up.
    EXPECT_TRUE(mgr.Ops().empty());
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);
    EXPECT_EQ(av->GetShareState(false), 0);
}

TEST_F(ShareTest, ANullRegionSharesTheScreenARegionPassesItsValuesCopiedOnTheCallersThread) {
    Result screen;
    // The cast picks the rectangle overload; a null rectangle stands for the whole screen.
    av->OpenScreenshare(static_cast<const AVRect*>(nullptr), Plain(screen));
    ASSERT_TRUE(Wait(screen));
    EXPECT_EQ(screen.code, 0);
    EXPECT_EQ(screen.text, "done");
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_FULL_SCREEN_OK);
    Result close;
    av->CloseScreenshare(Plain(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);

    // The AV thread is held while the call returns and the caller's rectangle changes.
    std::promise<void> gate;
    // A shared_future can be copied into the posted task, which a plain future cannot.
    std::shared_future<void> opened = gate.get_future().share();
    // Keeps the AV thread busy until the gate opens. Without it the thread might read the
    // rectangle before the test changes it, and the test would pass even if only the pointer had
    // been kept.
    Get<ITrd>()->Post(
        ITrd::kAvThread, [opened](void*) { opened.wait(); }, nullptr);
    Result region;
    {
        AVRect rect{10, 20, 330, 240};
        av->OpenScreenshare(&rect, Plain(region));
        // The rectangle is zeroed and then goes out of scope before the AV thread gets to the
        // open, so the values seen by the manager can only come from a copy made during the call.
        rect = AVRect{};
    }
    // Has to come before the wait: the open is queued behind the blocked task and could not be
    // answered otherwise.
    gate.set_value();
    ASSERT_TRUE(Wait(region));
    EXPECT_EQ(region.code, 0);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_REGION_SCREEN_OK);
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenScreenshare", "CloseScreenshare", "OpenScreenshare"}));
    EXPECT_EQ(mgr.Ids(), (std::vector<std::string>{"null", "", "10,20,330,240"}));
    // An open answers first and then fires its event, while a close fires its event first and then
    // answers. The bits are 8 for the full screen and 32 for a region.
    EXPECT_EQ(order, (std::vector<std::string>{"done:0", "opened:8", "closed:8", "done:0", "done:0", "opened:32"}));
}

TEST_F(ShareTest, RefusalsByShareState) {
    AVRect rect{1, 2, 3, 4};
    // An open share: no second rectangle; a window goes on over a full screen (kept) and becomes the share.
    RegionShared();
    Result again;
    av->OpenScreenshare(&rect, Into(again));
    // The refusal comes within the call, so no wait is needed.
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(again.code, -1);
    EXPECT_EQ(again.text, "screenshare opened");

    // An operation in flight: a rectangle is refused as opened, a window as blocking.
    mgr.hold = true;
    Result close;
    av->CloseScreenshare(Into(close));
    // The region's open was the first request and this close is the second. The state is read only
    // after the manager has been asked.
    ASSERT_TRUE(Asked(2));
    ASSERT_EQ(av->GetShareState(true), AV_SHARE_BLOCKING);
    Result region, screen, window;
    av->OpenScreenshare(&rect, Into(region));
    av->OpenScreenshare(static_cast<const AVRect*>(nullptr), Into(screen));
    av->OpenScreenshare(kWindow, Into(window));
    EXPECT_EQ(region.code, -1);
    EXPECT_EQ(region.text, "screenshare opened");
    EXPECT_EQ(screen.code, -1);
    EXPECT_EQ(screen.text, "screenshare opened");
    // A window has its own code, -9999, which tells a share that is busy from one that is already
    // open; a rectangle gets -1 in both cases.
    EXPECT_EQ(window.code, -9999);
    EXPECT_EQ(window.text, "screenshare is blocking");
    ASSERT_TRUE(mgr.Release(/*stopHolding=*/true));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 0);
    Settle();
    // Only the region's open and the close got through to the manager; none of the three refused
    // opens did.
    EXPECT_EQ(mgr.Ops().size(), 2u);
}

TEST_F(ShareTest, AWindowOverAFullScreenShareBecomesTheShare) {
    Result screen, window;
    av->OpenScreenshare(static_cast<const AVRect*>(nullptr), Plain(screen));
    ASSERT_TRUE(Wait(screen));
    av->OpenScreenshare(kWindow, Plain(window));
    ASSERT_TRUE(Wait(window));
    EXPECT_EQ(window.code, 0);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_WINDOW_SCREEN_OK);
    EXPECT_EQ(mgr.Ids().back(), "hwnd:6699");
    // There is no "closed:8" between the two opens: the window takes the place of the full screen
    // without a close event for it.
    EXPECT_EQ(order, (std::vector<std::string>{"done:0", "opened:8", "done:0", "opened:16"}));
}

TEST_F(ShareTest, CloseWithNothingSharedAnswersAtOnceWithoutAnEvent) {
    Result close;
    av->CloseScreenshare(Plain(close));
    // Checked straight after the call. Having nothing to close counts as success, with a text of
    // its own, and the manager is not asked.
    EXPECT_EQ(close.calls, 1);
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(close.text, "screenshare has exit");
    Settle();
    EXPECT_TRUE(mgr.Ops().empty());
    EXPECT_EQ(order, (std::vector<std::string>{"done:0"}));
}

TEST_F(ShareTest, CloseCodesThatMeanClosedEndTheShareOthersRestoreIt) {
    const struct {
        int code;
        bool closed;
    } cases[] = {{0, true}, {9101, true}, {9077, true}, {9078, true}, {9106, true}, {9102, false}, {-1, false}};
    for (const auto& c : cases) {
        // The code of the previous case is still set and would make RegionShared fail, so it is
        // put back to 0 first.
        mgr.code = 0;
        // A close that failed leaves the region shared, and the next case goes on with that share;
        // only a case that ended it needs a new one.
        if (av->GetShareState(true) == AV_SHARE_EXIT_OK) RegionShared();
        order.clear();
        mgr.code = c.code;
        mgr.text = "closing " + std::to_string(c.code);
        Result close;
        av->CloseScreenshare(Plain(close));
        ASSERT_TRUE(Wait(close)) << c.code;
        EXPECT_EQ(close.calls, 1);
        // The caller gets the manager's code and text unchanged, even for a code such as 9101 that
        // the service itself counts as closed.
        EXPECT_EQ(close.code, c.code);
        EXPECT_EQ(close.text, mgr.text);
        const std::string done = "done:" + std::to_string(c.code);
        if (c.closed) {
            EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK) << c.code;
            EXPECT_EQ(order, (std::vector<std::string>{"closed:32", done})) << c.code;
        } else {
            EXPECT_EQ(av->GetShareState(true), AV_SHARE_REGION_SCREEN_OK) << c.code;
            // The restored share fires nothing: a listener hears of the failed close only through
            // the caller's answer.
            EXPECT_EQ(order, (std::vector<std::string>{done})) << c.code;
        }
    }
}

TEST_F(ShareTest, AnOpenAnsweredStreamBrokenKeepsWindowDocumentAndBoardSharesOtherFailuresRestore) {
    // Each row names the state and the event bit its open must lead to: 16 for a window, 64 for a
    // document and 128 for a board.
    const struct {
        const char* name;
        std::function<void(ResultCallback)> open;
        int state;
        int bit;
    } cases[] = {
        {"window", [&](ResultCallback r) { av->OpenScreenshare(kWindow, r); }, AV_SHARE_WINDOW_SCREEN_OK, 16},
        {"doc", [&](ResultCallback r) { av->OpenShareDoc(kWindow, 0, r); }, AV_SHARE_DOC_OK, 64},
        {"board", [&](ResultCallback r) { av->OpenShareBoard(kWindow, r); }, AV_SHARE_BOARD_OK, 128},
    };
    for (const auto& c : cases) {
        order.clear();
        // The code that an open may answer and still leave its share standing. The caller gets
        // 8209, not 0, and must not take it to mean that nothing is shared.
        mgr.code = 8209;
        mgr.text = "stream broken";
        Result open;
        c.open(Plain(open));
        ASSERT_TRUE(Wait(open)) << c.name;
        EXPECT_EQ(open.code, 8209) << c.name;
        EXPECT_EQ(open.text, "stream broken") << c.name;
        EXPECT_EQ(av->GetShareState(true), c.state) << c.name;
        // The next close reaches the capture and ends the share.
        mgr.code = 0;
        Result close;
        av->CloseScreenshare(Plain(close));
        ASSERT_TRUE(Wait(close)) << c.name;
        EXPECT_EQ(mgr.Ops().back(), "CloseScreenshare") << c.name;
        EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK) << c.name;
        const std::string bit = std::to_string(c.bit);
        EXPECT_EQ(order, (std::vector<std::string>{"done:8209", "opened:" + bit, "closed:" + bit, "done:0"})) << c.name;

        // Another failure leaves nothing shared and fires nothing.
        order.clear();
        // The same open with a code other than 0 and 8209: the state goes back to what it was
        // before, here nothing shared, and no opened event follows the answer.
        mgr.code = 10001;
        Result failed;
        c.open(Plain(failed));
        ASSERT_TRUE(Wait(failed)) << c.name;
        EXPECT_EQ(failed.code, 10001);
        EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK) << c.name;
        EXPECT_EQ(order, (std::vector<std::string>{"done:10001"})) << c.name;
    }
}

TEST_F(ShareTest, ACloseDuringAnOpenAnswersOnceAfterTheOpen) {
    mgr.hold = true;
    Result open, close;
    av->OpenScreenshare(kWindow, Plain(open));
    // Makes sure the open has reached the manager, so that the close really meets an operation in
    // flight.
    ASSERT_TRUE(Asked(1));
    av->CloseScreenshare(Plain(close));
    // Time passes in small steps while the open is held: the close must neither give up, nor
    // answer, nor reach the manager.
    for (int i = 0; i < 4; ++i) Advance(50);
    EXPECT_EQ(close.calls, 0);
    EXPECT_EQ(mgr.Ops().size(), 1u);
    ASSERT_TRUE(mgr.Release(/*stopHolding=*/true));
    ASSERT_TRUE(Wait(open));
    // The waiting close goes on only as time moves, so the clock is stepped once more after the
    // open has been answered.
    Advance(50);
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 0);
    // Leaves room for a second answer or a second close, which the checks below would catch.
    Advance(200);
    EXPECT_EQ(close.calls, 1);
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenScreenshare", "CloseScreenshare"}));
    EXPECT_EQ(order, (std::vector<std::string>{"done:0", "opened:16", "closed:16", "done:0"}));
}

// ----- document and whiteboard

TEST_F(ShareTest, APictureDocumentCapturesNothingAndItsCloseSkipsTheManager) {
    Result open;
    // Kind 1 is the document that captures nothing: the state and the event bit 64 are those of
    // any shared document, but the manager is not asked, and so the texts are empty.
    av->OpenShareDoc(kWindow, 1, Plain(open));
    ASSERT_TRUE(Wait(open));
    EXPECT_EQ(open.code, 0);
    EXPECT_EQ(open.text, "");
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_DOC_OK);
    Result close;
    av->CloseScreenshare(Plain(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(close.text, "");
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);
    Settle();
    EXPECT_TRUE(mgr.Ops().empty());
    EXPECT_EQ(order, (std::vector<std::string>{"done:0", "opened:64", "closed:64", "done:0"}));

    // A pushed document reaches the manager with its window; its close does too.
    Result pushed;
    // Kind 0 does go to the manager. The service has to remember which kind is open, since the
    // close must take the same way as the open did.
    av->OpenShareDoc(kWindow, 0, Plain(pushed));
    ASSERT_TRUE(Wait(pushed));
    Result closePushed;
    av->CloseScreenshare(Plain(closePushed));
    ASSERT_TRUE(Wait(closePushed));
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenShareDoc", "CloseScreenshare"}));
    EXPECT_EQ(mgr.Ids().front(), "hwnd:6699");
}

TEST_F(ShareTest, DocumentAndBoardAreRefusedOverAnyShareOrOneInFlight) {
    Result doc;
    // A document of kind 1 is enough to refuse the board, although the manager knows nothing of
    // it.
    av->OpenShareDoc(kWindow, 1, Into(doc));
    ASSERT_TRUE(Wait(doc));
    Result board;
    av->OpenShareBoard(kWindow, Into(board));
    EXPECT_EQ(board.calls, 1);
    EXPECT_EQ(board.code, -1);
    EXPECT_EQ(board.text, "share board opened");
    Result close;
    av->CloseScreenshare(Into(close));
    ASSERT_TRUE(Wait(close));

    mgr.hold = true;
    Result first, second, boardDuring;
    av->OpenShareDoc(kWindow, 0, Into(first));
    // Called with no wait after the first open: the share is marked as busy within that call,
    // before the manager has answered or even been asked.
    av->OpenShareDoc(kWindow, 0, Into(second));
    av->OpenShareBoard(kWindow, Into(boardDuring));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, -1);
    EXPECT_EQ(second.text, "share doc opened");
    EXPECT_EQ(boardDuring.text, "share board opened");
    ASSERT_TRUE(Asked(1));
    ASSERT_TRUE(mgr.Release(/*stopHolding=*/true));
    ASSERT_TRUE(Wait(first));
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_DOC_OK);
    Settle();
    // Only the held document got through. The one of kind 1 and its close never reach the manager,
    // and the refused calls are turned away before it.
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenShareDoc"}));
}

TEST_F(ShareTest, EnterAndLeaveLinesOfOneCallCarryOneNumberRisingAcrossDocBoardAndHiddenCamera) {
    LogCapture log;
    Result doc;
    av->OpenShareDoc(kWindow, 1, Into(doc));
    ASSERT_TRUE(Wait(doc));
    CameraResult camera;
    av->OpenCameraWithHide("cam-1", false, IntoCamera(camera));
    ASSERT_TRUE(Wait(camera));
    Result board;
    // A refused call writes its two lines and uses up a number as well.
    av->OpenShareBoard(kWindow, Into(board));  // refused: the document is shared
    ASSERT_EQ(board.calls, 1);

    // Group 1 is the operation, group 2 the number and group 3 tells Enter from Leave.
    const std::regex line(
        "(ExecuteOpenShareDoc|ExecuteOpenShareBoard|ExecuteOpenCameraWithHide)->(\\d+)->(Enter|Leave)");
    std::vector<std::pair<std::string, int>> seen;
    for (const std::string& l : log.Lines()) {
        std::smatch m;
        if (std::regex_search(l, m, line)) seen.emplace_back(m[1].str() + ":" + m[3].str(), std::stoi(m[2].str()));
    }
    // An ASSERT, because the fixed indexes below need all six entries: three calls with two lines
    // each.
    ASSERT_EQ(seen.size(), 6u) << log.All();
    EXPECT_EQ(seen[0].first, "ExecuteOpenShareDoc:Enter");
    EXPECT_EQ(seen[1].first, "ExecuteOpenShareDoc:Leave");
    EXPECT_EQ(seen[4].first, "ExecuteOpenShareBoard:Enter");
    EXPECT_EQ(seen[5].first, "ExecuteOpenShareBoard:Leave");
    // Walks the lines in pairs: Enter and Leave of one call carry the same number, and each call's
    // number is one above that of the call before. Only differences are compared, so the test does
    // not depend on where the counter starts.
    for (size_t i = 0; i < seen.size(); i += 2) {
        EXPECT_EQ(seen[i].second, seen[i + 1].second) << seen[i].first;
        if (i > 0) {
            EXPECT_EQ(seen[i].second, seen[i - 2].second + 1) << seen[i].first;
        }
    }
    // The whole handle, in lower-case hexadecimal as these two lines have always printed it.
    EXPECT_TRUE(log.Contains("->Enter. hwnd = 0x1a2b, m_rmState = ")) << log.All();
}

}  // namespace
}  // namespace avtest
