// The mic-link on its own, without the controller and without the main window: made with a double of what it reaches
// of the controller and a double of its window view, over the real chat-room, IM and audio/video services, the
// loopback platform server and the manual clock. The other members' clients speak through the IM messages the
// scripted media library delivers.
#include <gtest/gtest.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/IRoomMicLink.h"
#include "Manager/Room/RoomMicLink.h"
#include "Manager/Room/RoomServices.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Im/IImService.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/PopupTip.h"
#include "UI/View/IMicLinkView.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/Room/RoomHostDouble.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "support/ReplyGate.h"

namespace {

// Platform endpoints the tests script through Route and count through Requests. Both take the same
// constant, so a count of 0 means that exact path was never asked.
constexpr const char* kDownPath = "/learn/app/clientapi/live/raisehand/down.do";
constexpr const char* kUpHandPath = "/learn/app/clientapi/live/raisehand/up.do";
constexpr const char* kInvitePath = "/learn/app/clientapi/live/viewer/invite.do";
constexpr const char* kViewerUpPath = "/learn/app/clientapi/live/viewer/up.do";
constexpr const char* kRandomPath = "/learn/app/clientapi/live/rollcall/random.do";

// What the mic-link showed in the window.
class ViewDouble final : public IMicLinkView {
public:
    win::HWND MicLinkBoxOwner() override { return nullptr; }
    win::HWND MicLinkTipOwner() override { return nullptr; }
    // Each call adds one (enabled, raised) pair, so {true, false} reads as a usable button with
    // the hand down, and an empty list proves the button was never touched.
    void ShowHandState(bool enabled, bool raised) override { handStates.emplace_back(enabled, raised); }
    void ShowHandRedDot(bool, bool) override {}
    void ShowHandTip(const std::string& text, bool warning) override { tips.emplace_back(text, warning); }
    void ShowHandupCount(int) override {}
    // Answering false lets a hand or call flow carry on past this check without a live answer
    // stopping it.
    bool LiveAnswerBlocks(ChatRoomDetail*, const std::string&, win::HWND) override { return false; }

    std::vector<std::pair<bool, bool>> handStates;
    std::vector<std::pair<std::string, bool>> tips;
};

// The controller as the mic-link reaches it: the fixture's services, the chat-room service's current room, the
// signed-in user, and the device operations answered at once with `devicesCode`.
class HostDouble final : public RoomHostDouble {
public:
    const RoomServices& Services() const override { return svc; }
    IRoomView* View() const override { return nullptr; }
    // The host is a plain member of the fixture and exists before SetUp fills in svc, hence the
    // null check on the service. Null also stands for no current room.
    ChatRoomDetail* CurRoom() const override { return svc.chatRoom ? svc.chatRoom->GetCurRoom() : nullptr; }
    std::string LiveAnchorId(const ChatRoomDetail& room) const override { return room.liveAnchor.userId; }
    std::string SelfId() const override {
        return svc.userSession ? svc.userSession->GetUserInfo().userId : std::string();
    }
    // No room counts as not a plain viewer. With a room, both conditions must hold: an answerType
    // of 0 and the viewer identity.
    bool IsPlainViewer() const override {
        const ChatRoomDetail* room = CurRoom();
        return room && room->answerType == 0 && room->identity == Member_Viewer;
    }
    bool IsBusy() const override { return busy; }
    void SetBusy(bool value) override { busy = value; }
    // The task runs on a later turn of the UI thread, not inside this call, so a test has to pump
    // before it can see the effect. The caller's source location is handed on to the post.
    void PostUi(std::function<void()> task, std::source_location from) override {
        svc.trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr, from);
    }
    IRoomMicLink& MicLink() override { return *micLink; }
    IMicLinkView* MicLinkView() const override { return view; }
    // The hand tip expected in the first test begins with this same word.
    const char* RoleName(int) const override { return "主播"; }
    bool CheckGroupDiscussBlocking() override { return false; }
    void DownloadAvatar(const std::string& url, std::function<void(const std::string&)> done) override { done(url); }
    // The answer comes before this call returns, so a refusal caused by devicesCode can be checked
    // without pumping. The request is recorded first, which keeps checkedDevices complete even if
    // the callback starts further work.
    void CheckDevicesList(int what, std::function<void(int, const std::string&)> done) override {
        checkedDevices.push_back(what);
        done(devicesCode, "");
    }
    void CloseDevices(int flags, std::function<void(int, const std::string&)> done) override {
        closedDevices.push_back(flags);
        if (done) done(0, "");
    }
    // No box is put up. The follow-up runs at once with 0, as if the box had been closed, so a
    // flow that waits for it does not hang.
    void ShowFailureBox(const std::wstring&, std::function<void(int, const std::string&)> followUp) override {
        if (followUp) followUp(0, "");
    }
    void StopPlaySelfInner(std::function<void(int, const std::string&)> done, PauseReason) override {
        if (done) done(0, "");
    }
    void SetGroupStatus(int status) override { groupStatus = status; }
    void ClearApplyPending() override {}

