/*
 * Checks the store by itself, without files or timers: what its change event reports for each kind
 * of setter, and how value handles read and write through it.
 */
#include <gtest/gtest.h>

#include "Service/Config/ConfigStore.h"

namespace {

TEST(ConfigStore, SettersFireTheChangeEventEvenForEqualValues) {
    ConfigStore store;
    std::vector<std::string> seen;
    store.changeEvent += [&](const std::string& k, const std::string& o, const std::string& n) {
        seen.push_back(k + ":" + o + ">" + n);
    };
    store.SetString("k", "v");
    store.SetString("k", "v");
    store.SetBool("b", true);
    store.SetInt("i", -3);
    // A handle for a missing key can be written: the event reports an empty old value, then x as
    // the old value of 4.
    store.Get("j").SetString("x");
    store.Get("j").SetInt(4);
    EXPECT_EQ(seen, (std::vector<std::string>{"k:>v", "k:v>v", "b:>true", "i:>-3", "j:>x", "j:x>4"}));
}

TEST(ConfigStore, ValueHandlesReadThroughTheStore) {
    ConfigStore store;
    store.Parse("n=42\nempty=\n");
    // A missing key and an empty value both read as 0.
    EXPECT_EQ(store.Get("absent").AsInt(), 0);
    EXPECT_EQ(store.Get("empty").AsUInt(), 0u);
    EXPECT_EQ(store.Get("n").AsInt(), 42);
    EXPECT_EQ(store.Get("n").AsUInt(), 42u);
    EXPECT_EQ(store.Get("n").AsString(), "42");
}

}  // namespace
