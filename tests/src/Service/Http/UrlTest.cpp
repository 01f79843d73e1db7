// The URL model: parsing, building, query and signing texts.
#include <gtest/gtest.h>

#include "base/Url.h"

namespace {

// Checks base::Url from both ends: texts are parsed and compared field by field, and URLs put
// together through setters and AddParam are compared as a full URL, as a query and as the joined
// text used for signing. Parsing cases sit in tables, and a failing row prints its input text.
// Every test builds its own Url objects, so no state passes between tests. Parameters keep the
// order in which they were added until SortParams is called.
struct ParseCase {
    const char* text;
    const char* scheme;
    const char* host;
    uint16_t port;
    const char* path;
    std::vector<base::UrlParam> params;
    const char* rebuilt;
};

// A rebuilt text need not equal its input. Without "://" all fields stay empty and the result is a
// bare "://". In "flag&x=1&e=&y=a=b" the list keeps flag and e with empty values, but ToString
// leaves them out and gives "x=1&y=a=b". A parameter is split at its first "=", so y holds "a=b",
// and "%41" is stored without decoding.
TEST(UrlTest, ParsesAndRebuildsTexts) {
    const ParseCase cases[] = {
        {"s://h:8443/a/b?x=1&y=2", "s", "h", 8443, "/a/b", {{"x", "1"}, {"y", "2"}}, "s://h:8443/a/b?x=1&y=2"},
        {"no scheme mark", "", "", 0, "", {}, "://"},
        {"s://h/p:80", "s", "h", 0, "/p:80", {}, "s://h/p:80"},
        {"s://h:81", "s", "h", 81, "", {}, "s://h:81"},
        {"s://h", "s", "h", 0, "", {}, "s://h"},
        {"s://h/a?flag&x=1&e=&y=a=b",
         "s",
         "h",
         0,
         "/a",
         {{"flag", ""}, {"x", "1"}, {"e", ""}, {"y", "a=b"}},
         "s://h/a?x=1&y=a=b"},
        {"s://h/a?v=%41", "s", "h", 0, "/a", {{"v", "%41"}}, "s://h/a?v=%41"},
    };
    for (const auto& c : cases) {
        base::Url url(c.text);
        EXPECT_EQ(url.GetScheme(), c.scheme) << c.text;
        EXPECT_EQ(url.GetHost(), c.host) << c.text;
        EXPECT_EQ(url.GetPort(), c.port) << c.text;
        EXPECT_EQ(url.GetPath(), c.path) << c.text;
        EXPECT_EQ(url.GetParams(), c.params) << c.text;
        EXPECT_EQ(url.ToString(), c.rebuilt) << c.text;
    }
}

TEST(UrlTest, BuildsHostWithBasePathAroundThePort) {
    base::Url url;
    url.SetScheme("s");
    // The host may carry a base path; the port then goes after "h" and not after "h/base", and the
    // path follows the base.
    url.SetHost("h/base");
    url.SetPort(8080);
    url.SetPath("/x");
    EXPECT_EQ(url.ToString(), "s://h:8080/base/x");
}

TEST(UrlTest, EmptyValuesAreLeftOutEverywhere) {
    base::Url url("http://h/p");
    url.AddParam({"b", "2"});
    url.AddParam({"e", ""});
    url.AddParam({"a", "1"});
    EXPECT_EQ(url.ToString(), "http://h/p?b=2&a=1");
    EXPECT_EQ(url.GetQuery(), "b=2&a=1");
    EXPECT_EQ(url.ConcatParams(), "b2a1");
    // With nothing but empty values the "?" has to go too, or the URL would end in a bare question
    // mark.
    base::Url onlyEmpty("http://h/p");
    onlyEmpty.AddParam({"e", ""});
    EXPECT_EQ(onlyEmpty.ToString(), "http://h/p");
    EXPECT_EQ(onlyEmpty.GetQuery(), "");
}

TEST(UrlTest, EscapeFlagsEncodeValuesInUrlAndQuery) {
    base::Url url("http://h/p");
    // The third field asks for escaping of this one value; raw, added without it, keeps its blank.
    url.AddParam({"k", "a b&c", true});
    url.AddParam({"raw", "a b"});
    EXPECT_EQ(url.ToString(), "http://h/p?k=a%20b%26c&raw=a b");
    EXPECT_EQ(url.GetQuery(), "k=a%20b%26c&raw=a b");
    EXPECT_EQ(url.ConcatParams(), "ka b&crawa b") << "signing uses stored values";
    // The switch on the URL covers the values that did not ask for escaping themselves. The value
    // of k is still escaped once, so "%20" does not turn into "%2520".
    url.SetEscapeParams(true);
    EXPECT_EQ(url.GetQuery(), "k=a%20b%26c&raw=a%20b");
    EXPECT_EQ(base::Url::Escape("-._~AZaz09/+="), "-._~AZaz09%2F%2B%3D");
    // A plus sign stays a plus sign and is not read as a blank; hex digits may be in lower case.
    EXPECT_EQ(base::Url::Unescape("%41+%2f"), "A+/");
}

// With k=1&k=2, setting k to 9 changes the first entry and leaves the second; n is not there yet
// and goes to the end.
TEST(UrlTest, SetParamChangesTheFirstOccurrenceOrAppends) {
    base::Url url("http://h/p?k=1&k=2");
    url.SetParam("k", "9");
    url.SetParam("n", "3");
    EXPECT_EQ(url.GetQuery(), "k=9&k=2&n=3");
    base::Url copy = url;
    copy.SetParam("k", "0");
    EXPECT_EQ(url.GetQuery(), "k=9&k=2&n=3") << "copies are independent";
}

TEST(UrlTest, SortThenConcatGivesTheSigningText) {
    base::Url url;
    url.AddParam({"b", "2"});
    url.AddParam({"a", "1"});
    url.AddParam({"c", ""});
    url.AddParam({"B", "0"});
    // The order is by byte value, so the capital B comes before a; c has an empty value and adds
    // neither name nor value.
    url.SortParams();
    EXPECT_EQ(url.ConcatParams(), "B0a1b2");
}

TEST(UrlTest, FromPathTakesThePathAndItsQuery) {
    struct Case {
        const char* text;
        const char* path;
        std::vector<base::UrlParam> params;
    };
    const Case cases[] = {
        {"/learn/a.do", "/learn/a.do", {}},
        {"/a.do?x=1&flag&e=&y=a=b", "/a.do", {{"x", "1"}, {"flag", ""}, {"e", ""}, {"y", "a=b"}}},
        {"/a.do?", "/a.do", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const base::Url url = base::Url::FromPath(c.text);
        EXPECT_EQ(url.GetPath(), c.path) << c.text;
        EXPECT_EQ(url.GetParams(), c.params) << c.text;
        EXPECT_EQ(url.GetScheme(), "") << c.text;
        EXPECT_EQ(url.GetHost(), "") << c.text;
        EXPECT_EQ(url.GetPort(), 0) << c.text;
    }
}

// Cut to 16 bits, 65537 would come out as port 1, so a refused port must read as 0 with IsValid
// false. A colon with no digits counts as no port given and stays valid, while a written 0 does
// not. Signs, blanks and trailing letters are refused, and the host is still read in each of these
// cases.
TEST(UrlTest, APortOutsideOneTo65535MakesTheUrlInvalidInsteadOfWrapping) {
    struct Case {
        const char* text;
        bool valid;
        uint16_t port;
    };
    const Case cases[] = {
        {"http://h:1/p", true, 1},
        {"http://h:65535/p", true, 65535},
        {"http://h:65535", true, 65535},
        {"http://h:/p", true, 0},
        {"http://h/p", true, 0},
        {"http://h:65536/p", false, 0},
        {"http://h:65537/p", false, 0},
        {"http://h:65537", false, 0},
        {"http://h:-1/p", false, 0},
        {"http://h:0/p", false, 0},
        {"http://h:99999999999/p", false, 0},
        {"http://h:80x/p", false, 0},
        {"http://h:+80/p", false, 0},
        {"http://h: 80/p", false, 0},
    };
    for (const auto& c : cases) {
        const base::Url url(c.text);
        EXPECT_EQ(url.IsValid(), c.valid) << c.text;
        EXPECT_EQ(url.GetPort(), c.port) << c.text;
        EXPECT_EQ(url.GetHost(), "h") << c.text;
    }
    // A URL that never had a port text to refuse counts as valid, even when it is empty.
    EXPECT_TRUE(base::Url().IsValid());
    EXPECT_TRUE(base::Url::FromPath("/a.do").IsValid());
}

}  // namespace
