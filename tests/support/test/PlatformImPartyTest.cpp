// The platform's IM notices: the platform server program, given the hub server, signs in there as the platform and
// sends what its routes declare once their replies are written; a listening IM party hears them from
// "administrator". Route files with malformed notices are refused when read; the demo room's discussion and push
// requests announce their commands.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "im/TimApi.h"
#include "support/ChildProcess.h"
#include "support/HubServerProcess.h"
#include "support/PlatformImParty.h"
#include "support/PlatformServer.h"
#include "support/PollUntil.h"
#include "support/RouteFile.h"
#include "support/RouteNotice.h"
#include "support/TempDir.h"

namespace vktest {
namespace {

constexpr uint64_t kWaitMs = 20'000;

size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// POSTs `body` (form or JSON) to `url`; the reply's status, and its body in `reply`.
long Post(const std::string& url, const std::string& body, std::string* reply = nullptr,
          const char* contentType = nullptr) {
    std::string ignored;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    if (contentType) headers = curl_slist_append(headers, (std::string("Content-Type: ") + contentType).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply ? reply : &ignored);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &v, nullptr);
    return v;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The custom elements a peer received, each as (sender, data, desc); group tips are left out.
struct Custom {
    std::string sender;
    std::string data;
    std::string desc;
};
std::vector<Custom> CustomElements(const im::ImPeer& peer) {
    std::vector<Custom> out;
    for (const std::string& text : peer.Received()) {
        const Json::Value message = Parse(text);
        for (const Json::Value& elem : message["message_elem_array"]) {
            if (elem["elem_type"].asInt() != kTimElemCustom) continue;
            out.push_back({message["message_sender"].asString(), elem["custom_elem_data"].asString(),
                           elem["custom_elem_desc"].asString()});
        }
    }
    return out;
}

constexpr const char* kLoopbackRoutes = R"({"routes":[
  {"method":"POST","path":"/learn/app/clientapi/live/discuss/create.do","json":{"code":"0","message":"ok"},
   "notices":[{"kind":"room","group":"biz_${req.roomId}",
               "body":{"userAction":"4114","RoomId":"${req.roomId}",
                       "actionParam":{"teams":[{"teamSeq":1,"teamId":"t1","members":["10002"]}]}}}]},
  {"method":"*","path":"/live/sdk/startPush2.do","json":{"code":"0","data":{}},
   "notices":[{"kind":"live","user":"biz_10002","when":{"streams.0.streamName":"demo-40001"},
               "body":{"cmd":1,"vs":1,"uid":"10001","mid":"10001","sn":"${req.streams.0.streamName}",
                       "sid":101,"rtmp":"${rtmpPort}"}}]}]})";

