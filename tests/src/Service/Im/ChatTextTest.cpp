// Chat text: the situations' wire codes, a content written as text, the sensitive-word filter, reading a received
// text back into items, the emoticon list file and the stored form of items.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Service/Im/ChatSituation.h"
#include "Service/Im/ChatText.h"
#include "Service/Im/EmoticonList.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgStore.h"
#include "support/TempDir.h"

namespace {

// Follows chat content in both directions: situations to wire codes and back, items to text
// through an EmoticonList, that text through the word filter, received text back into items, and
// items to their stored JSON and back. The List helper writes a JSON text to a temporary file and
// loads it, because an EmoticonList is filled from a file. The Items helper flattens a content
// into strings, so that whole item sequences can be compared at once. The filter is checked twice,
// against hand-written cases and against a simple second implementation on random input.
Im::EmoticonList List(const std::string& json) {
    vktest::TempDir dir;
    dir.Write("list.json", json);
    Im::EmoticonList list;
    EXPECT_TRUE(list.Load(dir.File("list.json")));
    return list;
}

// The items of a content as "T:text" and "E:code", in order.
std::vector<std::string> Items(const Im::MsgContent& content) {
    std::vector<std::string> items;
    for (int i = 0; i < content.GetItemCount(); ++i) {
        // The pointer is only borrowed; the content keeps owning the item.
        const Im::ImItem* item = content.GetItem(i);
        if (item->GetType() == Im::ImItem::kText) {
            // The type has to be tested first, since static_cast does not check what the item
            // really is.
            items.push_back("T:" + static_cast<const Im::ItemText*>(item)->GetText());
        } else if (item->GetType() == Im::ImItem::kEmoticon) {
            items.push_back("E:" + static_cast<const Im::ItemEmoticon*>(item)->GetCode());
        } else {
            // Any other type is still listed, by its number, so an unexpected gift or picture
            // makes a comparison fail instead of vanishing.
            items.push_back("?" + std::to_string(item->GetType()));
        }
    }
    return items;
}

// The two directions are not mirror images. Situation 6 is sent as an empty code, yet "12" is
// received as 6; "5", "9" and "13" are all received as 4, which is sent as "5". Codes are compared
// as exact text, so "07" and " 7" give 0 just like an unknown code.
TEST(ChatSituation, SituationsTravelAsTheirCodes) {
    const std::vector<std::pair<int, std::string>> sent = {
        {0, ""},   {1, "7"},  {2, "8"}, {3, "6"},   {4, "5"},   {5, ""},    {6, ""},
        {7, "15"}, {8, "18"}, {9, ""},  {16, "16"}, {20, "20"}, {21, "21"}, {42, ""},
    };
    for (const auto& [situation, code] : sent) EXPECT_EQ(Im::SituationCode(situation), code) << situation;
    const std::vector<std::pair<std::string, int>> received = {
        {"7", 1},  {"8", 2},   {"6", 3},   {"5", 4},   {"9", 4}, {"13", 4}, {"12", 6}, {"15", 7},
        {"18", 8}, {"16", 16}, {"20", 20}, {"21", 21}, {"", 0},  {"99", 0}, {"07", 0}, {" 7", 0},
    };
    for (const auto& [code, situation] : received) EXPECT_EQ(Im::SituationOfCode(code), situation) << code;
}

TEST(ChatText, ItemsAreWrittenWithEmoticonNamesInBracketsAndNothingForGiftsAndPictures) {
    const Im::EmoticonList list = List(R"([["0001","smile"]])");
    Im::MsgContent content;
    content.AppendItem(std::make_unique<Im::ItemText>("a "));
    content.AppendItem(std::make_unique<Im::ItemEmoticon>("0001"));
    content.AppendItem(std::make_unique<Im::ItemGift>("10001", "Rose", 10, 2));
    content.AppendItem(std::make_unique<Im::ItemImage>("t1", "t2", "http://x/p.png", "/tmp/p.png"));
    // This code is not in the list, so its name is empty and only the brackets are written.
    content.AppendItem(std::make_unique<Im::ItemEmoticon>("0999"));
    content.AppendItem(std::make_unique<Im::ItemText>(" b"));
    EXPECT_EQ(Im::ContentText(content, list), "a [smile][] b");
}

// Matches are taken from left to right without overlap, so "aaaa" with "aa" gives two
// replacements, "666666". Words run one after another over the current text: "abc" becomes "a666c"
// through "b", and then "a666" is found in it, which leaves "666c". "bbad" and "ababac" check that
// a match is still found when a partial one begins just before it.
TEST(ChatText, TheFilterReplacesEachListedWordWithoutCaseByteForByteAndInListOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
        const char* filtered;
    };
    const std::vector<Case> cases = {
        {"Bad bAD BAD", {"bad"}, "666 666 666"},
        {"badbad", {"bad"}, "666666"},
        {"bbad", {"bad"}, "b666"},
        {"aaaa", {"aa"}, "666666"},
        {"你好坏蛋", {"坏蛋"}, "你好666"},
        {"你好坏蛋", {"坏"}, "你好666蛋"},
        {"ÄBC äbc", {"äbc"}, "ÄBC 666"},  // only ASCII letters fold
        {"abc", {"b", "a666"}, "666c"},   // each word works on the one before's result
        {"abc", {"", "c"}, "ab666"},      // an empty word is skipped
        {"abc", {}, "abc"},
        {"", {"a"}, ""},
        {"ab", {"abc"}, "ab"},
        {"xyab", {"AB"}, "xy666"},           // a listed word in capitals, at the very end
        {"ababac", {"abac"}, "ab666"},       // its first two bytes stand before it too
        {"x", {"X"}, "666"},                 // one byte
        {"abcab", {"abc", "66"}, "6666ab"},  // a word met only in an earlier word's replacement
        {"ab\nAB", {"b\na"}, "a666B"},       // any byte, letters folded on both sides
    };
    for (const Case& c : cases) EXPECT_EQ(Im::ReplaceWords(c.text, c.words), c.filtered) << c.text;
}