    RoomServices svc;
    IMicLinkView* view = nullptr;
    // Not owned: the fixture holds the object. MicLink() dereferences this without a check, so it
    // must be set before anything asks for the mic-link, and a test that destroys the object sets
    // it back to null.
    RoomMicLink* micLink = nullptr;
    bool busy = false;
    int devicesCode = 0;
    int groupStatus = -1;
    std::vector<int> checkedDevices;
    std::vector<int> closedDevices;
};

// The starting code of -1000 is a value no test expects, so a callback that never ran cannot pass
// for a 0 or a 1. Counting the calls exposes a result reported twice.
struct Answer {
    int calls = 0;
    int code = -1000;
    std::string text;
};

// The callback keeps a reference to the Answer, so the Answer has to outlive every call that may
// still come, including late ones.
IRoomMicLink::ResultCallback Into(Answer& answer) {
    return [&answer](int code, const std::string& text) {
        ++answer.calls;
        answer.code = code;
        answer.text = text;
    };
}

class RoomMicLinkTest : public chatroomtest::ChatRoomServerTest {
protected:
    // The order matters: log in first, then give the host its services and view, then build the
    // mic-link over that host, and only then Load it. The shown tips are cleared last so that
    // nothing left from earlier counts in Toasts().
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        host.svc.trd = Get<ITrd>();
        host.svc.timer = Get<ITimer>();
        host.svc.av = Get<IAVService>();
        host.svc.chatRoom = chat;
        host.svc.im = im;
        host.svc.userSession = Get<IUserSession>();
        host.view = &view;
        micLink = std::make_unique<RoomMicLink>(host);
        host.micLink = micLink.get();
        micLink->Load();
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // The pointer may be null here, either because a test has already destroyed the mic-link
        // or because SetUp stopped at a failed login. Otherwise it is unloaded and destroyed while
        // the services of the base fixture are still up.
        if (micLink) micLink->UnLoad();
        micLink.reset();
        ChatRoomServerTest::TearDown();
    }

    IRoomMicLink& Link() { return *micLink; }
    // Returns at the first report. To show that no second one follows, a test pumps further with
    // Turns() and then checks the count.
    static bool WaitFor(const Answer& answer) {
        return trdtest::PumpUntil([&] { return answer.calls > 0; });
    }
    // Used before asserting that something did not happen. PumpUntil needs a condition to become
    // true, so absence is tested by giving queued work a fixed number of turns to show itself.
    void Turns(int n = 8) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    // Routing a path a second time changes its reply from then on; the invitation test relies on
    // this to turn an accepted invitation into a refused one.
    void Route(const char* path, const char* code, const Json::Value& body = Json::Value(Json::objectValue),
               const std::string& message = "ok") {
        server.Route("POST", path, sessiontest::Reply(code, body, message));
    }
    size_t Requests(const char* path) { return server.RequestsTo(path).size(); }
    // Counts over everything sent so far in the test, not since the last check, so a second
    // message of the same code is expected as 2.
    size_t CountSent(const std::string& op, const std::string& code) {
        size_t n = 0;
        for (const Json::Value& e : Sent(op)) n += e["userAction"].asString() == code ? 1 : 0;
        return n;
    }
    // Walks from the newest message back to the first one with this code. actionParam is JSON text
    // inside a string, so it needs a parse of its own. With no match the result is a null value,
    // whose fields read as empty strings, so the caller's comparison fails instead of throwing.
    Json::Value LastParam(const std::string& op, const std::string& code) {
        const std::vector<Json::Value> sent = Sent(op);
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if ((*it)["userAction"].asString() != code) continue;
            Json::Value param;
            Im::ParseJsonText((*it)["actionParam"].asString(), param);
            return param;
        }
        return Json::Value();
    }
    // Holds the tips shown since the last ClearShown(), so comparing with a one-element list also
    // proves that no earlier step showed one.
    static std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const auto& r : PopupTip::Shown()) texts.push_back(r.text);
        return texts;
    }

    // Members are destroyed in reverse order, so the mic-link, declared last, goes before the host
    // and view it works with.
    ViewDouble view;
    HostDouble host;
    std::unique_ptr<RoomMicLink> micLink;
};