// The platform server program with the hub server and a listening party: the notices arrive from "administrator"
// after the requests that declare them, to the group or the user they name, and only when wanted and complete.
TEST(PlatformImPartyTest, PlatformServerSendsTheRoutesNoticesAsTheAdministrator) {
    TempDir dir("platform-im");
    HubServerProcess hub;
    ASSERT_TRUE(hub.Start(VK_HUB_SERVER, dir.File("hub.log"))) << hub.Log();
    // This process's IM hub meets the others at that server.
    setenv("VKLIVE_HUB", hub.Address().c_str(), 1);
    std::shared_ptr<im::ImPeer> viewer = im::ImHub::Instance().AddPeer();
    ASSERT_EQ(0, viewer->Login("biz_10002", hub.Signature("im", "biz_10002")));
    ASSERT_EQ(0, viewer->Join("biz_40001"));

    const std::string routes = dir.Write("routes.json", kLoopbackRoutes);
    const std::string log = dir.File("platform.log");
    ChildProcess platform;
    ChildProcess::Launch launch;
    launch.environment = {hub.KeyEnvironment()};
    ASSERT_TRUE(platform.Start({VK_PLATFORM_SERVER, "--routes", routes, "--hub", hub.Address(), "--rtmp-port", "19352"},
                               log, launch));
    std::string printed;
    ASSERT_TRUE(PollUntil(
        [&] {
            printed = FileText(log);
            return printed.find("ca_file=") != std::string::npos;
        },
        kWaitMs))
        << printed;
    const size_t at = printed.find("http_port=");
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string base = "http://127.0.0.1:" + std::to_string(std::atoi(printed.c_str() + at + 10));

    // The platform signed in as the one administrator; nothing was sent before a request.
    EXPECT_TRUE(CustomElements(*viewer).empty());

    std::string reply;
    ASSERT_EQ(200, Post(base + "/learn/app/clientapi/live/discuss/create.do?roomId=40001", "", &reply));
    EXPECT_EQ(Parse(reply)["code"].asString(), "0");
    std::vector<Custom> got;
    ASSERT_TRUE(PollUntil(
        [&] {
            got = CustomElements(*viewer);
            return !got.empty();
        },
        kWaitMs))
        << FileText(log) << hub.Log();
    EXPECT_EQ(got[0].sender, PlatformImParty::kIdentifier);
    EXPECT_EQ(got[0].desc, "");
    const Json::Value command = Parse(got[0].data);
    EXPECT_EQ(command["userAction"].asString(), "4114");
    EXPECT_EQ(command["RoomId"].asString(), "40001");
    EXPECT_EQ(command["actionParam"]["teams"][0]["members"][0].asString(), "10002");

    // A request without the field a notice names is answered; its notice is not sent, and the log says why.
    ASSERT_EQ(200, Post(base + "/learn/app/clientapi/live/discuss/create.do", ""));
    EXPECT_TRUE(PollUntil([&] { return FileText(log).find("no field \"roomId\"") != std::string::npos; }, kWaitMs))
        << FileText(log);

    // A notice with "when" goes only for the request it names; a live system message carries the marker.
    const char* json = "application/json";
    ASSERT_EQ(200, Post(base + "/live/sdk/startPush2.do", R"({"liveId":"40001","streams":[{"streamName":"x"}]})",
                        nullptr, json));
    ASSERT_EQ(200, Post(base + "/live/sdk/startPush2.do",
                        R"({"liveId":"40001","streams":[{"streamName":"demo-40001"}]})", nullptr, json));
    ASSERT_TRUE(PollUntil(
        [&] {
            got = CustomElements(*viewer);
            return got.size() >= 2;
        },
        kWaitMs));
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].sender, PlatformImParty::kIdentifier);
    EXPECT_EQ(got[1].desc, RouteNotice::kLiveMarker);
    const Json::Value push = Parse(got[1].data);
    EXPECT_EQ(push["cmd"].asInt(), 1);
    EXPECT_EQ(push["sn"].asString(), "demo-40001");
    EXPECT_EQ(push["rtmp"].asString(), "19352");

    EXPECT_EQ(0, platform.Stop(SIGTERM));
}

// Without a hub server to sign in at, a program asked for one does not start.
TEST(PlatformImPartyTest, PlatformServerRefusesToStartWithoutItsHub) {
    TempDir dir("platform-im");
    // A loopback port nobody listens on.
    EXPECT_EQ(1, ChildProcess::Run({VK_PLATFORM_SERVER, "--hub", "127.0.0.1:1", "--quiet"}, dir.File("log")));
    EXPECT_NE(FileText(dir.File("log")).find("IM party"), std::string::npos) << FileText(dir.File("log"));
}

