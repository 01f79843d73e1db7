// The sensitive-word lists against the loopback platform server: the production resource server over verified TLS,
// the test one over plain HTTP on its port; a failed download is tried again every second until it succeeds, stops
// at logout, and a second login never leaves two downloads of one list running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/Config/IConfig.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

constexpr const char* kRetryLine = "word list download failed";

vktest::ServerReply Words(std::vector<std::string> words) {
    Json::Value reply;
    reply["words"] = Json::Value(Json::arrayValue);
    for (const std::string& word : words) reply["words"].append(word);
    return vktest::ServerReply::Json(reply);
}

class ImWordsTest : public ChatRoomServerTest {
protected:
    size_t Asked(const char* path) { return server.RequestsTo(path).size(); }
    // Waits until both lists have failed `n` times in all.
    bool Failed(const LogCapture& log, size_t n) {
        return trdtest::PumpUntil([&] { return log.Count(kRetryLine) >= n; });
    }
};

TEST_F(ImWordsTest, TheProductionListsComeOverVerifiedTls) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn("http.caFile=" + vktest::PlatformServer::CaFile()));
    // No environment: the production resource server (here the loopback server's TLS listener).
    ConfigStore* global = Get<IConfig>()->GlobalStore();
    global->SetString("server.quibra.env", "");
    global->SetString("server.resource.host", "127.0.0.1:" + std::to_string(server.HttpsPort()));
    server.Route("GET", kWordsPath, Words({"abc", "", "def"}));
    server.Route("GET", kSchoolWordsPath, Words({"school"}));
    im->OnLogin();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !im->SchoolWords().empty() && !im->GeneralWords().empty(); }));
    EXPECT_EQ(im->GeneralWords(), (std::vector<std::string>{"abc", "", "def"}));
    EXPECT_EQ(im->SchoolWords(), (std::vector<std::string>{"school"}));
    const auto asked = server.RequestsTo(kWordsPath);
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back().tls);
    EXPECT_EQ(asked.back().method, "GET");
}

TEST_F(ImWordsTest, TheTestListsComeOverPlainHttpOnTheTestPortAndFailuresAreRetriedEverySecond) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    LogCapture log;
    server.RouteSequence("GET", kWordsPath,
                         {vktest::ServerReply::Status(500), vktest::ServerReply::Text("not json"), Words({"x"})});
    server.Route("GET", kSchoolWordsPath, Words({"s"}));
    im->OnLogin();
    ASSERT_TRUE(Failed(log, 1));
    EXPECT_EQ(Asked(kWordsPath), 1u);
    EXPECT_FALSE(server.RequestsTo(kWordsPath)[0].tls);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return im->SchoolWords() == std::vector<std::string>{"s"}; }));
    // Nothing more until a second has passed.
    Settle();
    EXPECT_EQ(Asked(kWordsPath), 1u);
    Seconds(1);
    ASSERT_TRUE(Failed(log, 2));  // a body that is no JSON fails as well
    EXPECT_EQ(Asked(kWordsPath), 2u);
    Seconds(1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return im->GeneralWords() == std::vector<std::string>{"x"}; }));
    EXPECT_EQ(Asked(kWordsPath), 3u);
    Seconds(3);
    EXPECT_EQ(Asked(kWordsPath), 3u);
    EXPECT_EQ(Asked(kSchoolWordsPath), 1u);
}

TEST_F(ImWordsTest, RetriesEndAtLogoutAndASecondLoginRunsOneDownloadPerList) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    server.Route("GET", kWordsPath, vktest::ServerReply::Status(503));
    server.Route("GET", kSchoolWordsPath, vktest::ServerReply::Status(503));
    server.ClearRequests();
    LogCapture log;
    im->OnLogin();
    ASSERT_TRUE(Failed(log, 2));
    // A second login while both wait for their retry: the old waits are dropped.
    im->OnLogin();
    ASSERT_TRUE(Failed(log, 4));
    EXPECT_EQ(Asked(kWordsPath), 2u);
    EXPECT_EQ(Asked(kSchoolWordsPath), 2u);
    for (size_t round = 1; round <= 3; ++round) {
        Seconds(1);
        ASSERT_TRUE(Failed(log, 4 + 2 * round));
        EXPECT_EQ(Asked(kWordsPath), 2u + round);
        EXPECT_EQ(Asked(kSchoolWordsPath), 2u + round);
    }
    ASSERT_EQ(DoLogout().code, 0);
    Settle();
    const size_t atLogout = Asked(kWordsPath) + Asked(kSchoolWordsPath);
    Seconds(5);
    EXPECT_EQ(Asked(kWordsPath) + Asked(kSchoolWordsPath), atLogout);
}

}  // namespace
}  // namespace chatroomtest
