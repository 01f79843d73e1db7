// The exam page address: the environment's H5 host over HTTPS, the role's fragment and escaped values.
#include <gtest/gtest.h>

#include <string>

#include "Service/Config/ConfigStore.h"
#include "UI/ExamPageUrl.h"

namespace {

using exampage::Role;

TEST(ExamPageUrl, TheEnvironmentChoosesTheHostAndEveryValueIsEscaped) {
    ConfigStore global;
    // The last part of the key is the environment's name. Only stg1 gets an entry, and its port
    // has to survive in the address.
    global.SetString("server.quibra.h5Host.stg1", "h1.test:8443");
    // Expected for the empty name, for "prod" and also for "Stg1", since the name is matched with
    // its case.
    const std::string path = "https://h5.quibra.com/h5plugin/v2/exam/index.html";
    // stg5 has no entry, so its host is built from the name. The role picks the route as well:
    // examDetail for the viewer, examLive for the anchor. The id in the fragment is escaped too,
    // so "x#/y" becomes x%23%2Fy and adds no route, and a space becomes %20, not a plus.
    struct Case {
        std::string env, sid, room, id;
        Role role;
        std::string url;
    } cases[] = {
        {"stg1", "S1", "R1", "T1", Role::kViewer,
         "https://h1.test:8443/h5plugin/v2/exam/index.html?sid=S1&fromPage=live&roomId=R1&role=viewer#/examDetail/T1"},
        {"stg5", "S1", "R1", "E1", Role::kAnchor,
         "https://h5-stg5.quibra.com/h5plugin/v2/exam/index.html?sid=S1&fromPage=live&roomId=R1&role=anchor"
         "#/examLive/E1"},
        {"Stg1", "S1", "R1", "T1", Role::kViewer, path + "?sid=S1&fromPage=live&roomId=R1&role=viewer#/examDetail/T1"},
        {"", "S1", "R1", "T1", Role::kViewer, path + "?sid=S1&fromPage=live&roomId=R1&role=viewer#/examDetail/T1"},
        {"prod", "a&b=c", "1 2", "x#/y", Role::kAnchor,
         path + "?sid=a%26b%3Dc&fromPage=live&roomId=1%202&role=anchor#/examLive/x%23%2Fy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exampage::Url(&global, c.env, c.sid, c.room, c.id, c.role), c.url) << c.env;
    }
    // Without a configuration the default hosts stand.
    EXPECT_EQ(exampage::Url(nullptr, "stg1", "S", "R", "T", Role::kViewer),
              "https://h5-stg1.quibra.com/h5plugin/v2/exam/index.html?sid=S&fromPage=live&roomId=R&role=viewer"
              "#/examDetail/T");
}

}  // namespace
