/*
 * Checks Base64 encoding, with and without line breaks, against a strict and a loose decoder. The
 * encoder tests feed their output or expected text back through the strict decoder, so both
 * directions must agree. The strict decoder answers false for malformed text, while the loose one
 * returns whatever it could decode.
 */
#include <gtest/gtest.h>

#include "base/Base64.h"

namespace {

TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // The last plain text is read as a C string and ends at its zero byte, so two bytes are
    // encoded and the result is padded. The check after the loop passes the length to cover all
    // three bytes.
    for (Case c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
                   Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}, Case{"\xff\xfe\x00", "//4="}}) {
        EXPECT_EQ(base::Base64Encode(c.plain), c.encoded) << c.plain;
        std::string back;
        ASSERT_TRUE(base::Base64Decode(c.encoded, &back)) << c.encoded;
        EXPECT_EQ(back, std::string(c.plain)) << c.encoded;
    }
    EXPECT_EQ(base::Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Base64, LinesHoldNineteenGroupsAndOnlyCompleteLinesEndWithCrLf) {
    struct Case {
        size_t bytes;
        std::string layout;  // "L" for a line of 76 characters plus CR LF, then the count of further characters
        size_t lines;
        size_t tailChars;
        const char* tailPad;
    };
    // 19 groups of 3 bytes make 57 bytes and 76 characters. 56 bytes also give 76 characters, but
    // the last group is padded and incomplete, so no CR LF follows; 58 bytes give one full line
    // and a padded group of four.
    for (Case c : {Case{56, "", 0, 76, "="}, Case{57, "", 1, 0, ""}, Case{58, "", 1, 4, "=="}, Case{114, "", 2, 0, ""},
                   Case{3, "", 0, 4, ""}}) {
        std::string input(c.bytes, 'x');
        std::string out = base::Base64EncodeLines(input);
        // A full line takes 78 characters with its CR LF, so 114 bytes give 156.
        ASSERT_EQ(out.size(), c.lines * 78 + c.tailChars) << c.bytes;
        for (size_t i = 0; i < c.lines; ++i) {
            EXPECT_EQ(out.substr(i * 78 + 76, 2), "\r\n") << c.bytes;
            EXPECT_EQ(out.substr(i * 78, 76).find_first_of("\r\n="), std::string::npos) << c.bytes;
        }
        std::string tail = out.substr(c.lines * 78);
        EXPECT_EQ(tail.find_first_of("\r\n"), std::string::npos) << c.bytes;
        if (*c.tailPad) {
            EXPECT_EQ(tail.substr(tail.size() - std::string(c.tailPad).size()), c.tailPad) << c.bytes;
        }
        std::string back;
        ASSERT_TRUE(base::Base64Decode(out, &back));
        EXPECT_EQ(back, input);
    }
}

TEST(Base64, RefusesCharactersOutsideTheAlphabetAndBadLengths) {
    // Starts non-empty to show that a refused text clears the output instead of leaving the old
    // content.
    std::string out = "kept?";
    EXPECT_FALSE(base::Base64Decode("Zm9*", &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(base::Base64Decode("Zm9", &out));
    EXPECT_FALSE(base::Base64Decode("Z===", &out));
    // Padding only ends the last group; bytes above ASCII are outside the alphabet.
    EXPECT_FALSE(base::Base64Decode("Zg==Zm9v", &out));
    EXPECT_FALSE(base::Base64Decode("Zm=v", &out));
    EXPECT_FALSE(base::Base64Decode("Zm9\xC3", &out));
    // CR LF is tolerated even in the middle of a group, which decoding the output of
    // Base64EncodeLines depends on.
    EXPECT_TRUE(base::Base64Decode("Zm\r\n9v", &out));
    EXPECT_EQ(out, "foo");
}

TEST(Base64, LooseDecodingSkipsOrStopsAtForeignCharacters) {
    // A misplaced "=" counts as a foreign character too: skipping reads on past it to "foobar",
    // stopping ends at "foo".
    struct Case {
        const char* text;
        base::Base64Foreign foreign;
        std::string plain;
    } cases[] = {
        {"Zm9v\r\nYmFy", base::Base64Foreign::kSkip, "foobar"},
        {"Zm9v YmE=", base::Base64Foreign::kSkip, "fooba"},
        {"Zm9v=YmFy", base::Base64Foreign::kSkip, "foobar"},
        {"Zm9v=YmFy", base::Base64Foreign::kStop, "foo"},
        {"Zm9v!YmFy", base::Base64Foreign::kStop, "foo"},
        {"Zm8", base::Base64Foreign::kStop, "fo"},  // a last group of three characters: two bytes
        {"Zg", base::Base64Foreign::kStop, "f"},
        {"Z", base::Base64Foreign::kSkip, ""},  // a lone character: none
        {"", base::Base64Foreign::kSkip, ""},
        {"//4A", base::Base64Foreign::kStop, std::string("\xff\xfe\x00", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(base::Base64DecodeLoose(c.text, c.foreign), c.plain) << c.text;
}

}  // namespace
