// The device-manager strategy: switches one at a time in arrival order, a switch to the current manager, a failed
// deactivation, switches queued at a room exit, and the idle manager's hand-over.
#include <list>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

// A manager whose activation waits for the test and which records what it was asked.
class HeldMgr : public AVDeviceMgrBase {
public:
    explicit HeldMgr(std::string name) : name_(std::move(name)) {}
    const char* GetName() override { return name_.c_str(); }
    // With holdActive set, the callback is parked in held_ and the switch stays unfinished until
    // the test calls Release. Otherwise the activation is answered with code 0 before this method
    // returns.
    void OnActive(AVService*, ResultCallback done) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++activations;
        if (holdActive) {
            held_.push_back(std::move(done));
            return;
        }
        done(0, "success");
    }
    void OnDeactive(ResultCallback done) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++deactivations;
        done(deactivateCode, deactivateCode ? "deactivate failed" : "success");
    }
    // Answers the oldest held activation, or returns false when none is held. The callback is
    // moved out under the lock but run after it is given up: the answer can start the next queued
    // switch, which asks this manager to deactivate and so needs mutex_ again.
    bool Release() {
        ResultCallback done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (held_.empty()) return false;
            done = std::move(held_.front());
            held_.pop_front();
        }
        done(0, "success");
        return true;
    }
    int activations = 0;
    int deactivations = 0;
    bool holdActive = false;
    // Any value other than 0 makes OnDeactive report failure with that code, so a switch away from
    // this manager fails.
    int deactivateCode = 0;

private:
    std::string name_;
    std::mutex mutex_;
    std::list<ResultCallback> held_;
};

// Collects the answers of switches in the order they arrive, each as "tag:code", so "b:7" means
// that switch b failed with code 7. The mutex is there because answers are written on whichever
// thread settles the switch while the test reads them.
class SwitchTest : public AVServiceTest {
protected:
    // Asks for a switch on the AV thread; the answer lands in `order` under `tag`.
    void SwitchTo(AVDeviceMgrBase* target, const std::string& tag) {
        // The tag is copied into the callback because a held activation answers long after
        // SwitchTo has returned. The tests read Order() straight after this call, so they count on
        // OnAv having run the lambda by then.
        OnAv([&, target, tag] {
            av->ChangeDeviceMgr(target, [this, tag](int code, std::string) {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(tag + ":" + std::to_string(code));
            });
        });
    }
    std::vector<std::string> Order() {
        std::lock_guard<std::mutex> lock(mutex);
        return order;
    }
    std::mutex mutex;
    std::vector<std::string> order;
};

// Managers a and b hold their activation while c and d answer at once, so the test can stop the
// queue at two points and look at what has run so far.
TEST_F(SwitchTest, SwitchesAskedWhileOneRunsAnswerInOrderEachAfterTheOneBefore) {
    Started();
    HeldMgr a("A"), b("B"), c("C"), d("D");
    a.holdActive = b.holdActive = true;
    SwitchTo(&a, "a");
    SwitchTo(&b, "b");
    SwitchTo(&c, "c");
    SwitchTo(&d, "d");
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(b.activations, 0) << "b waits for a";
    // Answering a also starts b before Release returns; b then holds in turn, which keeps c from
    // being activated.
    ASSERT_TRUE(a.Release());
    EXPECT_EQ(Order(), (std::vector<std::string>{"a:0"}));
    EXPECT_EQ(b.activations, 1);
    EXPECT_EQ(c.activations, 0);
    ASSERT_TRUE(b.Release());
    // One release is enough for three answers: once b settles, c activates without holding, and d
    // follows it.
    EXPECT_EQ(Order(), (std::vector<std::string>{"a:0", "b:0", "c:0", "d:0"}));
    EXPECT_EQ(CurrentName(), "D");
}

TEST_F(SwitchTest, ASwitchToTheCurrentManagerSucceedsWithoutDeactivatingOrActivating) {
    Started();
    HeldMgr a("A");
    SwitchTo(&a, "a");
    SwitchTo(&a, "again");
    EXPECT_EQ(Order(), (std::vector<std::string>{"a:0", "again:0"}));
    EXPECT_EQ(a.activations, 1);
    EXPECT_EQ(a.deactivations, 0);
}

