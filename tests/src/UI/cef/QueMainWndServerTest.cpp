// The questionnaire page window: its page address on each environment's H5 page host.
#include <gtest/gtest.h>

#include "Service/Config/ConfigStore.h"
#include "UI/QueMainWnd.h"

namespace {

TEST(QueMainWndAddress, TheEnvironmentChoosesTheHostAndTheValuesRideEscapedInTheFragment) {
    ConfigStore global;
    global.SetString("server.quibra.h5Host.stg1", "h1.test");
    struct Case {
        std::string env, id, sid, room, url;
    };
    const std::string path = "/app/pages/index.html#/questionnaire/detail?id=";
    const std::string tail = "&noQbApi=1&isDeskCast=1";
    const Case cases[] = {
        {"", "Q1", "S1", "R1", "https://h5.quibra.com" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"stg1", "Q1", "S1", "R1", "https://h1.test:10516" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"stg5", "Q1", "S1", "R1", "https://h5-stg5.quibra.com:10518" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"STG5", "Q1", "S1", "R1", "https://h5.quibra.com" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"", "a&b=c", "s#1", "1 2", "https://h5.quibra.com" + path + "a%26b%3Dc&sid=s%231&roomId=1%202" + tail},
        {"", "", "", "", "https://h5.quibra.com" + path + "&sid=&roomId=" + tail},
    };
    for (const Case& c : cases) EXPECT_EQ(QueMainWnd::PageUrl(&global, c.env, c.id, c.sid, c.room), c.url) << c.env;
}

}  // namespace
