// The chat-room service's region lookup against the map service's stand-in (the loopback server's HTTPS listener,
// verified with the run's CA), the web-file report's body and the anchor's room detail.
#include <gtest/gtest.h>

#include <optional>

#include "Service/ChatRoom/LiveDetailEx.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// The lookup tests script the map listener's replies to an address request and a district request,
// then compare the region the service stores. Lookup seeds that region with markers, starts the
// fetch and pumps the event loop until the markers are gone, so the wait ends on success and on
// fallback alike. Counting the requests shows where the lookup stopped. Sending the report before
// and after a lookup shows the stored region flowing into its body, and the last test leaves the
// map out.
constexpr const char* kIpPath = "/v3/ip";
constexpr const char* kDistrictPath = "/v3/config/district";
constexpr const char* kReportPath = "/learn/app/clientapi/live/webfile/report/playOrShare.do";
constexpr const char* kDetailForAnchorPath = "/learn/app/clientapi/live/room/queryDetailForAnchor.do";
// The value the service is expected to send until a test sets location.mapKey. The log check
// depends on its first four characters being the part that stays readable.
constexpr const char* kMapKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Joins the six fields with bars, so one comparison covers the whole region and a mismatch prints
// it complete.
std::string RegionText(const RegionInfo& r) {
    return r.province + "|" + r.provinceCN + "|" + r.city + "|" + r.cityCN + "|" + r.district + "|" + r.districtCN;
}
// The last field is empty here, while a successful lookup leaves the district name alone. A row
// ending in "kept" therefore means success, and one ending in a bare bar means the default
// replaced the whole region.
const std::string kDefault = "44|广东省|0755|深圳市|440300|";

// The province and city names are fixed, so successful rows show them whatever the code says. The
// numeric fields must come from adcode: "330106" gives province 33 and district 330106.
Json::Value IpReply(const Json::Value& adcode, const std::string& status = "1") {
    Json::Value ip;
    ip["status"] = status;
    ip["province"] = "广东省";
    ip["city"] = "深圳市";
    ip["adcode"] = adcode;
    return ip;
}

Json::Value DistrictReply(const Json::Value& districts, const std::string& status = "1") {
    Json::Value reply;
    reply["status"] = status;
    reply["districts"] = districts;
    return reply;
}

class ChatRoomLocationTest : public ChatRoomServerTest {
protected:
    // The fatal-failure check in here leaves just this helper, so callers wrap the call in the
    // same check to stop their own test. The CA file must be set for the listener's certificate to
    // verify.
    void StartWithMap(const std::string& host) {
        ASSERT_NO_FATAL_FAILURE(
            StartLoggedIn("http.caFile=" + vktest::PlatformServer::CaFile() + "\nlocation.mapHost=" + host + "\n"));
    }
    // Evaluated before StartWithMap runs, so the listener must already have its port before the
    // login setup begins.
    std::string MapHost() const { return "127.0.0.1:" + std::to_string(server.HttpsPort()); }
    // Runs one lookup from a region of "x" texts (the district name "kept") and waits until it has written the
    // province and the city.
    RegionInfo Lookup() {
        // No expected region contains "x", so a field that still holds it has not been written
        // yet.
        ChatRoomServiceTestPeer::SetRegion(chat, RegionInfo{"x", "x", "x", "x", "x", "kept"});
        // Drops requests from earlier lookups so that MapRequests counts this one alone. The
        // routes set beforehand must survive the call.
        server.ClearRequests();
        chat->FetchCurrentLocation();
        // A function that returns a value cannot use a fatal assertion. On a timeout the markers
        // are returned and the caller's comparison fails as well.
        EXPECT_TRUE(trdtest::PumpUntil([&] {
            const RegionInfo& r = ChatRoomServiceTestPeer::Region(chat);
            return r.province != "x" && r.city != "x";
        }));
        // The extra turns give a late write or a surplus request time to show up before the region
        // and the counts are read.
        for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
        return ChatRoomServiceTestPeer::Region(chat);
    }
    size_t MapRequests() { return server.RequestsTo(kIpPath).size() + server.RequestsTo(kDistrictPath).size(); }
};

