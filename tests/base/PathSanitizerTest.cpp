// Names from outside input joined to a folder stay inside it.
#include <gtest/gtest.h>

#include "base/PathSanitizer.h"

namespace {

TEST(PathSanitizer, JoinsSafeNamesAndRefusesEscapes) {
    struct Case {
        std::string folder;
        std::string name;
        std::string expected;  // "" = refused
    } cases[] = {
        {"/cache", "a.png", "/cache/a.png"},
        {"/cache/", "a.png", "/cache/a.png"},
        {"/cache", "sub/a.png", "/cache/sub/a.png"},
        {"/cache", "..a", "/cache/..a"},
        {"/cache", "a..", "/cache/a.."},
        {"/cache", "...", "/cache/..."},
        {"", "a", "a"},
        {"/cache", "", ""},
        {"/cache", ".", ""},
        {"/cache", "..", ""},
        {"/cache", "../x", ""},
        {"/cache", "a/../../x", ""},
        {"/cache", "a/./b", ""},
        {"/cache", "/etc/passwd", ""},
        {"/cache", "\\etc", ""},
        {"/cache", "..\\x", ""},
        {"/cache", "a\\..\\..\\x", ""},
        {"/cache", "a//b", ""},
        {"/cache", "a/", ""},
        {"/cache", std::string("a\0b", 3), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::PathSanitizer::Join(c.folder, c.name), c.expected) << "'" << c.name << "'";
        EXPECT_EQ(base::PathSanitizer::IsSafeName(c.name), !c.expected.empty()) << "'" << c.name << "'";
    }
}

TEST(PathSanitizer, AFileNameJoinsOnlyAsOneFileDirectlyInTheFolder) {
    EXPECT_EQ(base::PathSanitizer::JoinFileName("/d/avatar_png", "138.png"), "/d/avatar_png/138.png");
    EXPECT_EQ(base::PathSanitizer::JoinFileName("/d/avatar_png/", "a..b.png"), "/d/avatar_png/a..b.png");
    for (const std::string name : {"a/b.png", "a\\b.png", "../evil.png", "..", "", "x/"}) {
        EXPECT_EQ(base::PathSanitizer::JoinFileName("/d/avatar_png", name), "") << name;
    }
}

}  // namespace
