// The development platform's replies for the lesson held in the demo room: the quiz question, its statistics and
// pass list, and the viewer's own camera stream when he joins the anchor on the microphone; and the route file's
// header cases, through which the media library's back end tells the two demo accounts apart.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/PlatformServer.h"
#include "support/RecordedRequest.h"
#include "support/RouteFile.h"
#include "support/RouteNotice.h"
#include "support/TempDir.h"

namespace vktest {
namespace {

size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Posts `form` to `url` with the extra request `headers`; answers the reply's JSON (null when it is none).
Json::Value Post(const std::string& url, const std::string& form, const std::vector<std::string>& headers = {}) {
    std::string body;
    long status = 0;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, PlatformServer::CaFile().c_str());
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    EXPECT_EQ(code, CURLE_OK) << url;
    EXPECT_EQ(status, 200) << url;
    Json::Value v;
    Json::Reader().parse(body, v);
    return v;
}

TEST(LessonRoutesTest, HeaderCaseAnswersTheRequestThatCarriesTheHeaderValue) {
    TempDir dir;
    const std::string file = dir.Write("routes.json", R"({"routes":[
        {"method":"*","path":"/who","json":{"who":"default"},
         "cases":[{"when":{"header:token":"t2"},"json":{"who":"t2"}},
                  {"when":{"header:Token":"t3","kind":"1"},"json":{"who":"t3 and kind"}}]}]})");
    PlatformServer server;
    std::string error;
    ASSERT_TRUE(LoadRouteFile(server, file, &error)) << error;
    struct Case {
        std::vector<std::string> headers;
        std::string form;
        std::string who;
    };
    const Case cases[] = {
        {{}, "", "default"},
        {{"token: t2"}, "", "t2"},
        {{"TOKEN: t2"}, "", "t2"},
        {{"token: t1"}, "", "default"},
        // A form field of the header's name is no header.
        {{}, "token=t2", "default"},
        {{"token: t3"}, "kind=1", "t3 and kind"},
        {{"token: t3"}, "kind=2", "default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post(server.HttpUrl() + "/who", c.form, c.headers)["who"].asString(), c.who) << c.form;
    }
}

class DemoLessonRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadRouteFile(server_, DefaultRouteFile(), &error, {{"rtmpPort", "19352"}})) << error;
    }
    Json::Value Platform(const std::string& path, const std::string& query) {
        return Post(server_.HttpsUrl() + "/learn/app/clientapi/live/" + path + "?" + query, "");
    }
    PlatformServer server_;
};

TEST_F(DemoLessonRoutesTest, DemoRoomRunsAOneQuestionPassQuizWithItsStatisticsAndPassList) {
    // Both accounts' records make the demo room a pass-quiz room.
    for (const char* sid : {"dev-sid-0001", "demo-viewer-sid"}) {
        EXPECT_EQ(Platform("queryLiveRoomDetailById.do", std::string("roomId=40001&sid=") + sid)["body"]["answerType"]
                      .asInt(),
                  1)
            << sid;
    }
    const Json::Value quiz = Platform("answer/getLiveAnswerInfoById.do", "roomId=40001")["body"];
    EXPECT_EQ(quiz["answerType"].asString(), "1");
    ASSERT_EQ(quiz["questionList"].size(), 1u);
    EXPECT_EQ(quiz["questionCount"].asInt(), 1);
    const Json::Value& question = quiz["questionList"][0];
    EXPECT_EQ(question["sort"].asInt(), 1);
    ASSERT_EQ(question["options"].size(), 2u);
    EXPECT_EQ(question["options"][0]["isCorrect"].asInt(), 1);

    // The statistics of that question, option by option in the question's order: one right answer (the viewer's).
    const Json::Value stats =
        Platform("answer/backDoTitleResult.do", "roomId=40001&questionId=" + question["questionId"].asString())["body"];
    EXPECT_EQ(stats["questionId"], question["questionId"]);
    EXPECT_EQ(stats["correctCount"].asInt(), 1);
    EXPECT_EQ(stats["errorCount"].asInt(), 0);
    ASSERT_EQ(stats["options"].size(), 2u);
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
        EXPECT_EQ(stats["options"][i]["optionId"], question["options"][i]["optionId"]);
        EXPECT_EQ(stats["options"][i]["answerNum"].asInt(), question["options"][i]["isCorrect"].asInt());
    }
    // The pass list names the demo viewer.
    const Json::Value pass = Platform("answer/listPass.do", "roomId=40001")["body"];
    EXPECT_EQ(pass["totalPass"].asInt(), 1);
    ASSERT_EQ(pass["rankList"].size(), 1u);
    EXPECT_EQ(pass["rankList"][0]["userId"].asString(), "10002");

    // Other rooms keep the development quiz.
    EXPECT_EQ(Platform("answer/getLiveAnswerInfoById.do", "roomId=1")["body"]["questionList"].size(), 2u);
    EXPECT_EQ(server_.UnscriptedCount(), 0u);
}