TEST_F(RoomMicLinkTest, AViewerLowersAHandAndARaiseIsRefusedInTheWindowUntilItCanBeConfirmed) {
    // The signed-in user is u1, as the sender checked below shows. Entering with a1 as the
    // presenter makes u1 a viewer, while the later tests pass u1 and so make the user the
    // presenter.
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);

    // Hand raising is off: the hand button's tip says so, the devices are not even checked.
    room->viewerApplyOpen = false;
    Answer off;
    Link().RaiseHandleViewer(true, Into(off));
    // The count is checked without pumping: this refusal is reported inside the call.
    EXPECT_EQ(off.calls, 1);
    EXPECT_EQ(off.code, 1);
    EXPECT_EQ(view.tips, (std::vector<std::pair<std::string, bool>>{{"主播尚未开举手功能", true}}));
    EXPECT_TRUE(host.checkedDevices.empty());

    // Switched on: the camera and microphone are checked, then the user must confirm; without a main window no box
    // can be shown, which counts as no, and nothing reaches the platform.
    room->viewerApplyOpen = true;
    Answer unconfirmed;
    Link().RaiseHandleViewer(true, Into(unconfirmed));
    ASSERT_TRUE(WaitFor(unconfirmed));
    EXPECT_EQ(unconfirmed.code, 1);
    // A single entry, because the refused raise before this one never got as far as the check.
    EXPECT_EQ(host.checkedDevices, (std::vector<int>{1}));
    Turns();
    EXPECT_EQ(Requests(kUpHandPath), 0u);
    EXPECT_TRUE(view.handStates.empty());

    // Lowering asks nothing: the platform, the room's notice and the hand button follow.
    Route(kDownPath, "0");
    Answer lowered;
    Link().RaiseHandleViewer(false, Into(lowered));
    ASSERT_TRUE(WaitFor(lowered));
    EXPECT_EQ(lowered.code, 0);
    EXPECT_EQ(lowered.text, "");
    EXPECT_EQ(Requests(kDownPath), 1u);
    EXPECT_EQ(LastTo(kDownPath).Query("roomId"), "R1");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4111") == 1; }));
    EXPECT_EQ(LastParam("SendCustomMessage", "4111")["sender"].asString(), "u1");
    // One entry in total, so neither of the two failed raises changed the button.
    EXPECT_EQ(view.handStates, (std::vector<std::pair<bool, bool>>{{true, false}}));

    // Devices that fail their check refuse before the platform is asked.
    host.devicesCode = -2;
    Answer noDevices;
    Link().RaiseHandleViewer(false, Into(noDevices));
    EXPECT_EQ(noDevices.calls, 1);
    EXPECT_EQ(noDevices.code, 1);
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"不能举手，请检查您的摄像头或麦克风是否正常"}));
    Turns();
    // Still the one request from the successful lowering above.
    EXPECT_EQ(Requests(kDownPath), 1u);
}