// The filter against the rule written plainly (each word in list order, looked for with find in a folded copy), on
// random texts and word lists over a small alphabet, so that words meet, overlap, repeat and arise from replacements.
TEST(ChatText, TheFilterAgreesWithThePlainRuleOnRandomTexts) {
    // Folding changes bytes from A to Z only and keeps the length, so a position found in the
    // folded copy is valid in the original text as well. Bytes of multi-byte characters pass
    // through unchanged.
    auto fold = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    // Handles one word completely before the next, so a later word can match inside text that an
    // earlier replacement produced.
    auto plain = [&fold](std::string current, const std::vector<std::string>& words) {
        for (const std::string& word : words) {
            // An empty needle would be found at every position without moving on, and the loop
            // below would never end.
            if (word.empty()) continue;
            const std::string needle = fold(word);
            std::string out;
            size_t copied = 0;
            size_t match = fold(current).find(needle);
            if (match == std::string::npos) continue;
            const std::string lower = fold(current);
            while (match != std::string::npos) {
                // The kept part comes from the current text and not from the folded copy, so
                // letters outside a match keep their case.
                out.append(current, copied, match - copied);
                out += Im::kWordReplacement;
                // The search goes on behind the match in the text as it was before this word, so a
                // word is not looked for in its own replacement.
                copied = match + needle.size();
                match = lower.find(needle, copied);
            }
            // Adds what follows the last match; without it the end of the text would be lost.
            out.append(current, copied, std::string::npos);
            current = std::move(out);
        }
        return current;
    };
    // The letter a in both cases tests folding, "6" lets words match replacements, and the last
    // entry takes several bytes, so lengths in pieces and in bytes differ.
    const std::vector<std::string> alphabet = {"a", "A", "b", "6", "\n", "中"};
    // The fixed seed gives the same texts in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    auto pick = [&](size_t length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string text = pick(random() % 40);
        std::vector<std::string> words;
        // Makes up to seven words of zero to three pieces each, so empty and repeated words turn
        // up too.
        for (size_t n = random() % 8; n > 0; --n) words.push_back(pick(random() % 4));
        ASSERT_EQ(Im::ReplaceWords(text, words), plain(text, words)) << "round " << round << ": " << text;
    }
}

