// The room roles and the service's role change: what each role asks of the SDK when it comes into force and when it
// leaves, and how a role change ends: by the SDK's role event, by a newer change or by its time limit, each
// answered once on the AV thread.
#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::ScriptedSdk;

// Every test here starts inside an entered room, so a role change asked through `av`, or a role
// driven directly with the room device manager, has a live service behind it.
class AVRoleTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        Started();
        ASSERT_EQ(Entered().code, 0);
    }
    // Settling after the move lets the work that just came due run to its end before a test reads
    // its counts. Limits are pinned by two calls, such as 9999 and then 1.
    void AdvanceAndSettle(uint64_t ms) {
        Advance(ms);
        Settle();
    }
    // The list covers every role call since the records began, so a caller that wants one step's
    // calls must drop the earlier ones itself.
    std::vector<std::string> RoleCalls() {
        std::vector<std::string> texts;
        for (const auto& c : sdk->CallsOf("changeRole")) texts.push_back(c.text);
        return texts;
    }
};

enum class Kind { kGuest, kAnchor, kLiveGuest };
enum class Step { kActivate, kDeactivate };

// `eventCode` is what the SDK's role event is scripted to report for the step under test, while
// `code` and `text` are what the role must answer. The guest rows expect no SDK call, so their
// event code plays no part.
struct RoleCase {
    const char* name;
    Kind kind;
    Step step;
    int eventCode;
    std::vector<std::string> sdkCalls;  // changeRole calls of the step itself
    int code;
    const char* text;
};

TEST_F(AVRoleTest, EachRoleAsksTheSdkForItsModeAndAnswersOnceOnTheAvThread) {
    // Leaving either pushing role asks for mode 3. A leave that works answers "success", while a
    // refused one passes on the event's code with the text "joinlive".
    const RoleCase cases[] = {
        {"guest in", Kind::kGuest, Step::kActivate, 0, {}, 0, "success"},
        {"guest out", Kind::kGuest, Step::kDeactivate, 0, {}, 0, "success"},
        {"anchor in", Kind::kAnchor, Step::kActivate, 0, {"changeRole(1)"}, 0, "joinlive"},
        {"anchor in refused", Kind::kAnchor, Step::kActivate, 8201, {"changeRole(1)"}, 8201, "joinlive"},
        {"anchor out", Kind::kAnchor, Step::kDeactivate, 0, {"changeRole(3)"}, 0, "success"},
        {"anchor out refused", Kind::kAnchor, Step::kDeactivate, 8202, {"changeRole(3)"}, 8202, "joinlive"},
        {"live guest in", Kind::kLiveGuest, Step::kActivate, 0, {"changeRole(2)"}, 0, "joinlive"},
        {"live guest in refused", Kind::kLiveGuest, Step::kActivate, 7, {"changeRole(2)"}, 7, "joinlive"},
        {"live guest out", Kind::kLiveGuest, Step::kDeactivate, 0, {"changeRole(3)"}, 0, "success"},
        {"live guest out refused", Kind::kLiveGuest, Step::kDeactivate, -5, {"changeRole(3)"}, -5, "joinlive"},
    };
    AVRoomDeviceMgr* manager = av->RoomDeviceMgr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVRoleGuest guest;
        AVRoleAnchor anchor;
        AVRoleLiveGuest liveGuest;
        // The role objects are new for each row, so no manager carries over from the row before.
        AVRoleBase* role = c.kind == Kind::kGuest    ? static_cast<AVRoleBase*>(&guest)
                           : c.kind == Kind::kAnchor ? static_cast<AVRoleBase*>(&anchor)
                                                     : &liveGuest;
        // A role can only leave after it was activated, so these rows first go in with a scripted
        // code of 0. The row's own code is scripted afterwards and touches the leave alone.
        if (c.step == Step::kDeactivate) {
            sdk->ScriptRoleChange({0, 0, false});
            Result in;
            OnAv([&] { role->OnActive(manager, Into(in)); });
            Settle();
            ASSERT_EQ(in.calls, 1);
            ASSERT_EQ(in.code, 0);
        }
        EXPECT_EQ(role->Manager(), c.step == Step::kDeactivate ? manager : nullptr);
        // For "anchor out" the activation has already recorded changeRole(1). Cutting the list at
        // this count leaves just changeRole(3) to compare.
        const size_t before = RoleCalls().size();
        sdk->ScriptRoleChange({c.eventCode, 0, false});
        Result r;
        OnAv([&] {
            if (c.step == Step::kActivate) {
                role->OnActive(manager, Into(r));
            } else {
                role->OnDeactive(Into(r));
            }
        });
        Settle();
        std::vector<std::string> calls = RoleCalls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(calls, c.sdkCalls);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.thread, avThread);
        // Leaving does not clear the manager, not even when the SDK refuses the change.
        EXPECT_EQ(role->Manager(), manager);
    }
    for (const auto& call : sdk->CallsOf("changeRole")) EXPECT_EQ(call.thread, avThread) << call.text;
    EXPECT_STREQ(RoleName(nullptr), "NullRole");
}