TEST_F(ChatRoomLocationTest, TheLookupFallsBackToTheDefaultRegionOnEveryFailure) {
    ASSERT_NO_FATAL_FAILURE(StartWithMap(MapHost()));
    Json::Value emptyArray(Json::arrayValue);
    Json::Value arrays;
    arrays["status"] = "1";
    arrays["province"] = emptyArray;
    arrays["city"] = emptyArray;
    arrays["adcode"] = emptyArray;
    Json::Value city;
    city["citycode"] = "0571";
    Json::Value found(Json::arrayValue);
    found.append(city);
    // A row without a district reply expects the lookup to end after the address request, hence a
    // count of 1.
    struct Case {
        const char* name;
        vktest::ServerReply ip;
        std::optional<vktest::ServerReply> district;
        size_t requests;
        std::string region;
    };
    // Code 330106 needs the second request, whose citycode 0571 becomes the city. Code 110000 is
    // finished after one request, with the full code as both city and district. Code 330000 also
    // ends in zeros but falls back to the default, as does the four-character 4403.
    const Case cases[] = {
        {"a city with its code", vktest::ServerReply::Json(IpReply("330106")),
         vktest::ServerReply::Json(DistrictReply(found)), 2, "33|广东省|0571|深圳市|330106|kept"},
        {"status 0", vktest::ServerReply::Json(IpReply("440300", "0")), std::nullopt, 1, kDefault},
        {"members as arrays", vktest::ServerReply::Json(arrays), std::nullopt, 1, kDefault},
        {"a code of length 4", vktest::ServerReply::Json(IpReply("4403")), std::nullopt, 1, kDefault},
        {"a direct-administered code", vktest::ServerReply::Json(IpReply("110000")), std::nullopt, 1,
         "11|广东省|110000|深圳市|110000|kept"},
        {"a province-level code", vktest::ServerReply::Json(IpReply("330000")), std::nullopt, 1, kDefault},
        {"no districts", vktest::ServerReply::Json(IpReply("330106")),
         vktest::ServerReply::Json(DistrictReply(emptyArray)), 2, kDefault},
        {"a failed district request", vktest::ServerReply::Json(IpReply("330106")), vktest::ServerReply::Status(500), 2,
         kDefault},
        {"a transport failure", vktest::ServerReply::Status(502), std::nullopt, 1, kDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("GET", kIpPath, c.ip);
        if (c.district) {
            server.Route("GET", kDistrictPath, *c.district);
        } else {
            // The rows share one server, so the first row's district route would otherwise still
            // answer here.
            server.RemoveRoute("GET", kDistrictPath);
        }
        const RegionInfo region = Lookup();
        EXPECT_EQ(RegionText(region), c.region);
        EXPECT_EQ(MapRequests(), c.requests);
        // The total alone does not tell which path was asked; this ties a count of 1 to the
        // address request.
        EXPECT_EQ(server.RequestsTo(kDistrictPath).empty(), c.requests == 1);
        if (c.requests == 2) {
            const auto district = server.RequestsTo(kDistrictPath).at(0);
            // Comparing the raw query fixes the parameter order and shows that the adcode of the
            // first reply is passed on as the keyword.
            EXPECT_EQ(district.rawQuery, std::string("key=") + kMapKey + "&subdistrict=0&keywords=330106");
        }
    }
}

TEST_F(ChatRoomLocationTest, TheMapHostGetsTheKeyOverVerifiedTlsWithoutTheSessionAndTheLogMasksIt) {
    // Created before the login so that the capture covers the start as well as the lookup.
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartWithMap(MapHost()));
    // This code is settled by the address reply alone, so no district route is needed.
    server.Route("GET", kIpPath, vktest::ServerReply::Json(IpReply("110000")));
    Lookup();
    const auto ip = LastTo(kIpPath);
    EXPECT_TRUE(ip.tls);
    // Equality with the whole query rules out any further parameter.
    EXPECT_EQ(ip.rawQuery, std::string("key=") + kMapKey);
    EXPECT_FALSE(ip.HasQuery("sid"));
    EXPECT_FALSE(ip.HasHeader("headerMap"));
    EXPECT_FALSE(log.Contains(kMapKey)) << log.All();
    EXPECT_TRUE(log.Contains("key=0f1e***")) << log.All();

    // The key is a setting.
    Get<IConfig>()->GlobalStore()->SetString("location.mapKey", "other-key");
    // The same running service picks up the new key, so the setting has to be read again for a
    // later lookup.
    Lookup();
    EXPECT_EQ(LastTo(kIpPath).Query("key"), "other-key");
}