// A member's detail names the member asked for, whoever asks; without one asked for it is the asker's own.
TEST_F(DemoLessonRoutesTest, PersonDetailNamesTheSearchedMemberWhoeverAsks) {
    const auto name = [&](const std::string& query) {
        return Post(server_.HttpsUrl() + "/learn/app/personDetail.do?" + query, "")["body"]["userName"].asString();
    };
    for (const char* sid : {"dev-sid-0001", "demo-viewer-sid"}) {
        SCOPED_TRACE(sid);
        EXPECT_EQ(name(std::string("sid=") + sid + "&searchedUserId=10001"), "Demo Anchor");
        EXPECT_EQ(name(std::string("sid=") + sid + "&searchedUserId=10002"), "Demo Viewer");
    }
    EXPECT_EQ(name("sid=dev-sid-0001"), "Demo Anchor");
    EXPECT_EQ(name("sid=demo-viewer-sid"), "Demo Viewer");
}

TEST_F(DemoLessonRoutesTest, ViewerOnTheMicrophoneGetsACameraStreamOfHisOwn) {
    // The media library's back end knows the account by the token its header carries (the part of the account's
    // init token before the first ";").
    const std::string apply = server_.HttpsUrl() + "/live/sdk/applyPushStream.do";
    const Json::Value anchor = Post(apply, "liveId=40001&streamType=2001", {"token: demo-anchor-live"});
    const Json::Value viewer = Post(apply, "liveId=40001&streamType=2001", {"token: demo-viewer-live"});
    ASSERT_EQ(anchor["data"]["pushStreams"].size(), 1u);
    ASSERT_EQ(viewer["data"]["pushStreams"].size(), 1u);
    const Json::Value& own = viewer["data"]["pushStreams"][0];
    const Json::Value& anchors = anchor["data"]["pushStreams"][0];
    EXPECT_NE(own["streamId"].asInt(), anchors["streamId"].asInt());
    EXPECT_NE(own["streamName"].asString(), anchors["streamName"].asString());
    EXPECT_EQ(own["streamType"].asInt(), 2001);
    EXPECT_EQ(own["url"].asString(), "rtmp://127.0.0.1:19352/live/" + own["streamName"].asString());
    // The anchor's engine records the guest it takes on.
    EXPECT_EQ(Post(server_.HttpsUrl() + "/live/sdk/saveSlaveUserId.do", "liveId=40001&userId=10002&mid=10001")["code"]
                  .asString(),
              "0");
    EXPECT_EQ(server_.UnscriptedCount(), 0u);
}

