// The weak token: callbacks learn whether the object that started them still lives.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/WeakToken.h"

namespace {

// Checks that a Ref reports valid until its WeakToken is destroyed or invalidated, that a copy
// ends with it, and that a default Ref is not valid.
TEST(WeakToken, RefIsValidUntilItsTokenIsDestroyed) {
    auto token = std::make_unique<base::WeakToken>();
    base::WeakToken::Ref ref = token->Token();
    base::WeakToken::Ref copy = ref;
    EXPECT_TRUE(ref.IsValid());
    EXPECT_TRUE(copy.IsValid());
    token.reset();
    EXPECT_FALSE(ref.IsValid());
    EXPECT_FALSE(copy.IsValid());
}

TEST(WeakToken, InvalidateEndsEarlierRefsOnly) {
    base::WeakToken token;
    base::WeakToken::Ref before = token.Token();
    // The token stays usable: only the refs handed out so far end, and one taken afterwards starts
    // valid.
    token.Invalidate();
    base::WeakToken::Ref after = token.Token();
    EXPECT_FALSE(before.IsValid());
    EXPECT_TRUE(after.IsValid());
}

TEST(WeakToken, DefaultRefIsNeverValid) {
    base::WeakToken::Ref ref;
    EXPECT_FALSE(ref.IsValid());
}

TEST(WeakToken, RefChecksFromAnotherThreadSeeTheEnd) {
    auto token = std::make_unique<base::WeakToken>();
    base::WeakToken::Ref ref = token->Token();
    token.reset();
    // Starts true so that the expectation passes only if the thread really wrote false; join
    // orders that write before the read.
    bool valid = true;
    std::thread([&] { valid = ref.IsValid(); }).join();
    EXPECT_FALSE(valid);
}

}  // namespace
