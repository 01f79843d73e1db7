// The thread checker: in debug builds a check on a thread that does not own the object calls the failure handler
// with the check's place; in release builds nothing of it is left.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/ThreadChecker.h"

namespace {

class Owned {
public:
    void Touch() { VK_DCHECK_CALLED_ON_VALID_THREAD(checker_); }
    void Move() { VK_DETACH_FROM_THREAD(checker_); }

private:
    [[maybe_unused]] int value_ = 0;
    VK_THREAD_CHECKER(checker_);
};

struct Plain {
    int value_ = 0;
};

// Collects failures instead of aborting while it lives.
class Failures {
public:
    Failures() {
        previous_ = base::ThreadChecker::SetFailureHandler([this](const std::string& m) { messages.push_back(m); });
    }
    ~Failures() { base::ThreadChecker::SetFailureHandler(std::move(previous_)); }
    std::vector<std::string> messages;

private:
    base::ThreadChecker::FailureHandler previous_;
};

#ifndef NDEBUG

TEST(ThreadChecker, CallOnAnotherThreadFiresWithTheCallersPlace) {
    Failures failures;
    Owned owned;
    owned.Touch();  // attaches to this thread
    std::thread([&] { owned.Touch(); }).join();
    ASSERT_EQ(failures.messages.size(), 1u);
    EXPECT_NE(failures.messages[0].find("ThreadCheckerTest.cpp:"), std::string::npos) << failures.messages[0];
    owned.Touch();
    EXPECT_EQ(failures.messages.size(), 1u);
}

TEST(ThreadChecker, FirstUseAttachesAndDetachLetsTheObjectMove) {
    Failures failures;
    Owned owned;
    std::thread([&] {
        owned.Touch();  // first use: this thread owns it now
        owned.Move();
    }).join();
    owned.Touch();  // attaches here after the detach
    EXPECT_TRUE(failures.messages.empty());
    std::thread([&] { owned.Touch(); }).join();
    EXPECT_EQ(failures.messages.size(), 1u);
}

TEST(ThreadCheckerDeathTest, DefaultHandlerAbortsOnAWrongThreadCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Owned owned;
            owned.Touch();
            std::thread([&] { owned.Touch(); }).join();
        },
        "does not own the object");
}

#else

TEST(ThreadChecker, ReleaseBuildKeepsNoMemberAndNeverFires) {
    static_assert(sizeof(Owned) == sizeof(Plain), "a release checker takes no room");
    Failures failures;
    Owned owned;
    owned.Touch();
    std::thread([&] { owned.Touch(); }).join();
    EXPECT_TRUE(failures.messages.empty());
}

#endif

}  // namespace
