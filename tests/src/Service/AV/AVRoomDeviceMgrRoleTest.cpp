// The room device manager's role switching: one change at a time in arrival order, each request answered once, the
// role in force kept only after a change that succeeded; its activation and deactivation; and the role queue over
// the service's real role change when the SDK refuses, never answers or a newer change takes its place.
#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::ScriptedSdk;

// A role that records its steps in a shared log ("A+" activated, "A-" deactivated) and answers with scripted codes,
// at once or when the test releases it. AV thread only.
class SpyRole final : public AVRoleBase {
public:
    SpyRole(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    const char* GetName() override { return name_.c_str(); }
    void OnActive(AVRoomDeviceMgr* manager, ResultCallback done) override {
        m_pAVRoomDeviceMgr = manager;
        log_->push_back(name_ + "+");
        Answer(activeCode, std::move(done));
    }
    void OnDeactive(ResultCallback done) override {
        log_->push_back(name_ + "-");
        Answer(deactiveCode, std::move(done));
    }
    // Answers the held step with its scripted code.
    void Release() {
        ResultCallback done = std::move(held);
        held = nullptr;
        if (done) done(heldCode, heldCode == 0 ? "ok" : "spy failed");
    }

    int activeCode = 0;
    int deactiveCode = 0;
    bool hold = false;
    ResultCallback held;
    int heldCode = 0;

private:
    void Answer(int code, ResultCallback done) {
        if (hold) {
            held = std::move(done);
            heldCode = code;
            return;
        }
        done(code, code == 0 ? "ok" : "spy failed");
    }
    std::string name_;
    std::vector<std::string>* log_;
};

// A manager of its own over spy roles, driven on the AV thread.
class RoleQueueTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        a = std::make_unique<SpyRole>("A", &log);
        b = std::make_unique<SpyRole>("B", &log);
        c = std::make_unique<SpyRole>("C", &log);
        d = std::make_unique<SpyRole>("D", &log);
    }
    // Requests `role` on the AV thread; the answer is appended to `answers` as "name:code".
    void Request(SpyRole* role) {
        OnAv([&, role] { RequestOnAv(role); });
    }
    void RequestOnAv(SpyRole* role) {
        manager.ChangeRole(role, [this, role](int code, std::string) {
            answers.push_back(std::string(role->GetName()) + ":" + std::to_string(code));
            threads.push_back(std::this_thread::get_id());
        });
    }
    AVRoleBase* Current() {
        AVRoleBase* role = nullptr;
        OnAv([&] { role = manager.CurrentRole(); });
        return role;
    }
    std::vector<std::string> Log() {
        std::vector<std::string> copy;
        OnAv([&] { copy = log; });
        return copy;
    }
    std::vector<std::string> Answers() {
        std::vector<std::string> copy;
        OnAv([&] { copy = answers; });
        return copy;
    }
    void ClearLog() {
        OnAv([&] {
            log.clear();
            answers.clear();
        });
    }

    AVRoomDeviceMgr manager;
    std::vector<std::string> log;
    std::vector<std::string> answers;
    std::vector<std::thread::id> threads;
    std::unique_ptr<SpyRole> a, b, c, d;
};

TEST_F(RoleQueueTest, FirstRequestActivatesAndTheRoleInForceAnswersWithoutCallingARole) {
    EXPECT_EQ(Current(), nullptr);
    Request(a.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{"A+"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"A:0"}));
    EXPECT_EQ(Current(), a.get());

    Result same;
    OnAv([&] { manager.ChangeRole(a.get(), Into(same)); });
    EXPECT_EQ(same.calls, 1);
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(same.text, "success");
    EXPECT_EQ(Log(), (std::vector<std::string>{"A+"}));

    Request(b.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{"A+", "A-", "B+"}));
    EXPECT_EQ(Current(), b.get());
    OnAv([&] { EXPECT_EQ(manager.PendingRoleRequests(), 0u); });
}