// The notices the development platform sends after a request to `path` with the query `query`, as the IM party
// would receive them: the element's data read as JSON, in declaration order.
std::vector<Json::Value> NoticesAfter(const std::string& path, const std::string& query,
                                      const std::string& body = std::string()) {
    std::ifstream in(DefaultRouteFile());
    std::stringstream text;
    text << in.rdbuf();
    Json::Value file;
    EXPECT_TRUE(Json::Reader().parse(text.str(), file));
    RecordedRequest req;
    req.method = "POST";
    req.path = path;
    req.rawQuery = query;
    req.body = body;
    req.rawQueryPairs = SplitPairs(query);
    for (const auto& [name, value] : req.rawQueryPairs) req.query.emplace_back(name, PercentDecode(value));
    std::vector<Json::Value> made;
    for (const Json::Value& route : file["routes"]) {
        if (route["path"].asString() != path) continue;
        for (const Json::Value& declared : route["notices"]) {
            RouteNotice notice;
            std::string error;
            EXPECT_TRUE(RouteNotice::Parse(declared, &notice, &error)) << error;
            ImNotice out;
            std::string why;
            if (notice.For(req, &out, &why) != RouteNotice::Fill::Made) continue;
            Json::Value data;
            Json::Reader().parse(out.data, data);
            data["to"] = out.to;
            made.push_back(data);
        }
    }
    return made;
}

// The same for a request whose JSON body carries the fields (the media library's back end).
std::vector<Json::Value> NoticesAfterBody(const std::string& path, const std::string& body) {
    return NoticesAfter(path, std::string(), body);
}

TEST(DemoLessonNoticesTest, ViewerTakenOnTheMicrophoneIsAnnouncedToTheRoomAsAStartOfPlay) {
    // viewer/up.do for the demo viewer after his hand was raised ("source" 0), with the connection he chose.
    const std::vector<Json::Value> up =
        NoticesAfter("/learn/app/clientapi/live/viewer/up.do", "roomId=40001&userId=10002&source=0&type=1");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0]["to"].asString(), "biz_40001");
    EXPECT_EQ(up[0]["userAction"].asString(), "4102");
    EXPECT_EQ(up[0]["RoomId"].asString(), "40001");
    const Json::Value& start = up[0]["actionParam"];
    EXPECT_EQ(start["sender"].asString(), "10002");
    EXPECT_EQ(start["applyType"].asString(), "viewerApply");
    EXPECT_EQ(start["connectType"].asString(), "1");
    // The platform names the room's staff who let him on: a start of play clients act upon.
    EXPECT_EQ(start["managerType"].asString(), "anchor");
    // Sound only travels as connection type 0.
    EXPECT_EQ(NoticesAfter("/learn/app/clientapi/live/viewer/up.do",
                           "roomId=40001&userId=10002&source=0&type=0")[0]["actionParam"]["connectType"]
                  .asString(),
              "0");
    // Taking him down again is a stop of play.
    const std::vector<Json::Value> down =
        NoticesAfter("/learn/app/clientapi/live/viewer/down.do", "roomId=40001&userId=10002&source=0");
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0]["userAction"].asString(), "4103");
    EXPECT_EQ(down[0]["actionParam"]["sender"].asString(), "10002");
    EXPECT_EQ(down[0]["actionParam"]["applyType"].asString(), "viewerApply");
    // His stream's push end is announced with the action the stop report gave: 4 while the anchor switches the room
    // to the mic-link, which the clients that play it do not take for the end of the stream.
    for (const char* action : {"1", "4"}) {
        for (const char* stream : {"demo-40001", "demo-40001-10002"}) {
            const std::string body = std::string(R"({"liveId":"40001","streams":[{"streamName":")") + stream +
                                     R"(","action":)" + action + R"(,"tag":0}]})";
            const std::vector<Json::Value> ended = NoticesAfterBody("/live/sdk/pausePush2.do", body);
            ASSERT_EQ(ended.size(), 1u) << stream << " " << action;
            EXPECT_EQ(ended[0]["cmd"].asInt(), 2);
            EXPECT_EQ(ended[0]["sn"].asString(), stream);
            EXPECT_EQ(ended[0]["ac"].asString(), action);
        }
    }
    // Other users, rooms or a roll call ("source" 1) are no demo viewer's hand: nothing is announced.
    for (const char* query : {"roomId=40001&userId=10009&source=0&type=1", "roomId=1&userId=10002&source=0&type=1",
                              "roomId=40001&userId=10002&source=1&type=1"}) {
        EXPECT_TRUE(NoticesAfter("/learn/app/clientapi/live/viewer/up.do", query).empty()) << query;
    }
}

}  // namespace
}  // namespace vktest
