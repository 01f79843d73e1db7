// The shared test controls: call records, scripted returns and completions, refusals, preemption and held
// completions, over a real callback thread.
#include <gtest/gtest.h>

#include <mutex>

#include "hub/CallbackThread.h"
#include "hub/TestControls.h"

namespace {

using hub::Outcome;
using hub::TestControls;
using Lines = std::vector<std::string>;

class TestControlsTest : public ::testing::Test {
protected:
    // Runs one call named `name` whose effect notes "<name> <data>" and whose outcome is (0, "done", data).
    int Run(const std::string& name, const std::string& data = {}, TestControls::CallSteps steps = {}) {
        if (!steps.act) {
            steps.act = [this, name, data] {
                acted_.push_back(name + " " + data);
                return Outcome{0, "done", data};
            };
        }
        steps.complete = [this, name](const Outcome& o) {
            EXPECT_TRUE(thread_.OnThread());
            std::lock_guard<std::mutex> lock(mutex_);
            completed_.push_back(name + " " + std::to_string(o.code) + " " + o.desc + " " + o.data);
        };
        return controls_.RunCall(name, {data}, steps);
    }
    // The completions that ran, once the callback thread is idle.
    Lines Completed() {
        EXPECT_TRUE(thread_.WaitIdle(10'000));
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(completed_, {});
    }
    // The effects, which happen at once on the calling thread.
    Lines Acted() { return std::exchange(acted_, {}); }

    hub::CallbackThread thread_;
    TestControls controls_{thread_};
    Lines acted_;
    std::mutex mutex_;
    Lines completed_;
};

TEST_F(TestControlsTest, CompletionsRunOnTheCallbackThreadInCallOrder) {
    Lines expected;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(0, Run("call", std::to_string(i)));
        expected.push_back("call 0 done " + std::to_string(i));
    }
    EXPECT_EQ(50u, Acted().size());
    EXPECT_EQ(expected, Completed());
}

TEST_F(TestControlsTest, ScriptedResultsApplyOnceEachToTheNextCallsOfTheirName) {
    controls_.ScriptReturn("a", 7);
    controls_.ScriptReturn("a", 0);
    controls_.ScriptCompletion("a", 42, "scripted failure");
    controls_.ScriptCompletion("a", 0, "scripted text");
    EXPECT_EQ(7, Run("a", "1"));  // refused: no effect, no completion
    EXPECT_EQ(0, Run("a", "2"));  // a scripted 0 accepts; the scripted failure replaces the effect
    EXPECT_EQ(0, Run("b", "3"));  // other names are untouched
    EXPECT_EQ(0, Run("a", "4"));  // code 0: the call acts, its data stays, the description is the script's
    EXPECT_EQ(0, Run("a", "5"));  // scripts used up
    EXPECT_EQ((Lines{"b 3", "a 4", "a 5"}), Acted());
    EXPECT_EQ((Lines{"a 42 scripted failure ", "b 0 done 3", "a 0 scripted text 4", "a 0 done 5"}), Completed());
}

TEST_F(TestControlsTest, RefusalAndPreemptionSkipTheEffectAndLeaveTheScriptedCompletion) {
    controls_.ScriptCompletion("a", 9, "for later");
    TestControls::CallSteps refused;
    refused.refuse = [] { return 5; };
    EXPECT_EQ(5, Run("a", "1", refused));
    TestControls::CallSteps preempted;
    preempted.preempt = [] { return std::optional<Outcome>(Outcome{6208, "kicked", ""}); };
    EXPECT_EQ(0, Run("a", "2", preempted));
    EXPECT_EQ(0, Run("a", "3"));
    EXPECT_TRUE(Acted().empty());
    EXPECT_EQ((Lines{"a 6208 kicked ", "a 9 for later "}), Completed());
    EXPECT_EQ((Lines{"a", "a", "a"}), controls_.CallNames());
}

TEST_F(TestControlsTest, HeldCompletionsWaitUntilReleasedThenRunInCallOrder) {
    controls_.Hold("a");
    ASSERT_EQ(0, Run("a", "1"));
    ASSERT_EQ(0, Run("b", "2"));
    ASSERT_EQ(0, Run("a", "3"));
    EXPECT_EQ((Lines{"a 1", "b 2", "a 3"}), Acted());  // a held call still acts at once
    EXPECT_EQ((Lines{"b 0 done 2"}), Completed());
    EXPECT_EQ(2u, controls_.HeldCount());
    controls_.Release("a");
    EXPECT_EQ((Lines{"a 0 done 1", "a 0 done 3"}), Completed());
    EXPECT_EQ(0u, controls_.HeldCount());

    // Holding every call, then releasing one name, keeps the others held.
    controls_.Hold();
    ASSERT_EQ(0, Run("a", "4"));
    ASSERT_EQ(0, Run("b", "5"));
    controls_.Release("a");
    EXPECT_EQ((Lines{"a 0 done 4"}), Completed());
    EXPECT_EQ(1u, controls_.HeldCount());
    controls_.Release();
    EXPECT_EQ((Lines{"b 0 done 5"}), Completed());
}

TEST_F(TestControlsTest, CallsAreRecordedWithArgumentsAndResetForgetsEverything) {
    controls_.Record("set", {"null"});
    ASSERT_EQ(0, Run("a", "x"));
    ASSERT_EQ(2u, controls_.Calls().size());
    ASSERT_EQ(1u, controls_.CallsOf("a").size());
    EXPECT_EQ((std::vector<std::string>{"x"}), controls_.CallsOf("a")[0].args);
    controls_.ClearCalls();
    EXPECT_TRUE(controls_.Calls().empty());
    Completed();

    controls_.Hold();
    controls_.ScriptReturn("a", 3);
    ASSERT_EQ(0, Run("b", "held"));
    controls_.Reset();
    EXPECT_EQ(0u, controls_.HeldCount());
    EXPECT_EQ(0, Run("a", "after"));                    // script and hold gone
    EXPECT_EQ((Lines{"a 0 done after"}), Completed());  // the held completion was dropped uncalled
    EXPECT_EQ((Lines{"a"}), controls_.CallNames());
}

}  // namespace