// Without a manager the role answers -1 at once and asks nothing of the SDK.
TEST_F(AVRoleTest, ARoleThatWasNeverActivatedCannotLeave) {
    AVRoleAnchor anchor;
    Result r;
    OnAv([&] { anchor.OnDeactive(Into(r)); });
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "role not active");
    EXPECT_TRUE(RoleCalls().empty());
}

// The early event carries 0 and the later one 4, so the code in the answer shows which of them
// ended the change. A further event after the answer must not call the completion again.
TEST_F(AVRoleTest, ARoleEventWithNothingPendingIsIgnored) {
    sdk->RaiseRoleEvent(0);
    Settle();
    // A change asked for afterwards is not answered by the stale event: it waits for its own.
    sdk->ScriptRoleChange({0, 0, true});
    Result r;
    av->ChangeRole(1, Into(r));
    Settle();
    EXPECT_EQ(r.calls, 0);
    sdk->RaiseRoleEvent(4);
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.text, "joinlive");
    EXPECT_EQ(r.thread, avThread);
    sdk->RaiseRoleEvent(0);
    Settle();
    EXPECT_EQ(r.calls, 1);
}

// The waiting change is answered as soon as the newer one is asked for, without any event. Both
// requests still reach the SDK, in order, and the single event that follows belongs to the second.
TEST_F(AVRoleTest, ANewerChangeAnswersTheWaitingOneOnceAsReplaced) {
    sdk->ScriptRoleChange({0, 0, true});
    Result first;
    Result second;
    av->ChangeRole(1, Into(first));
    Settle();
    av->ChangeRole(3, Into(second));
    Settle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.code, -1);
    EXPECT_EQ(first.text, "change role replaced");
    EXPECT_EQ(first.thread, avThread);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(RoleCalls(), (std::vector<std::string>{"changeRole(1)", "changeRole(3)"}));

    sdk->RaiseRoleEvent(0);
    Settle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.text, "joinlive");
    // The first change's time limit has nobody left to answer.
    AdvanceAndSettle(10000);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(AVRoleTest, AChangeWhoseEventNeverComesEndsAtItsTimeLimitAndALateEventIsIgnored) {
    // The event is due at 15000 ms, past the 10000 ms limit, so the time limit has to answer
    // first.
    sdk->ScriptRoleChange({0, 15000, false});
    Result r;
    av->ChangeRole(1, Into(r));
    Settle();
    AdvanceAndSettle(9999);
    EXPECT_EQ(r.calls, 0);
    // 9999 + 1 reaches exactly 10000 ms, which already counts as expired.
    AdvanceAndSettle(1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "change role timeout");
    EXPECT_EQ(r.thread, avThread);

    // The event of the expired change comes late and finds nobody waiting; the next change waits for its own.
    AdvanceAndSettle(5000);
    EXPECT_EQ(r.calls, 1);
    // From here events come only when raised by hand, so an answer to `next` before that could
    // only stem from the late event.
    sdk->ScriptRoleChange({0, 0, true});
    Result next;
    av->ChangeRole(3, Into(next));
    Settle();
    EXPECT_EQ(next.calls, 0);
    sdk->RaiseRoleEvent(0);
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(next.calls, 1);
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(next.text, "joinlive");
}

TEST_F(AVRoleTest, TheTimeLimitIsASetting) {
    // The setting is stored before the change is asked for, and the limit then falls at 2999 + 1 =
    // 3000 ms.
    FakeConfig::Create()->GlobalStore()->SetInt("av.roleChangeTimeoutMs", 3000);
    sdk->ScriptRoleChange({0, 0, true});
    Result r;
    av->ChangeRole(2, Into(r));
    Settle();
    AdvanceAndSettle(2999);
    EXPECT_EQ(r.calls, 0);
    AdvanceAndSettle(1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.text, "change role timeout");
}

TEST_F(AVRoleTest, AnEventAfterADelayAnswersWithinTheLimit) {
    sdk->ScriptRoleChange({9, 4000, false});
    Result r;
    av->ChangeRole(1, Into(r));
    Settle();
    AdvanceAndSettle(3999);
    EXPECT_EQ(r.calls, 0);
    AdvanceAndSettle(1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.text, "joinlive");
    // This moves time to 14000 ms, past the 10000 ms limit, to show that an answered change is not
    // answered again as a timeout.
    AdvanceAndSettle(10000);
    EXPECT_EQ(r.calls, 1);
}

}  // namespace
}  // namespace avtest
