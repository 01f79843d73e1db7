// The launch line: what a "vklive://" launch stores, which login type it names and what reaches the log.
#include <gtest/gtest.h>

#include "Manager/TokenLiveCommandParser.h"
#include "src/LogCapture.h"
#include "win/Process.h"

namespace {

using Keys = std::vector<std::string>;

// The keys come out in the order Values() iterates them, and the vector comparison in the test
// below is order-sensitive, so a missing, surplus or reordered key fails a case.
Keys KeysOf(const TokenLiveCommandParser& p) {
    Keys keys;
    for (const auto& [key, value] : p.Values()) keys.push_back(key);
    return keys;
}

TEST(TokenLiveCommandParser, StoresWhatTheLaunchLineCarries) {
    // A case pairs a launch line with the keys it must leave and the login type. "-loginType" is
    // expected even for a line without the scheme, with type 0. In the group example "x=b=c" has
    // two equals signs and leaves no key, while its neighbours pluginId and resourceId are kept.
    struct Case {
        const char* name;
        std::string line;
        Keys keys;
        int loginType;
    } cases[] = {
        {"no scheme", "/opt/vklive/vklive -x 1", {"-loginType"}, 0},
        {"scheme without a closing slash", "vklive vklive://-loginType 1", {"-loginType"}, 0},
        {"group example",
         "vklive vklive://-loginType 1 -token pluginId=a&x=b=c&resourceId=7/",
         {"-loginType", "-token", "pluginId", "resourceId"},
         1},
        {"a key followed by a key is skipped", "vklive vklive://-a -loginType 2/", {"-loginType"}, 2},
        {"quoted arguments stay whole",
         "vklive vklive://-loginType 1 -token \"extra=a b&token=t1\"/",
         {"-loginType", "-token", "extra", "token"},
         1},
        {"a percent-encoded link keeps its quoted arguments whole",
         "vklive vklive://-loginType%201%20-token%20%22extra=a%20b&token=t1%22/",
         {"-loginType", "-token", "extra", "token"},
         1},
        {"non-numeric type", "vklive vklive://-loginType x/", {"-loginType"}, 0},
        {"escaped slash ends the group",
         "vklive vklive://-loginType 1 -token resourceId=9%2F -z 3",
         {"-loginType", "-token", "resourceId"},
         1},
    };
    // The checks are EXPECT, not ASSERT, so one failing line does not hide the rest; the case name
    // in the message tells which line it was.
    for (const auto& c : cases) {
        TokenLiveCommandParser p(c.line);
        EXPECT_EQ(KeysOf(p), c.keys) << c.name;
        EXPECT_EQ(p.GetLoginType(), c.loginType) << c.name;
    }
}

TEST(TokenLiveCommandParser, ParamsComeFromTheTokenAndTheFirstValueOfAKeyStays) {
    // pluginId stands first as p1 and last as p2. The check for "p1" below fails if a later value
    // overwrites an earlier one.
    TokenLiveCommandParser p(
        "vklive vklive://-loginType 1 -token pluginId=p1&pluginType=2&emplId=e&phone=138&time=99&token=tk&"
        "resourceType=3&resourceId=r1&extra=x&pluginId=p2/");
    const LaunchParams params = p.GetParams();
    EXPECT_EQ(params.pluginId, "p1");
    EXPECT_EQ(params.pluginType, "2");
    EXPECT_EQ(params.emplId, "e");
    EXPECT_EQ(params.phone, "138");
    EXPECT_EQ(params.time, "99");
    EXPECT_EQ(params.token, "tk");
    EXPECT_EQ(params.resourceType, "3");
    EXPECT_EQ(params.resourceId, "r1");
    EXPECT_EQ(params.extra, "x");

    // A line with no launch link must still give a usable LaunchParams whose fields are empty
    // strings.
    const LaunchParams none = TokenLiveCommandParser("vklive").GetParams();
    EXPECT_TRUE(none.pluginId.empty() && none.token.empty() && none.resourceId.empty() && none.extra.empty());
}

TEST(TokenLiveCommandParser, ReadsTheProcessCommandLineAndLogsNoToken) {
    // The whole link is one argument although it contains spaces, as a launcher would hand it
    // over.
    win::test::SetCommandLineArgs({"/opt/vklive/vklive", "vklive://-loginType 1 -token token=SECRETTOKEN&extra=e/"});
    LogCapture log;
    TokenLiveCommandParser p;
    // The process arguments are put back before the values are read, so the parser must have taken
    // what it needs in its constructor.
    win::test::ResetProcess();
    EXPECT_EQ(p.GetLoginType(), 1);
    EXPECT_EQ(p.GetParams().token, "SECRETTOKEN");
    // This shows that the parser did log its line; without it, the check that the token is absent
    // would also pass on an empty log.
    EXPECT_TRUE(log.Contains("ParseCmdLine:")) << log.All();
    EXPECT_EQ(log.All().find("SECRETTOKEN"), std::string::npos) << log.All();
}

}  // namespace
