// The one JSON reader: faults of every kind become failures with a description, for jsoncpp and jansson alike, and
// nesting past the bound is refused before either parser recurses into it.
#include <gtest/gtest.h>

#include <string>

#include "base/JsonRead.h"
#include "support/TempDir.h"

namespace {

std::string Nested(int depth, const std::string& inner = "1") {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(JsonReadTest, EveryFaultIsAFailureWithItsDescriptionForBothParsers) {
    struct Case {
        std::string text;
        std::string said;  // a part of the description
    };
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"a\":", "not JSON"},
        {"<html>", "not JSON"},
        {Nested(base::kJsonMaxDepth + 1), "nested deeper than 128 levels at offset 128"},
        {"{\"a\":" + Nested(100'000), "nested deeper than 128 levels at offset 132"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Json::Value value(7);
        std::string error;
        EXPECT_FALSE(base::ReadJson(c.text, &value, &error));
        EXPECT_TRUE(value.isNull()) << "a failed read hands over nothing";
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line for a log: " << error;

        error.clear();
        EXPECT_EQ(base::ReadJansson(c.text, 0, &error), nullptr);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

TEST(JsonReadTest, TheBoundItselfIsReadAndBracketsInStringsAndCommentsDoNotCount) {
    Json::Value value;
    ASSERT_TRUE(base::ReadJson(Nested(base::kJsonMaxDepth), &value));
    EXPECT_TRUE(value.isArray());
    EXPECT_NE(base::ReadJansson(Nested(base::kJsonMaxDepth), 0), nullptr);

    const std::string brackets = "{\"a\":\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"}";
    ASSERT_TRUE(base::ReadJson(brackets, &value));
    EXPECT_EQ(value["a"].asString().size(), 1001u);
    EXPECT_NE(base::ReadJansson(brackets, 0), nullptr);
    EXPECT_TRUE(base::ReadJson("// [[[[[\n/* {{{{ */ [1]", &value));
    EXPECT_EQ(base::JsonTooDeepAt(std::string(500, '[') + std::string(500, ']'), 500), std::string::npos);
    EXPECT_EQ(base::JsonTooDeepAt("[[[]]]", 2), 2u);
}

TEST(JsonReadTest, TheRulesDecideOnTrailingTextAndRepeatedKeys) {
    struct Case {
        const char* text;
        base::JsonReadRules rules;
        bool read;
    };
    const Case cases[] = {
        {R"({"a":1} trailing)", {}, true},
        {R"({"a":1} trailing)", {.failIfExtra = true}, false},
        {R"({"a":1,"a":2})", {}, true},
        {R"({"a":1,"a":2})", {.rejectDupKeys = true}, false},
    };
    for (const Case& c : cases) {
        Json::Value value;
        EXPECT_EQ(base::ReadJson(c.text, &value, nullptr, c.rules), c.read) << c.text;
    }
    // jansson: text after the value is always a fault; repeated keys as its flags say.
    EXPECT_EQ(base::ReadJansson(R"({"a":1} {"b":2})", 0), nullptr);
    EXPECT_EQ(base::ReadJansson(R"({"a":1} {"b":2})", JSON_DISABLE_EOF_CHECK), nullptr);
    EXPECT_NE(base::ReadJansson(R"({"a":1,"a":2})", 0), nullptr);
    EXPECT_EQ(base::ReadJansson(R"({"a":1,"a":2})", JSON_REJECT_DUPLICATES), nullptr);
    // A NUL byte inside the text is no end of it.
    EXPECT_EQ(base::ReadJansson(std::string("{}\0{}", 5), 0), nullptr);
}

TEST(JsonReadTest, AFileIsReadWholeAndItsFaultsCarryTheirLine) {
    vktest::TempDir dir("json-read");
    const std::string path = dir.File("a.json");
    dir.Write("a.json", "{\n\"a\": 1,\n\"a\": 2\n}");
    std::string error;
    int line = -1;
    EXPECT_EQ(base::ReadJanssonFile(path, JSON_REJECT_DUPLICATES, &error, &line), nullptr);
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(base::ReadJanssonFile(path, 0, &error, &line), nullptr);
    EXPECT_EQ(base::ReadJanssonFile(dir.File("missing.json"), 0, &error, &line), nullptr);
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