TEST_F(RoomMicLinkTest, ThePresentersInvitationOfAHandRaiserIsAcceptedOrRefused) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    Route(kInvitePath, "0");
    Route(kViewerUpPath, "0");

    // Accepted: the invited viewer's client asks to come up with video, the presenter's puts it up.
    Answer up;
    LiveRoomManagerTestPeer::InviteHandRaiser(*micLink, "v1", "V1", "http://photos/v1", Into(up));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4105") == 1; }));
    EXPECT_EQ(LastTo(kInvitePath).Query("userId"), "v1");
    const Json::Value check = LastParam("SendCustomMessage", "4105");
    EXPECT_EQ(check["userId"].asString(), "v1");
    EXPECT_EQ(check["applyType"].asString(), "viewerApply");
    Json::Value ready(Json::objectValue);
    // The context from the check message is sent back unchanged, so that the reply belongs to this
    // invitation. The connectType of "1" is then expected as type=1 in the request that puts the
    // viewer up.
    ready["context"] = check["context"];
    ready["roomId"] = "R1";
    ready["applyType"] = "viewerApply";
    ready["connectType"] = "1";
    ReceiveNow("biz_v1", chatroomtest::Envelope("req", "4100", ready, "R1", "77"));
    ASSERT_TRUE(WaitFor(up));
    EXPECT_EQ(up.code, 0);
    EXPECT_EQ(LastTo(kViewerUpPath).Query("type"), "1");
    EXPECT_TRUE(Toasts().empty());

    // Refused by the platform: its text, and no invitation goes to the room.
    Route(kInvitePath, "1001", Json::Value(Json::objectValue), "denied");
    Answer refused;
    LiveRoomManagerTestPeer::InviteHandRaiser(*micLink, "v2", "V2", "", Into(refused));
    ASSERT_TRUE(WaitFor(refused));
    // The platform's 1001 reaches the caller as plain 1, and its message "denied" appears only as
    // a toast. The counts below stay at 1, left over from the accepted invitation.
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"denied"}));
    Turns();
    EXPECT_EQ(CountSent("SendCustomMessage", "4105"), 1u);
    EXPECT_EQ(Requests(kViewerUpPath), 1u);
}

TEST_F(RoomMicLinkTest, ARandomCallWhoseRollNeverComesBackGivesUpAfterFifteenSeconds) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    Json::Value body(Json::objectValue);
    for (const char* id : {"v1", "v2"}) {
        Json::Value u;
        u["userId"] = id;
        u["userName"] = std::string("Name ") + id;
        u["userPhoto"] = "";
        u["sex"] = "M";
        body["viewArr"].append(u);
    }
    Route(kRandomPath, "0", body);
    // The draw is seeded, yet the test accepts either candidate, so it does not depend on which of
    // the two this seed picks.
    LiveRoomManagerTestPeer::SeedCallNameDraw(*micLink, 7);

    Link().AnchorRandCall();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4107") == 1; }));
    const std::string chosen = LastParam("SendCustomMessage", "4107")["selectedUserId"].asString();
    EXPECT_TRUE(chosen == "v1" || chosen == "v2") << chosen;

    // The room's roll notice never arrives: the call runs on, and a second call is refused meanwhile.
    Seconds(14);
    Link().AnchorRandCall();
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"正在点名，请稍候进行操作"}));
    Turns();
    EXPECT_EQ(Requests(kRandomPath), 1u);

    // At fifteen seconds the call is given up; the next one goes to the platform again.
    Seconds(1);
    // Removes the refusal shown at fourteen seconds, so that an empty list means the new call was
    // not refused.
    PopupTip::ClearShown();
    Link().AnchorRandCall();
    EXPECT_TRUE(Toasts().empty());
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4107") == 2; }));
    EXPECT_EQ(Requests(kRandomPath), 2u);
}

TEST_F(RoomMicLinkTest, AMicLinkThatGoesWhileTheLoweringIsOutAnswersItsCallerOnceAndTouchesNothing) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    room->viewerApplyOpen = true;
    vktest::ReplyGate gate;
    // The platform's reply is ready but held back, which keeps the request open while the mic-link
    // is taken down.
    server.RouteHandler("POST", kDownPath, gate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue)), 10'000));
    Answer lowered;
    Link().RaiseHandleViewer(false, Into(lowered));
    // Waiting for the held request makes sure the lowering really is under way. Destroying the
    // mic-link sooner could test a request that never left.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() == 1; }));
    EXPECT_EQ(lowered.calls, 0);

    // The gate opens only after the object is gone and the host's pointer is cleared; opened
    // earlier, the reply could be handled by a live mic-link and the test would prove nothing.
    micLink->UnLoad();
    micLink.reset();
    host.micLink = nullptr;
    gate.Open();
    ASSERT_TRUE(WaitFor(lowered));
    Turns();
    EXPECT_EQ(lowered.calls, 1);
    // The platform answered "0", but with the mic-link gone the caller gets 1 and an empty text.
    // The success steps seen in the first test, the 4111 notice and the button update, must not
    // happen.
    EXPECT_EQ(lowered.code, 1);
    EXPECT_EQ(lowered.text, "");
    EXPECT_EQ(CountSent("SendCustomMessage", "4111"), 0u);
    EXPECT_TRUE(view.handStates.empty());
    EXPECT_TRUE(Toasts().empty());
}

}  // namespace