TEST_F(SwitchTest, AFailedDeactivationKeepsTheOldManager) {
    Started();
    HeldMgr a("A"), b("B");
    // Manager a becomes current first, since its code matters only when it is asked to leave. The
    // switch to b then gets 7 from a, hands it on as its own answer and never activates b.
    a.deactivateCode = 7;
    SwitchTo(&a, "a");
    SwitchTo(&b, "b");
    EXPECT_EQ(Order(), (std::vector<std::string>{"a:0", "b:7"}));
    EXPECT_EQ(CurrentName(), "A");
    EXPECT_EQ(b.activations, 0);
}

TEST_F(SwitchTest, SwitchesQueuedAtAnExitAreAnsweredRoomIsExitingOnce) {
    Started();
    Entered();
    // The last value makes the fake SDK hold its leaveRoom answer, which keeps the exit under way
    // until ReleaseHeld.
    sdk->ScriptAnswer("leaveRoom", {0, "leave live room succ", true});
    Result exit;
    av->ExitRoom(Into(exit));
    // The switches must be asked only once the exit has reached the SDK; asked earlier, they could
    // be handled as ordinary switches.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->HeldCount("leaveRoom") == 1; }));
    HeldMgr a("A"), b("B");
    a.holdActive = true;
    SwitchTo(&a, "a");
    SwitchTo(&b, "b");
    ASSERT_TRUE(sdk->ReleaseHeld("leaveRoom", 0, "leave live room succ"));
    ASSERT_TRUE(Wait(exit));
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a:-1", "b:-1"}));
    a.Release();  // the held activation settles later: nobody hears twice
    EXPECT_EQ(Order().size(), 2u);
    EXPECT_EQ(b.activations, 0);
}

TEST_F(SwitchTest, AnEntryWhoseIdleManagerSwitchFailsAnswersThatSwitchsCode) {
    Started();
    HeldMgr failing("Failing");
    failing.deactivateCode = 5;
    SwitchTo(&failing, "f");
    // The entry first switches to the idle manager: with the failing manager current, that fails.
    Result r = Entered();
    EXPECT_EQ(r.code, 5);
    // With the deactivation no longer failing, the same entry goes through, so the earlier failure
    // left nothing behind that blocks a later one.
    failing.deactivateCode = 0;
    ASSERT_EQ(Entered().code, 0);
    EXPECT_EQ(CurrentName(), "AVRoomDeviceMgr");
}

TEST_F(SwitchTest, TheIdleManagerHandsOverToTheTestManagerOutsideARoomAndTheRoomManagerInside) {
    Started();
    Result outside;
    OnAv([&] { av->FakeDeviceMgr()->StartPushCameraStream(Into(outside)); });
    EXPECT_EQ(outside.calls, 1);
    EXPECT_EQ(outside.code, 0) << "the test manager's answer: it pushes nothing";
    EXPECT_EQ(outside.text, "AVTestDeviceMgr");
    EXPECT_EQ(CurrentName(), "AVTestDeviceMgr");

    ASSERT_EQ(Entered().code, 0);
    Result inside;
    // The same call as before, now made inside a room: the different code and text show that
    // another manager answered it.
    OnAv([&] { av->FakeDeviceMgr()->StartPushCameraStream(Into(inside)); });
    EXPECT_EQ(inside.code, -1) << "the room manager's answer: nothing is open to push";
    EXPECT_EQ(inside.text, "not select device(Camera/Mic)");
    EXPECT_EQ(CurrentName(), "AVRoomDeviceMgr");

    Result mic;
    OnAv([&] { av->FakeDeviceMgr()->CloseMic(Into(mic)); });
    EXPECT_EQ(mic.code, 9101);
    EXPECT_EQ(mic.text, "not opened mic");
}

TEST_F(SwitchTest, AFailedHandOverAnswersWithTheCameraIdAndAnEmptyList) {
    Started();
    HeldMgr failing("Failing");
    failing.deactivateCode = 6;
    SwitchTo(&failing, "f");
    std::string camera;
    int code = 0;
    int lists = 0;
    // Starts at a value no empty list can give, so the 0 checked below proves that the callback
    // ran and set it.
    size_t listSize = 99;
    OnAv([&] {
        // The current manager refuses to deactivate with code 6, so the hand-over fails before a
        // camera is opened. The caller still gets the id it asked for, along with the switch's
        // code.
        av->FakeDeviceMgr()->OpenCamera("cam1", false, [&](int c, std::string, std::string id) {
            code = c;
            camera = id;
        });
        av->FakeDeviceMgr()->GetMicList([&](std::list<AVDeviceInfo>& list) {
            ++lists;
            listSize = list.size();
        });
    });
    EXPECT_EQ(code, 6);
    EXPECT_EQ(camera, "cam1");
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(listSize, 0u);
}

}  // namespace
}  // namespace avtest