TEST_F(RoleQueueTest, RequestsWhileAChangeRunsAreEachAnsweredOnceInOrder) {
    OnAv([&] { a->hold = true; });
    Request(a.get());
    Request(b.get());
    Request(c.get());
    Request(d.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{"A+"}));
    EXPECT_TRUE(Answers().empty());
    OnAv([&] {
        EXPECT_EQ(manager.PendingRoleRequests(), 4u);
        a->hold = false;
        a->Release();
    });
    EXPECT_EQ(Log(), (std::vector<std::string>{"A+", "A-", "B+", "B-", "C+", "C-", "D+"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"A:0", "B:0", "C:0", "D:0"}));
    EXPECT_EQ(Current(), d.get());
    for (const auto& id : threads) EXPECT_EQ(id, avThread);
}

TEST_F(RoleQueueTest, ARequestFromInsideTheRunningChangesCompletionGoesFirst) {
    OnAv([&] {
        a->hold = true;
        manager.ChangeRole(a.get(), [&](int code, std::string) {
            answers.push_back("A:" + std::to_string(code));
            RequestOnAv(d.get());
        });
        RequestOnAv(b.get());
        RequestOnAv(c.get());
        a->hold = false;
        a->Release();
    });
    EXPECT_EQ(Answers(), (std::vector<std::string>{"A:0", "D:0", "B:0", "C:0"}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"A+", "A-", "D+", "D-", "B+", "B-", "C+"}));
}

TEST_F(RoleQueueTest, AFailedDeactivationKeepsTheRoleInForce) {
    Request(a.get());
    ClearLog();
    OnAv([&] { a->deactiveCode = 8202; });
    Request(b.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{"A-"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"B:8202"}));
    EXPECT_EQ(Current(), a.get());
}

TEST_F(RoleQueueTest, AFailedActivationAfterTheOldRoleLeftLeavesNoneInForce) {
    Request(a.get());
    ClearLog();
    OnAv([&] { b->activeCode = 8201; });
    Request(b.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{"A-", "B+"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"B:8201"}));
    EXPECT_EQ(Current(), nullptr);
    // The old role has left, so asking for it again activates it instead of answering success at once.
    Request(a.get());
    EXPECT_EQ(Log(), (std::vector<std::string>{"A-", "B+", "A+"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"B:8201", "A:0"}));
    EXPECT_EQ(Current(), a.get());
}

TEST_F(RoleQueueTest, AFailureDoesNotCancelTheWaitingRequests) {
    Request(a.get());
    ClearLog();
    OnAv([&] {
        a->hold = true;
        a->deactiveCode = 5;
    });
    Request(b.get());
    Request(c.get());
    OnAv([&] {
        a->hold = false;
        a->Release();
    });
    // B's change failed at A's deactivation; C's is tried in turn (and fails the same way).
    EXPECT_EQ(Answers(), (std::vector<std::string>{"B:5", "C:5"}));
    EXPECT_EQ(Current(), a.get());
}

TEST_F(RoleQueueTest, ANullRoleIsRefused) {
    Result r;
    OnAv([&] { manager.ChangeRole(nullptr, Into(r)); });
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(Current(), nullptr);
}

// The service's own room manager with its real roles.
class RoomRoleTest : public AVServiceTest {
protected:
    AVRoomDeviceMgr* Manager() { return av->RoomDeviceMgr(); }
    AVRoleBase* Current() {
        AVRoleBase* role = nullptr;
        OnAv([&] { role = Manager()->CurrentRole(); });
        return role;
    }
    Result ToRoomRole() {
        Result r;
        OnAv([&] { Manager()->ChangeRole(Manager()->RoomRole(), Into(r)); });
        Settle();
        return r;
    }
    std::vector<std::string> RoleCalls() {
        std::vector<std::string> texts;
        for (const auto& c : sdk->CallsOf("changeRole")) texts.push_back(c.text);
        return texts;
    }
};