TEST_F(ChatRoomLocationTest, AnUnknownCaOrNoHostLeavesTheDefaultRegion) {
    vktest::PlatformServerOptions options;
    // The other server would answer 110000 and yield province 11, so seeing the default proves
    // that its reply was not used.
    options.otherCa = true;
    vktest::PlatformServer other(options);
    other.Route("GET", kIpPath, vktest::ServerReply::Json(IpReply("110000")));
    ASSERT_NO_FATAL_FAILURE(StartWithMap("127.0.0.1:" + std::to_string(other.HttpsPort())));
    chat->FetchCurrentLocation();
    // Lookup is not used here, so the region starts empty and a filled district marks the end of
    // the fetch.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !ChatRoomServiceTestPeer::Region(chat).district.empty(); }));
    EXPECT_EQ(RegionText(ChatRoomServiceTestPeer::Region(chat)), kDefault);

    LogCapture log;
    // Without this reset the default left by the first fetch would satisfy the check below.
    ChatRoomServiceTestPeer::SetRegion(chat, RegionInfo{});
    Get<IConfig>()->GlobalStore()->SetString("location.mapHost", "");
    chat->FetchCurrentLocation();
    // Nothing is pumped in between: with an empty host the default must be in place when the call
    // returns.
    EXPECT_EQ(RegionText(ChatRoomServiceTestPeer::Region(chat)), kDefault);
    EXPECT_TRUE(log.Contains("no map host")) << log.All();
}

TEST_F(ChatRoomLocationTest, TheWebFileReportCarriesTheRegionAsStyledJson) {
    ASSERT_NO_FATAL_FAILURE(StartWithMap(MapHost()));
    server.Route("POST", kReportPath, Reply("0", Json::Value()));
    std::vector<std::pair<int, std::string>> answers;
    auto record = [&](int code, std::string text) { answers.emplace_back(code, text); };

    // No lookup has run yet, so the region members are expected as empty strings rather than left
    // out.
    chat->ReportWebFilePlayOrShare("R1", "Room 1", 1, "", record);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return answers.size() == 1; }));
    const auto before = LastTo(kReportPath);
    EXPECT_EQ(before.method, "POST");
    // The text comparison covers key order, indentation and the final newline. The district name
    // has no member of its own in the body.
    EXPECT_EQ(before.body,
              "{\n   \"city\" : \"\",\n   \"cityCN\" : \"\",\n   \"district\" : \"\",\n   \"fullPath\" : \"\",\n"
              "   \"id\" : \"\",\n   \"province\" : \"\",\n   \"provinceCN\" : \"\",\n   \"reportType\" : 1,\n"
              "   \"roomId\" : \"R1\",\n   \"roomName\" : \"Room 1\"\n}\n");
    EXPECT_EQ(answers[0], std::make_pair(0, std::string()));

    server.Route("GET", kIpPath, vktest::ServerReply::Json(IpReply("110000")));
    Lookup();
    // Server code 7 reaches the caller as 0 with the text "success", unlike code 0, which comes
    // with an empty text.
    server.Route("POST", kReportPath, Reply("7", Json::Value()));
    chat->ReportWebFilePlayOrShare("R1", "Room 1", 0, "F9", record);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(
        LastTo(kReportPath).body,
        "{\n   \"city\" : \"110000\",\n   \"cityCN\" : \"深圳市\",\n   \"district\" : \"110000\",\n"
        "   \"fullPath\" : \"\",\n   \"id\" : \"F9\",\n   \"province\" : \"11\",\n   \"provinceCN\" : \"广东省\",\n"
        "   \"reportType\" : 0,\n   \"roomId\" : \"R1\",\n   \"roomName\" : \"Room 1\"\n}\n");
    EXPECT_EQ(answers[1], std::make_pair(0, std::string("success")));

    server.Route("POST", kReportPath, Reply("1001", Json::Value(), "busy"));
    chat->ReportWebFilePlayOrShare("R1", "Room 1", 0, "F9", record);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return answers.size() == 3; }));
    // A refusal is reduced to 1 and the server's "busy" is not handed on.
    EXPECT_EQ(answers[2], std::make_pair(1, std::string()));
}

TEST_F(ChatRoomLocationTest, TheAnchorsRoomDetailReadsTheLotteryFlagAndFailsWithARecord) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Json::Value body;
    body["hasConfigLottery"] = 1;
    server.Route("GET", kDetailForAnchorPath, Reply("0", body));
    int code = -1;
    std::string text = "x";
    int lottery = -1;
    auto record = [&](int c, std::string t, LiveDetailEx* detail) {
        code = c;
        text = std::move(t);
        // The -2 marks a null record, so the 0 expected after the failure proves that a record
        // with its flag unset was still passed.
        lottery = detail ? detail->hasConfigLottery : -2;
    };
    chat->QueryRoomDetailForAnchor("R1", record);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lottery, 1);
    EXPECT_EQ(LastTo(kDetailForAnchorPath).Query("roomId"), "R1");

    server.Route("GET", kDetailForAnchorPath, vktest::ServerReply::Status(500));
    // Reset first, or the wait would end at once on the 0 of the previous answer.
    code = -1;
    chat->QueryRoomDetailForAnchor("R1", record);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(text, "网络异常");
    EXPECT_EQ(lottery, 0);
}

}  // namespace
}  // namespace chatroomtest