TEST(PlatformImPartyTest, MalformedNoticeAndStateDeclarationsAreRefusedWhenTheFileIsRead) {
    struct Case {
        const char* notices;  // the "notices" member of the one route
        const char* error;    // a part of the error
    };
    const Case cases[] = {
        {R"("notices":{})", "\"notices\" is not a non-empty list"},
        {R"("notices":[])", "\"notices\" is not a non-empty list"},
        {R"("notices":[7])", "a notice is not an object"},
        {R"("notices":[{"kind":"chat","group":"g","body":{"userAction":"1"}}])", "not \"room\" or \"live\""},
        {R"("notices":[{"group":"g","body":{"userAction":"1"}}])", "not \"room\" or \"live\""},
        {R"("notices":[{"kind":"room","group":"g","body":{}}])", "needs a text \"userAction\""},
        {R"("notices":[{"kind":"live","group":"g","body":{"cmd":"1"}}])", "needs an integer \"cmd\""},
        {R"("notices":[{"kind":"room","body":{"userAction":"1"}}])", "neither or both"},
        {R"("notices":[{"kind":"room","group":"g","user":"u","body":{"userAction":"1"}}])", "neither or both"},
        {R"("notices":[{"kind":"room","group":"","body":{"userAction":"1"}}])", "receiver is not a text"},
        {R"("notices":[{"kind":"room","group":"g","body":"x"}])", "\"body\" is not an object"},
        {R"("notices":[{"kind":"room","group":"g","body":{"userAction":"1"},"after":1}])", "unknown member \"after\""},
        {R"("notices":[{"kind":"room","group":"g_${req.roomId","body":{"userAction":"1"}}])", "unclosed or empty"},
        {R"("notices":[{"kind":"room","group":"g","body":{"userAction":"1","p":"${req.}"}}])", "unclosed or empty"},
        {R"("notices":[{"kind":"room","group":"g","body":{"userAction":"1"},"when":{}}])", "\"when\" is not"},
        {R"("notices":[{"kind":"room","group":"g","body":{"userAction":"1"},"when":{"a":[1]}}])", "is not plain"},
    };
    PlatformServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notices);
        const std::string text =
            std::string(R"({"routes":[{"path":"/ok.do","json":{}},{"path":"/x.do","json":{},)") + c.notices + "}]}";
        std::string error;
        EXPECT_FALSE(AddRoutes(server, Parse(text), &error));
        EXPECT_NE(error.find("route 1: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Notices follow single replies and cases; a sequence's replies carry none.
    std::string error;
    EXPECT_FALSE(AddRoutes(
        server, Parse(R"({"routes":[{"path":"/s.do","sequence":[{"json":{},"notices":[{"kind":"room","group":"g",
              "body":{"userAction":"1"}}]}]}]})"),
        &error));
    EXPECT_NE(error.find("sequence"), std::string::npos) << error;
    // The state a reply sets is named texts.
    for (const char* sets : {R"("sets":[])", R"("sets":{"a":1})", R"("sets":{"a":"${req.x"})"}) {
        SCOPED_TRACE(sets);
        error.clear();
        EXPECT_FALSE(
            AddRoutes(server, Parse(std::string(R"({"routes":[{"path":"/t.do","json":{},)") + sets + "}]}"), &error));
        EXPECT_NE(error.find("\"sets\""), std::string::npos) << error;
    }
}

// A sink that keeps what reaches it.
class KeptNotices : public ImNoticeSink {
public:
    void Send(const ImNotice& notice) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(notice);
    }
    void Skipped(const std::string& why) override {
        std::lock_guard<std::mutex> lock(mutex_);
        skipped_.push_back(why);
    }
    std::vector<ImNotice> Sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ImNotice> sent_;
    std::vector<std::string> skipped_;
};

