// Joining several results into one completion with the first error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/WhenAllTask.h"

namespace {

// Checks that WhenAllTask gathers several results and reports once, with the first non-zero code.
// Results arrive through AddResult or through the closures from TaskCallback, and the expected
// count is given to Create or later to SetTotal. Done records what the completion delivers; its
// callback captures this, so a Done must outlive any call of it. Its starting code of -1 tells
// "not called" from success, which is 0.
struct Done {
    int calls = 0;
    int code = -1;
    std::string text;
    WhenAllTask::ResultCallback Callback() {
        return [this](int c, std::string t) {
            ++calls;
            code = c;
            text = std::move(t);
        };
    }
};

TEST(WhenAllTask, CompletesOnceAfterTheLastResultWithTheFirstError) {
    Done done;
    std::weak_ptr<WhenAllTask> watch;
    {
        auto task = WhenAllTask::Create(2, done.Callback());
        watch = task;
        WhenAllTask::ResultCallback first = task->TaskCallback();
        WhenAllTask::ResultCallback second = task->TaskCallback();
        task.reset();  // the sub-operations' callbacks keep it alive
        first(0, "ignored text");
        EXPECT_EQ(done.calls, 0);
        second(7, "dropped by the task callback");
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 7);
        // The code 7 gets through but its text does not; text given to AddResult directly is kept.
        EXPECT_EQ(done.text, "");
    }
    EXPECT_TRUE(watch.expired());
}

TEST(WhenAllTask, SuspendedTaskCompletesWhenTheTotalIsSet) {
    Done done;
    auto task = WhenAllTask::Create(done.Callback());
    task->AddResult(0);
    task->AddResult(0);
    task->AddResult(0);
    EXPECT_EQ(done.calls, 0);
    // Three results are already counted, so setting the total to 3 completes the task inside this
    // call.
    task->SetTotal(3);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(done.text, "");
}

TEST(WhenAllTask, FirstErrorKeepsItsText) {
    Done done;
    auto task = WhenAllTask::Create(3, done.Callback());
    task->AddResult(4, "first");
    task->AddResult(5, "second");
    // A success still counts towards the total of 3 and does not clear the recorded error 4.
    task->AddResult(0);
    EXPECT_EQ(done.code, 4);
    EXPECT_EQ(done.text, "first");
}

TEST(WhenAllTask, ResultAfterCompletionIsIgnored) {
    Done done;
    auto task = WhenAllTask::Create(1, done.Callback());
    WhenAllTask::ResultCallback late = task->TaskCallback();
    task->AddResult(0);
    // The task is complete, so neither this error nor the larger total below may call back again.
    late(9, "late");
    task->SetTotal(5);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 0);
    EXPECT_TRUE(task->Completed());
}

TEST(WhenAllTask, ZeroExpectedCompletesAtTheFirstResult) {
    Done done;
    auto task = WhenAllTask::Create(0, done.Callback());
    // Code 3 shows that a total of 0 does not complete the task in Create, before a result exists.
    task->AddResult(3);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, 3);
}

TEST(WhenAllTask, TaskThatNeverCompletesIsFreedWithItsLastHandle) {
    Done done;
    std::weak_ptr<WhenAllTask> watch;
    {
        auto task = WhenAllTask::Create(5, done.Callback());
        watch = task;
        // One result of five. The temporary closure dies with this statement, which leaves task as
        // the last owner.
        task->TaskCallback()(0, "");
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(done.calls, 0);
}

}  // namespace
