// Cancel tokens and result delivery: code 2 after a cancel, the token dropped, exactly one delivery.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Module/CmdCbToken.h"
#include "Module/InvokeResult.h"
#include "Module/PostCbToken.h"

namespace {

// The defaulted comparison lets a test compare a whole list of deliveries, which checks codes,
// texts and their number together.
struct Call {
    int code;
    std::string text;
    bool operator==(const Call&) const = default;
};

// A token kind that only keeps a flag, as another layer might define one.
class FlagToken : public CancelToken {
public:
    // Sets the flag and delivers nothing, so whatever a test sees delivered with this token comes
    // from InvokeResult.
    void Cancel() override { cancelled_ = true; }
    bool IsCancelled() override { return cancelled_; }

private:
    bool cancelled_ = false;
};

TEST(InvokeResult, DeliversTheCodeAndDropsTheToken) {
    std::vector<Call> calls;
    CancelTokenPtr token = std::make_shared<CmdCbToken>();
    // The weak pointer shows whether the token object is really gone, not just whether one
    // variable was emptied.
    std::weak_ptr<CancelToken> watch = token;
    InvokeResult([&](int c, std::string t) { calls.push_back({c, t}); }, 0, "ok", token);
    EXPECT_EQ(calls, (std::vector<Call>{{0, "ok"}}));
    EXPECT_EQ(token, nullptr);
    EXPECT_TRUE(watch.expired());
}

// InvokeResult replaces the code by 2 but keeps the text: 0 with "late" arrives as 2 with "late",
// and 5 with "x" as 2 with "x".
TEST(InvokeResult, CancelledTokenGivesCodeTwoWithTheTextAndIsReleased) {
    std::vector<Call> calls;
    CancelTokenPtr token = std::make_shared<FlagToken>();
    std::weak_ptr<CancelToken> watch = token;
    token->Cancel();
    InvokeResult([&](int c, std::string t) { calls.push_back({c, t}); }, 0, "late", token);
    EXPECT_EQ(calls, (std::vector<Call>{{2, "late"}}));
    EXPECT_TRUE(watch.expired());

    // The same with a command token that holds no completion (cancelling only marks it).
    auto cmd = std::make_shared<CmdCbToken>();
    CancelTokenPtr cmdToken = cmd;
    cmd->Cancel();
    InvokeResult([&](int c, std::string t) { calls.push_back({c, t}); }, 5, "x", cmdToken);
    EXPECT_EQ(calls.back(), (Call{2, "x"}));
}

// Releasing the token must not depend on there being a completion. The empty function must also be
// tested before use, since calling it would throw std::bad_function_call.
TEST(InvokeResult, EmptyCompletionStillReleasesTheToken) {
    CancelTokenPtr token = std::make_shared<FlagToken>();
    std::weak_ptr<CancelToken> watch = token;
    token->Cancel();
    InvokeResult(ResultCallback(), 0, "", token);
    EXPECT_TRUE(watch.expired());
    InvokeResult(ResultCallback(), 0, "");  // no token, no completion: nothing happens
}

// Without a token there is nothing to cancel, so the code 3 passes through unchanged.
TEST(InvokeResult, NullTokenDeliversTheGivenCode) {
    std::vector<Call> calls;
    InvokeResult([&](int c, std::string t) { calls.push_back({c, t}); }, 3, "net", nullptr);
    EXPECT_EQ(calls, (std::vector<Call>{{3, "net"}}));
}

// The completion must get the caller's own pointer, not one to a copy. The empty completion at the
// end must be skipped here too.
TEST(InvokeResult, RecordFormPassesTheRecord) {
    int record = 42;
    int* seen = nullptr;
    std::function<void(int, std::string, int*)> cb = [&](int, std::string, int* r) { seen = r; };
    InvokeResult(cb, 0, "", &record);
    EXPECT_EQ(seen, &record);
    InvokeResult(std::function<void(int, std::string, int*)>(), 0, "", &record);
}

// The first Cancel delivers code 2 with an empty text at once; the second finds nothing left to
// call.
TEST(CmdCbToken, CancelCallsTheHeldCompletionOnceWithCodeTwo) {
    std::vector<Call> calls;
    auto token = std::make_shared<CmdCbToken>([&](int c, std::string t) { calls.push_back({c, t}); });
    EXPECT_FALSE(token->IsCancelled());
    token->Cancel();
    token->Cancel();
    EXPECT_TRUE(token->IsCancelled());
    EXPECT_EQ(calls, (std::vector<Call>{{2, ""}}));
    // The request's own result after that is not delivered a second time.
    CancelTokenPtr requestRef = token;
    // Unlike the cancelled token without a completion above, this one has already delivered its 2,
    // so InvokeResult must stay silent and the count stays at 1.
    InvokeResult([&](int c, std::string t) { calls.push_back({c, t}); }, 0, "done", requestRef);
    EXPECT_EQ(calls.size(), 1u);
}

// Two references share one token. InvokeResult clears only the request's reference, so the object
// lives on in `caller`. It must also have disarmed the held completion, or this Cancel would add a
// second delivery with code 2.
TEST(CmdCbToken, LateCancelAfterTheResultDoesNothing) {
    std::vector<Call> calls;
    auto completion = [&](int c, std::string t) { calls.push_back({c, t}); };
    auto caller = std::make_shared<CmdCbToken>(completion);
    CancelTokenPtr requestRef = caller;
    InvokeResult(completion, 0, "done", requestRef);
    EXPECT_EQ(requestRef, nullptr);
    caller->Cancel();  // the caller still holds its handle: no freed memory, no second call
    EXPECT_EQ(calls, (std::vector<Call>{{0, "done"}}));
}

// Cancel itself makes the call, without waiting for a result, and the second Cancel adds nothing.
// A token made without a completion is only marked as cancelled.
TEST(PostCbToken, CancelCallsTheInternalCompletionAtOnceAndOnlyOnce) {
    std::vector<Call> calls;
    auto token = std::make_shared<PostCbToken>([&](int c, const std::string& t) { calls.push_back({c, t}); });
    token->Cancel();
    token->Cancel();
    EXPECT_TRUE(token->IsCancelled());
    EXPECT_EQ(calls, (std::vector<Call>{{2, ""}}));
    PostCbToken empty;
    empty.Cancel();
    EXPECT_TRUE(empty.IsCancelled());
}

}  // namespace
