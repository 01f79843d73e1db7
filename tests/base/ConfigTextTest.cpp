// The configuration text format: how lines are split and read, and how entries are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ConfigText.h"

namespace {

// Each line as "<number> <kind> <key>|<value>" or "<number> <kind> <text>".
std::vector<std::string> Lines(const std::string& text, base::TrailingCr trailingCr = base::TrailingCr::kKeep) {
    std::vector<std::string> out;
    base::ParseConfigText(
        text,
        [&out](const base::ConfigLine& line) {
            const std::string number = std::to_string(line.number);
            switch (line.kind) {
                case base::ConfigLine::kPair:
                    out.push_back(number + " pair " + line.key + "|" + line.value);
                    return;
                case base::ConfigLine::kComment:
                    out.push_back(number + " comment " + line.text);
                    return;
                case base::ConfigLine::kMalformed:
                    out.push_back(number + " malformed " + line.text);
                    return;
            }
        },
        trailingCr);
    return out;
}

TEST(ConfigText, ReadsPairsCommentsAndMalformedLinesWithTheirNumbers) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a=1", {"1 pair a|1"}},
        {"a=1\r\n# c\r\nb=x=y\r\nno sign\r\na=2\r\n",
         {"1 pair a|1", "2 comment # c", "3 pair b|x=y", "4 malformed no sign", "5 pair a|2"}},
        {"\n\nz=9\n\nc=", {"3 pair z|9", "5 pair c|"}},
        {" key = value\t", {"1 pair  key | value\t"}},
        {"=v\n #x\n", {"1 pair |v", "2 malformed  #x"}},
        {"\r\n\r\n", {}},
        {"k=v\r\r\n", {"1 pair k|v\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST(ConfigText, CarriageReturnEndingTheTextIsKeptUnlessAskedToDrop) {
    EXPECT_EQ(Lines("a=1\nb=2\r"), (std::vector<std::string>{"1 pair a|1", "2 pair b|2\r"}));
    EXPECT_EQ(Lines("a=1\nb=2\r", base::TrailingCr::kDrop), (std::vector<std::string>{"1 pair a|1", "2 pair b|2"}));
    EXPECT_EQ(Lines("a=1\n\r"), (std::vector<std::string>{"1 pair a|1", "2 malformed \r"}));
    EXPECT_EQ(Lines("a=1\n\r", base::TrailingCr::kDrop), (std::vector<std::string>{"1 pair a|1"}));
}

TEST(ConfigText, WritesEntriesInKeyOrderThenComments) {
    EXPECT_EQ(base::WriteConfigText({}), "");
    EXPECT_EQ(base::WriteConfigText({{"b", "2"}, {"a", ""}, {" k ", " v "}}), " k = v \na=\nb=2\n");
    EXPECT_EQ(base::WriteConfigText({{"a", "1"}}, {"# one", "#two"}), "a=1\n# one\n#two\n");
    // A line that ends in CR keeps it through the CR LF line end that reading takes off.
    EXPECT_EQ(base::WriteConfigText({{"k", "v\r"}, {"m", "\r"}}, {"#c\r"}), "k=v\r\r\nm=\r\r\n#c\r\r\n");
    EXPECT_EQ(Lines(base::WriteConfigText({{"k", "v\r"}})), std::vector<std::string>{"1 pair k|v\r"});
}

}  // namespace