TEST_F(RoomRoleTest, EnteringChoosesTheRoomRoleAndStartsAsGuest) {
    struct Case {
        bool asAnchor;
        const char* roomRole;
        const char* sdkCall;
    };
    for (const Case& c :
         {Case{true, "AVRoleAnchor", "changeRole(1)"}, Case{false, "AVRoleLiveGuest", "changeRole(2)"}}) {
        SCOPED_TRACE(c.roomRole);
        sdk->Reset();
        Started();
        Result entered;
        av->EnterRoom("r1", "", c.asAnchor, "", "", "", "file", Into(entered));
        ASSERT_TRUE(Wait(entered));
        ASSERT_EQ(entered.code, 0);
        EXPECT_EQ(CurrentName(), "AVRoomDeviceMgr");
        EXPECT_STREQ(RoleName(Current()), "AVRoleGuest");
        EXPECT_EQ(Manager()->Service(), av);
        EXPECT_STREQ(RoleName(Manager()->RoomRole()), c.roomRole);
        EXPECT_TRUE(RoleCalls().empty()) << "the guest role leaves the SDK alone";

        Result r = ToRoomRole();
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.text, "joinlive");
        EXPECT_EQ(r.thread, avThread);
        EXPECT_STREQ(RoleName(Current()), c.roomRole);
        EXPECT_EQ(RoleCalls(), std::vector<std::string>{c.sdkCall});

        // Leaving the room makes the idle manager current: the room manager goes back to the guest role.
        Result left = Exited();
        EXPECT_EQ(left.code, 0);
        Settle();
        EXPECT_STREQ(RoleName(Current()), "AVRoleGuest");
        EXPECT_EQ(RoleCalls(), (std::vector<std::string>{c.sdkCall, "changeRole(3)"}));
        for (const auto& call : sdk->CallsOf("changeRole")) EXPECT_EQ(call.thread, avThread);
    }
}

TEST_F(RoomRoleTest, AChangeWhoseEventNeverComesIsAnsweredOnceAndTheNextRequestActivatesAgain) {
    Started();
    ASSERT_EQ(Entered().code, 0);
    sdk->ScriptRoleChange({0, 0, true});
    Result first = ToRoomRole();
    Result waiting;
    OnAv([&] { Manager()->ChangeRole(Manager()->RoomRole(), Into(waiting)); });
    Settle();
    EXPECT_EQ(first.calls, 0);
    Advance(10000);
    Settle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.code, -1);
    EXPECT_EQ(first.text, "change role timeout");
    EXPECT_EQ(first.thread, avThread);
    // The guest role left, the anchor never came in: no role is in force, so the waiting request activates the
    // anchor again rather than answering success over the viewer mode.
    EXPECT_EQ(RoleCalls(), (std::vector<std::string>{"changeRole(1)", "changeRole(1)"}));
    EXPECT_EQ(waiting.calls, 0);
    sdk->RaiseRoleEvent(0);
    Settle();
    EXPECT_EQ(waiting.calls, 1);
    EXPECT_EQ(waiting.code, 0);
    EXPECT_STREQ(RoleName(Current()), "AVRoleAnchor");
    Advance(10000);
    Settle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(waiting.calls, 1);
}

TEST_F(RoomRoleTest, AChangeReplacedFromOutsideIsAnsweredOnceAndTheQueueMovesOn) {
    Started();
    ASSERT_EQ(Entered().code, 0);
    sdk->ScriptRoleChange({0, 0, true});
    Result queued = ToRoomRole();
    Result outside;
    av->ChangeRole(3, Into(outside));
    Settle();
    EXPECT_EQ(queued.calls, 1);
    EXPECT_EQ(queued.code, -1);
    EXPECT_EQ(queued.text, "change role replaced");
    EXPECT_EQ(queued.thread, avThread);
    EXPECT_EQ(Current(), nullptr);
    OnAv([&] { EXPECT_EQ(Manager()->PendingRoleRequests(), 0u); });
    sdk->RaiseRoleEvent(0);
    Settle();
    EXPECT_EQ(outside.calls, 1);
    EXPECT_EQ(outside.text, "joinlive");
    EXPECT_EQ(queued.calls, 1);
}

TEST_F(RoomRoleTest, ARefusedLeaveOfTheAnchorKeepsItInForce) {
    Started();
    ASSERT_EQ(Entered().code, 0);
    ASSERT_EQ(ToRoomRole().code, 0);
    sdk->ScriptRoleChange({8202, 0, false});
    Result r;
    OnAv([&] { Manager()->ChangeRole(Manager()->GuestRole(), Into(r)); });
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 8202);
    EXPECT_EQ(r.text, "joinlive");
    EXPECT_STREQ(RoleName(Current()), "AVRoleAnchor");
    EXPECT_EQ(RoleCalls(), (std::vector<std::string>{"changeRole(1)", "changeRole(3)"}));
}

}  // namespace
}  // namespace avtest
