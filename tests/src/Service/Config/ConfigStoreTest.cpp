#include <gtest/gtest.h>

#include "Service/Config/ConfigStore.h"

namespace {

TEST(ConfigStore, FiveLineExampleLoadsAndSavesByteForByte) {
    ConfigStore store;
    std::vector<int> dropped;
    store.Parse("a=1\r\n# comment\r\nb=x=y\r\nno equals sign\r\na=2\r\n", &dropped);
    EXPECT_EQ(store.Find("a", ""), "1");
    EXPECT_EQ(store.Find("b", ""), "x=y");
    EXPECT_EQ(store.Entries().size(), 2u);
    EXPECT_EQ(store.Comments(), std::vector<std::string>{"# comment"});
    EXPECT_EQ(dropped, std::vector<int>{4});
    EXPECT_EQ(store.Serialize(), "a=1\nb=x=y\n# comment\n");
}

TEST(ConfigStore, BlanksStayInKeysAndValues) {
    ConfigStore store;
    store.Parse(" key = value");
    EXPECT_EQ(store.Find(" key ", "none"), " value");
    EXPECT_EQ(store.Find("key", "none"), "none");
    EXPECT_EQ(store.Serialize(), " key = value\n");
}

TEST(ConfigStore, LastLineWithoutLfAndEmptyLines) {
    ConfigStore store;
    store.Parse("\n\nz=9\n\nc=3");
    EXPECT_EQ(store.Serialize(), "c=3\nz=9\n");
}

TEST(ConfigStore, TypedReads) {
    ConfigStore store;
    store.Parse("t=TRUE\nf=false\none=1\nempty=\nn=42\nneg=-7\n");
    struct Case {
        const char* key;
        bool def;
        bool expect;
    };
    const Case bools[] = {{"t", false, true},  {"f", true, false},    {"one", false, false},
                          {"one", true, true}, {"empty", true, true}, {"absent", false, false}};
    for (const auto& c : bools) EXPECT_EQ(store.GetBool(c.key, c.def), c.expect) << c.key;
    EXPECT_EQ(store.GetInt("n", 5), 42);
    EXPECT_EQ(store.GetInt("neg", 5), -7);
    EXPECT_EQ(store.GetInt("absent", 5), 5);
    EXPECT_EQ(store.GetInt("empty", 5), 5);
    EXPECT_EQ(store.GetUInt("n", 1), 42u);
    EXPECT_EQ(store.GetUInt("empty", 1), 1u);
    EXPECT_EQ(store.Get("absent").AsInt(), 0);
    EXPECT_EQ(store.Get("n").AsInt(), 42);
    EXPECT_EQ(store.Get("n").AsUInt(), 42u);
    EXPECT_EQ(store.Get("n").AsString(), "42");
}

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
    store.Get("j").SetString("x");
    store.Get("j").SetInt(4);
    EXPECT_EQ(seen, (std::vector<std::string>{"k:>v", "k:v>v", "b:>true", "i:>-3", "j:>x", "j:x>4"}));
}

TEST(ConfigStore, ClearKeepsCommentsAndParseKeepsPresentKeys) {
    ConfigStore store;
    store.Parse("# c\nk=1\n");
    store.Parse("k=2\nm=3\n");
    EXPECT_EQ(store.Find("k", ""), "1");
    store.Clear();
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(store.Serialize(), "# c\n");
}

}  // namespace