// Mode 1 applies the first list and mode 2 the second; 0 and 3 leave the text alone. One content
// serves all modes, so filtering must return a new text and leave the items as they are: otherwise
// mode 2 would start from "666 xyz".
TEST(ChatText, TheFilterModeChoosesTheList) {
    const Im::EmoticonList none;
    const std::vector<std::string> general = {"abc"};
    const std::vector<std::string> school = {"xyz"};
    Im::MsgContent content(std::make_unique<Im::ItemText>("abc xyz"));
    const std::vector<std::pair<int, std::string>> modes = {
        {0, "abc xyz"}, {1, "666 xyz"}, {2, "abc 666"}, {3, "abc xyz"}};
    for (const auto& [mode, filtered] : modes) {
        content.SetFilterMode(mode);
        EXPECT_EQ(Im::FilterContentText(content, none, general, school), filtered) << mode;
    }
}

// Only a bracketed name found in the list becomes an emoticon. An unknown one stays in the
// surrounding text, so "a[nope]b" is a single item and not three. A second "[" starts a new
// attempt: in "x[nope[smile]" the text before it is kept and smile is still recognised.
TEST(ChatText, ReceivedTextIsReadIntoTextAndEmoticonItems) {
    const Im::EmoticonList list = List(R"([["0001","smile"],["0002","cry"]])");
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"a[smile]b", {"T:a", "E:0001", "T:b"}},
        {"a[nope]b", {"T:a[nope]b"}},
        {"[smile][cry]", {"E:0001", "E:0002"}},
        {"[[smile]]", {"T:[", "E:0001", "T:]"}},
        {"x[nope[smile]", {"T:x[nope", "E:0001"}},
        {"[smile", {"T:[smile"}},
        {"]smile[", {"T:]smile["}},
        {"[]", {"T:[]"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Im::MsgContent content;
        Im::ParseChatText(content, c.text, list);
        EXPECT_EQ(Items(content), c.items) << c.text;
    }
}

TEST(EmoticonList, TheFirstPairOfACodeOrNameWinsAndBadFilesGiveNoList) {
    // Codes and names are looked up separately, and the first entry wins in each direction: "0001"
    // keeps smile although grin follows, and smile keeps "0001" although "0002" has the same name.
    // Entries that are not a pair of strings are skipped without losing the rest.
    const Im::EmoticonList list = List(R"([["0001","smile"],["0001","grin"],["0002","smile"],["0003"],[4,"x"],"y"])");
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.NameOf("0001"), "smile");
    EXPECT_EQ(list.CodeOf("smile"), "0001");
    EXPECT_EQ(list.CodeOf("grin"), "0001");
    EXPECT_EQ(list.NameOf("0002"), "smile");
    EXPECT_EQ(list.NameOf("0003"), "");

    vktest::TempDir dir;
    Im::EmoticonList bad;
    EXPECT_FALSE(bad.Load(dir.File("missing.json")));
    // Text that is not JSON, an object in place of an array and an empty file all make Load fail
    // and leave the list empty.
    for (const char* text : {"not json", "{\"a\":1}", ""}) {
        dir.Write("list.json", text);
        EXPECT_FALSE(bad.Load(dir.File("list.json"))) << text;
        EXPECT_EQ(bad.Size(), 0u);
    }
}

TEST(MsgStore, ItemsAreStoredAsACompactArrayAndReadBack) {
    Im::MsgContent content;
    content.AppendItem(std::make_unique<Im::ItemText>("a\"b"));
    content.AppendItem(std::make_unique<Im::ItemEmoticon>("0001"));
    content.AppendItem(std::make_unique<Im::ItemGift>("10001", "Rose", 10, 2));
    content.AppendItem(std::make_unique<Im::ItemImage>("t1", "t2", "t3", "/p.png"));
    const std::string stored = Im::ItemsToJson(content);
    // Each item starts with its type number. Text and emoticons add their value, while gifts and
    // pictures store the number alone, so reading back yields only the first two items.
    EXPECT_EQ(stored, R"([[0,"a\"b"],[1,"0001"],[2],[3]])");
    Im::MsgContent back;
    Im::ItemsFromJson(back, stored);
    EXPECT_EQ(Items(back), (std::vector<std::string>{"T:a\"b", "E:0001"}));
    // The last two texts are valid arrays whose entries are unusable: one lacks its value, the
    // other has its type as a string. Such entries add no item.
    for (const char* bad : {"", "oops", "{}", "[[0]]", "[[\"0\",\"x\"]]"}) {
        Im::MsgContent none;
        Im::ItemsFromJson(none, bad);
        EXPECT_EQ(none.GetItemCount(), 0) << bad;
    }
}

}  // namespace