// The demo room's requests announce what they changed, to the demo room's IM group: the discussion's commands with the
// viewer in the one group, and the anchor's push starting and ending.
TEST(PlatformImPartyTest, DemoRoomRequestsAnnounceTheirCommandsToTheRoomsGroup) {
    struct Case {
        std::string target;
        std::string body;      // JSON when it starts with "{", else a form
        std::string expected;  // "userAction" of a room command, or "cmd:N" of a live system message
    };
    const std::string discuss = "/learn/app/clientapi/live/discuss/";
    const Case cases[] = {
        {discuss + "create.do?roomId=40001&limitTime=10&teamMemberNum=1&teamNum=1&sid=dev-sid-0001", "", "4114"},
        {discuss + "finish.do?roomId=40001&sid=dev-sid-0001", "", "4118"},
        {discuss + "speak/apply.do?roomId=40001&teamId=demo-team-1&sid=demo-viewer-sid", "", "4121"},
        {discuss + "speak/approve.do?roomId=40001&teamId=demo-team-1&viewerId=10002&teamSeq=1&sid=dev-sid-0001", "",
         "4115"},
        {discuss + "speak/singleFinish.do?roomId=40001&viewerId=10002&sid=dev-sid-0001", "", "4122"},
        {discuss + "speak/finish.do?roomId=40001&sid=dev-sid-0001", "", "4117"},
        {"/live/sdk/startPush2.do", R"({"liveId":"40001","streams":[{"streamName":"demo-40001"}]})", "cmd:1"},
        {"/live/sdk/pausePush2.do", R"({"liveId":"40001","streams":[{"streamName":"demo-40001","action":1}]})",
         "cmd:2"},
    };
    KeptNotices sink;
    PlatformServer server;
    std::string error;
    ASSERT_TRUE(LoadRouteFile(server, DefaultRouteFile(), &error, {{"rtmpPort", "19353"}}, &sink)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const size_t before = sink.Sent().size();
        std::string reply;
        ASSERT_EQ(200, Post(server.HttpUrl() + c.target, c.body, &reply,
                            c.body.empty() || c.body[0] != '{' ? nullptr : "application/json"));
        EXPECT_EQ(Parse(reply)["code"].asString(), "0") << reply;
        std::vector<ImNotice> sent;
        ASSERT_TRUE(PollUntil(
            [&] {
                sent = sink.Sent();
                return sent.size() > before;
            },
            kWaitMs));
        ASSERT_EQ(sent.size(), before + 1);
        const ImNotice& notice = sent.back();
        EXPECT_TRUE(notice.toGroup);
        EXPECT_EQ(notice.to, "biz_40001");
        const Json::Value data = Parse(notice.data);
        if (c.expected.rfind("cmd:", 0) == 0) {
            EXPECT_EQ(notice.desc, RouteNotice::kLiveMarker);
            EXPECT_EQ("cmd:" + std::to_string(data["cmd"].asInt()), c.expected);
            EXPECT_EQ(data["sn"].asString(), "demo-40001");
            EXPECT_EQ(data["uid"].asString(), "10001");
            continue;
        }
        EXPECT_EQ(data["userAction"].asString(), c.expected);
        EXPECT_EQ(data["RoomId"].asString(), "40001");
        if (c.expected == "4114") {
            // One group, holding the viewer, whose chat room and meeting the group list names too.
            const Json::Value& teams = data["actionParam"]["teams"];
            ASSERT_EQ(teams.size(), 1u);
            EXPECT_EQ(teams[0]["members"].size(), 1u);
            EXPECT_EQ(teams[0]["members"][0].asString(), "10002");
            EXPECT_TRUE(teams[0]["teamSeq"].isInt());
            EXPECT_TRUE(teams[0]["limitTime"].isInt());
            std::string list;
            ASSERT_EQ(200, Post(server.HttpUrl() + discuss + "list.do?roomId=40001&sid=dev-sid-0001", "", &list));
            const Json::Value group = Parse(list)["body"]["data"][0];
            EXPECT_EQ(group["teamId"], teams[0]["teamId"]);
            EXPECT_EQ(group["rlDiscussId"], teams[0]["rlDiscussId"]);
            EXPECT_EQ(group["rlVoipId"], teams[0]["rlVoipId"]);
            EXPECT_EQ(group["membersCount"].asInt(), 1);
        }
        if (c.expected == "4115" || c.expected == "4121" || c.expected == "4122") {
            EXPECT_EQ(data["actionParam"]["viewerId"].asString(), "10002");
        }
    }
    // A push of another stream (a viewer's, on the microphone) announces nothing.
    const size_t before = sink.Sent().size();
    ASSERT_EQ(200,
              Post(server.HttpUrl() + "/live/sdk/startPush2.do",
                   R"({"liveId":"40001","streams":[{"streamName":"viewer-stream"}]})", nullptr, "application/json"));
    ASSERT_EQ(200, Post(server.HttpUrl() + "/live/sdk/pausePush2.do",
                        R"({"liveId":"40001","streams":[{"streamName":"demo-40001","action":1}]})", nullptr,
                        "application/json"));
    ASSERT_TRUE(PollUntil([&] { return sink.Sent().size() > before; }, kWaitMs));
    EXPECT_EQ(sink.Sent().size(), before + 1);
    EXPECT_EQ(Parse(sink.Sent().back().data)["cmd"].asInt(), 2);
}

}  // namespace
}  // namespace vktest
