// The library's key/value text store and settings.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/KeyValueStore.h"

using VKLIVE_COMMON::KeyValueStore;

namespace {

// Pins down how the key/value store parses text, resolves duplicates, falls back to defaults,
// reads integers and behaves under threads. Each test but the last works on stores of its own, so
// values do not carry over between them; the last one checks the shared Settings store by address.
TEST(KeyValueStoreTest, LoadsLinesCommentsAndFirstEqualsSign) {
    KeyValueStore store;
    int taken = store.LoadFromText("# comment\r\na=1\r\nb=x=y\nnoequals\n\n=empty\nc=\nlast=z");
    // The five are a, b, the empty key, c and last; the comment, the blank line and the line
    // without an equals sign are not counted.
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(store.Get("a"), "1");
    EXPECT_EQ(store.Get("b"), "x=y");
    EXPECT_EQ(store.Get(""), "empty");
    EXPECT_EQ(store.Get("c", "dflt"), "");
    EXPECT_EQ(store.Get("last"), "z");
    EXPECT_FALSE(store.Has("noequals"));
    EXPECT_FALSE(store.Has("# comment"));
}

TEST(KeyValueStoreTest, FirstOccurrenceInOneTextWins) {
    KeyValueStore store;
    store.LoadFromText("k=first\nk=second\n");
    EXPECT_EQ(store.Get("k"), "first");
    // Keeping the first value holds only within one text: a later load replaces what an earlier
    // one stored.
    store.LoadFromText("k=third\n");
    EXPECT_EQ(store.Get("k"), "third");
}

TEST(KeyValueStoreTest, GetFallsBackToDefaultsThenToTheGivenDefault) {
    KeyValueStore store;
    EXPECT_EQ(store.Get("x.y", "given"), "given");
    store.SetDefault("x.y", "registered");
    EXPECT_EQ(store.Get("x.y", "given"), "registered");
    store.Set("x.y", "set");
    EXPECT_EQ(store.Get("x.y", "given"), "set");
    // Clear drops set values but keeps registered defaults, so the lookup falls back to
    // "registered" and not to "given".
    store.Clear();
    EXPECT_EQ(store.Get("x.y", "given"), "registered");
}

TEST(KeyValueStoreTest, IntegersReadStrictly) {
    KeyValueStore store;
    store.SetInt("n", -42);
    store.Set("bad", "12x");
    EXPECT_EQ(store.GetInt("n", 0), -42);
    // A number with trailing text is refused whole, so "12x" gives the default 7 and not 12.
    EXPECT_EQ(store.GetInt("bad", 7), 7);
    EXPECT_EQ(store.GetInt("missing", 9), 9);
}

TEST(KeyValueStoreTest, TextRoundTrip) {
    KeyValueStore a;
    a.Set("logfilenames", ";vksdk_1.log");
    a.Set("b", "2");
    KeyValueStore b;
    b.LoadFromText(a.ToText());
    EXPECT_EQ(b.Get("logfilenames"), ";vksdk_1.log");
    EXPECT_EQ(b.Get("b"), "2");
}

TEST(KeyValueStoreTest, ConcurrentUseIsSafe) {
    KeyValueStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread writes its own key while all of them read k0, so reads overlap with
                // the first thread's writes.
                store.SetInt("k" + std::to_string(t), i);
                (void)store.Get("k0");
            }
        });
    for (auto& th : threads) th.join();
    // Only one thread writes k3, so after the joins its last value, 499, is certain.
    EXPECT_EQ(store.GetInt("k3", 0), 499);
}

TEST(KeyValueStoreTest, SettingsIsOneProcessWideStore) {
    EXPECT_EQ(&VKLIVE_COMMON::Settings(), &VKLIVE_COMMON::Settings());
}

}  // namespace
