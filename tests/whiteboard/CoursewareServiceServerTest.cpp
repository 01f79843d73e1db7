// The courseware file service: request signing, Init, the list, settings, Uninit and DeleteFile.
#include <json/reader.h>

#include <regex>

#include "CoursewareFixture.h"
#include "WbssLimits.h"
#include "base/MD5.h"
#include "win/Process.h"

using vktest::ServerReply;

namespace wbss_test {
namespace {

// The parser's result and `errors` are dropped, so malformed text is not reported here; it shows
// up as mismatched fields in the caller's expectations.
Json::Value ParseJson(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    r->parse(text.data(), text.data() + text.size(), &v, &errors);
    return v;
}

using CoursewareServiceTest = CoursewareFixture;

// The query keeps the caller's parameters first and then sid, os and nonGzip, while the signed
// text joins names and values sorted by name: fileId, isCache, nonGzip, os, sid. The platform
// value, the nonce and the timestamp stand before them. The nonce differs from build to build, so
// the expected text takes it from the header that was just produced.
TEST_F(CoursewareServiceTest, DetailRequestQueryAndSignature) {
    base::Url url;
    url.SetPath(kDetailPath);
    url.AddParam(base::UrlParam("fileId", "123", true));
    url.AddParam(base::UrlParam("isCache", "0", true));
    std::string address, signature;
    net_->BuildRequest(url, address, signature);
    EXPECT_EQ(address, server_.HttpUrl() + kDetailPath + "?fileId=123&isCache=0&sid=SID12345&os=66&nonGzip=1");
    const Json::Value head = ParseJson(signature);
    EXPECT_EQ(head["appDevicePlatform"].asString(), "VkLivePcPlatform");
    EXPECT_EQ(head["timestamp"].asString(), "1700000000000");
    const std::string text =
        "VkLivePcPlatform" + head["nonce"].asString() + "1700000000000" + "fileId123isCache0nonGzip1os66sidSID12345";
    EXPECT_EQ(head["sign"].asString(), base::MD5(text).ToHexString());
    // The timestamp is the test clock in milliseconds, read again for each build: 1700000000000
    // plus 1500 gives 1700000001500.
    clock_->Advance(1500);
    net_->BuildRequest(url, address, signature);
    EXPECT_EQ(ParseJson(signature)["timestamp"].asString(), "1700000001500");
}

// regex_match has to consume the whole string, so this also fixes the order of the keys, the
// absence of spaces and the case of the digits: upper-case hex for the nonce, lower-case for the
// sign.
TEST_F(CoursewareServiceTest, HeaderMapHasTheExactShape) {
    base::Url url;
    url.SetPath(kListPath);
    std::string address, signature;
    net_->BuildRequest(url, address, signature);
    EXPECT_TRUE(
        std::regex_match(signature, std::regex(R"(\{"appDevicePlatform":"VkLivePcPlatform","nonce":"[0-9A-F]{32}",)"
                                               R"("sign":"[0-9a-f]{32}","timestamp":"[0-9]+"\})")))
        << signature;
}

// Escaping belongs to the address only. For "a&sid=x" the query carries a%26sid%3Dx, which keeps
// the name one parameter, but the signed text holds the raw "filenamea&sid=x". Signing the escaped
// form would give another MD5.
TEST_F(CoursewareServiceTest, FileNamesAreEscapedInTheQueryButSignedAsTheyAre) {
    struct Case {
        std::string name, query, concat;
    };
    const std::vector<Case> cases = {
        {"lesson 1", "filename=lesson%201", "filenamelesson 1"},
        {"课件", "filename=%E8%AF%BE%E4%BB%B6", "filename课件"},
        {"a&sid=x", "filename=a%26sid%3Dx", "filenamea&sid=x"},
    };
    for (const Case& c : cases) {
        base::Url url;
        url.SetPath(kUploadPath);
        url.AddParam(base::UrlParam("filename", c.name, true));
        std::string address, signature;
        net_->BuildRequest(url, address, signature);
        // The leading "?" and the trailing "&sid=" enclose the value, so a name that is cut short
        // or only partly escaped does not match.
        EXPECT_NE(address.find("?" + c.query + "&sid="), std::string::npos) << address;
        const Json::Value head = ParseJson(signature);
        const std::string text = "VkLivePcPlatform" + head["nonce"].asString() + head["timestamp"].asString() +
                                 c.concat + "nonGzip1os66sidSID12345";
        EXPECT_EQ(head["sign"].asString(), base::MD5(text).ToHexString()) << c.name;
    }
}

// Settings 3 and 5 supply sid and os. When they are empty, the names go as well as the values: the
// signed text ends in "fileId9nonGzip1", with no bare "os" or "sid" in it.
TEST_F(CoursewareServiceTest, EmptySidAndOsAreLeftOutOfQueryAndSignature) {
    net_->SetParam(3, "");
    net_->SetParam(5, "");
    base::Url url;
    url.SetPath(kDeletePath);
    url.AddParam(base::UrlParam("fileId", "9", true));
    std::string address, signature;
    net_->BuildRequest(url, address, signature);
    EXPECT_EQ(address, server_.HttpUrl() + kDeletePath + "?fileId=9&nonGzip=1");
    const Json::Value head = ParseJson(signature);
    EXPECT_EQ(head["sign"].asString(), base::MD5("VkLivePcPlatform" + head["nonce"].asString() +
                                                 head["timestamp"].asString() + "fileId9nonGzip1")
                                           .ToHexString());
}

// The clock stands still between the two builds and both have the same path and parameters, so the
// nonce is the only input left that can make the two signs differ.
TEST_F(CoursewareServiceTest, TwoRequestsInOneMillisecondDifferInNonceAndSign) {
    base::Url a, b;
    a.SetPath(kListPath);
    b.SetPath(kListPath);
    std::string addrA, sigA, addrB, sigB;
    net_->BuildRequest(a, addrA, sigA);
    net_->BuildRequest(b, addrB, sigB);
    const Json::Value ha = ParseJson(sigA), hb = ParseJson(sigB);
    EXPECT_EQ(ha["timestamp"], hb["timestamp"]);
    EXPECT_NE(ha["nonce"], hb["nonce"]);
    EXPECT_NE(ha["sign"], hb["sign"]);
}

TEST_F(CoursewareServiceTest, PlatformValueFollowsTheEnvironment) {
    base::Url url;
    url.SetPath(kListPath);
    std::string address, signature;
    net_->BuildRequest(url, address, signature);
    EXPECT_EQ(ParseJson(signature)["appDevicePlatform"].asString(), vktest::kDefaultSignKey);
    // With the environment setting untouched the platform value is kDefaultSignKey; setting 4 to
    // "stg5" below switches it to kDefaultSignAppId.
    net_->SetParam(4, "stg5");
    base::Url again;
    again.SetPath(kListPath);
    net_->BuildRequest(again, address, signature);
    EXPECT_EQ(ParseJson(signature)["appDevicePlatform"].asString(), vktest::kDefaultSignAppId);
    // An id set explicitly wins over the one chosen by the environment, which is still "stg5" at
    // this point.
    net_->SetParam(VKLiveWbss::DocNetwork::kParamSignAppId, "other.app");
    base::Url third;
    third.SetPath(kListPath);
    net_->BuildRequest(third, address, signature);
    EXPECT_EQ(ParseJson(signature)["appDevicePlatform"].asString(), "other.app");
    net_->SetParam(4, "");
}

TEST_F(CoursewareServiceTest, InitTwiceAnswersBusyThenDoneWithoutRequests) {
    // The delay keeps the first Init unfinished while the second is made. Without it the first
    // could complete early and the second would get the "已初始化" answer instead of the busy one.
    server_.Route("GET", kListPath, ListReply({{"f1", "m1", "one"}}).WithDelay(300));
    Answers first, second, third;
    net_->Init(UserFolder(), first.Done());
    net_->Init(UserFolder(), second.Done());
    // The size is checked without waiting, because the busy answer has to arrive before Init
    // returns. The same holds for the third call.
    ASSERT_EQ(second.Size(), 1u);
    EXPECT_EQ(second.At(0).code, 1);
    EXPECT_EQ(second.At(0).message, "正在初始化");
    ASSERT_TRUE(first.WaitFor(1));
    EXPECT_EQ(first.At(0).code, 0);
    net_->Init(UserFolder(), third.Done());
    ASSERT_EQ(third.Size(), 1u);
    EXPECT_EQ(third.At(0).code, 0);
    EXPECT_EQ(third.At(0).message, "已初始化");
    // Three calls to Init have cost one list request: neither the busy answer nor the done answer
    // asks the service again.
    EXPECT_EQ(server_.RequestsTo(kListPath).size(), 1u);
    const auto req = server_.RequestsTo(kListPath)[0];
    EXPECT_EQ(req.Query("source"), "1");
    EXPECT_EQ(req.Query("sid"), "SID12345");
    WbssDocData* r = Record("f1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fileName, "one");
    EXPECT_EQ(r->status, 20);
}

// One attempt and three retries, 1000 ms of clock time apart. The caller hears nothing until the
// fourth attempt fails, and then gets the service's own code and text. State 0 afterwards means
// that the failure does not count as an initialisation.
TEST_F(CoursewareServiceTest, ListThatFailsFourTimesLeavesStateZero) {
    server_.Route("GET", kListPath, ServerReply::Json(Envelope(4001, "busy", Json::Value())));
    Answers done;
    net_->Init(UserFolder(), done.Done());
    for (size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(server_.WaitForRequests(i));
        // Advance may run only once the retry is waiting on the clock. Moved earlier, the time
        // would pass before the wait began, and the retry would still be due a full second later.
        ASSERT_TRUE(clock_->WaitForBlocked(1));
        EXPECT_EQ(server_.RequestsTo(kListPath).size(), i);
        EXPECT_EQ(done.Size(), 0u);
        // 999 ms must not release the retry and the next millisecond must, which fixes the
        // interval at exactly 1000.
        clock_->Advance(999);
        EXPECT_EQ(server_.RequestsTo(kListPath).size(), i);
        clock_->Advance(1);
    }
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(done.At(0).code, 4001);
    EXPECT_EQ(done.At(0).message, "busy");
    EXPECT_EQ(net_->State(), 0);
    EXPECT_EQ(server_.RequestsTo(kListPath).size(), 4u);
}

// Values of the wrong JSON type are converted where that is possible: the text "20" becomes status
// 20, the number 7 becomes md5 "7" and the numeric id 5 is found as "5". The bare string "junk" is
// no record, yet it does not make the list fail.
TEST_F(CoursewareServiceTest, ListFileNamesAreUnescapedAndOddValuesTolerated) {
    server_.Route("GET", kListPath,
                  ServerReply::Bytes(R"({"code":0,"message":"ok","body":{"data":[
        {"id":"a","filename":"lesson%201","status":"20","md5":7},{"id":5},"junk"]}})",
                                     "application/json"));
    Answers done;
    net_->Init(UserFolder(), done.Done());
    ASSERT_TRUE(done.WaitFor(1));
    ASSERT_EQ(done.At(0).code, 0);
    WbssDocData* a = Record("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fileName, "lesson 1");
    EXPECT_EQ(a->status, 20);
    EXPECT_EQ(a->md5, "7");
    EXPECT_NE(Record("5"), nullptr);
}

TEST_F(CoursewareServiceTest, SetParamTable) {
    struct Case {
        int type;
        std::string value;
        int member;
        std::string expect;
    };
    // Types 6 and -1 lie outside the settings 0 to 5. Setting 5 still reads "66", so neither call
    // has spilled into a neighbouring setting.
    net_->SetParam(6, "x");
    net_->SetParam(-1, "y");
    for (int t = 0; t <= 5; ++t) EXPECT_NE(net_->Setting(t), "x");
    EXPECT_EQ(net_->Setting(5), "66");
    const std::vector<Case> cases = {{0, "http://h:1", 0, "http://h:1"},
                                     {1, "socks5://p:9", 1, "socks5://p:9"},
                                     {2, "u:pw", 2, "u:pw"},
                                     {3, "S", 3, "S"},
                                     {4, "stg5", 4, "stg5"},
                                     {5, "77", 5, "77"}};
    for (const Case& c : cases) {
        net_->SetParam(c.type, c.value);
        EXPECT_EQ(net_->Setting(c.member), c.expect) << c.type;
    }
}

// The bounds are set through one service object but read through static functions of WbssLimits,
// so they hold for the whole process.
TEST_F(CoursewareServiceTest, WorkBoundsAreParameters) {
    using VKLiveWbss::DocNetwork;
    using VKLiveWbss::WbssLimits;
    net_->SetParam(DocNetwork::kParamMaxStrokePoints, "1234");
    net_->SetParam(DocNetwork::kParamMaxDrawingsBytes, "4096");
    EXPECT_EQ(WbssLimits::MaxStrokePoints(), 1234);
    EXPECT_EQ(WbssLimits::MaxDrawingsBytes(), 4096u);
    // Text that is no number, or a negative one, brings the default back and does not keep the
    // 1234 or 4096 set before. It also leaves the defaults in place for the tests that follow.
    net_->SetParam(DocNetwork::kParamMaxStrokePoints, "no");
    net_->SetParam(DocNetwork::kParamMaxDrawingsBytes, "-1");
    EXPECT_EQ(WbssLimits::MaxStrokePoints(), WbssLimits::kDefaultMaxStrokePoints);
    EXPECT_EQ(WbssLimits::MaxDrawingsBytes(), WbssLimits::kDefaultMaxDrawingsBytes);
}

// A request that cannot start its thread must still answer its callback and take back its own
// bookkeeping. If it stayed counted as running, the second WaitIdle would not return.
TEST_F(CoursewareServiceTest, ARequestWhoseThreadCannotStartIsAnsweredAndTheServiceStaysIdle) {
    InitOk({{"f1", "m1", "one"}});
    net_->WaitIdle();  // the list request's thread counts itself out just after its answer
    // Taken once the service is idle, so that a later difference could come only from the delete.
    const size_t before = server_.RequestCount();
    win::test::FailNextThreadStarts(1);
    Answers done;
    net_->DeleteFile("f1", done.Done());
    ASSERT_EQ(done.Size(), 1u);  // answered at once, on the caller's thread
    EXPECT_EQ(done.At(0).code, 1);
    EXPECT_EQ(net_->PendingCount(), 0u);
    net_->WaitIdle();  // returns: nothing is left counted as running
    EXPECT_EQ(server_.RequestCount(), before);
}

TEST_F(CoursewareServiceTest, GetDocListBeforeInit) {
    Answers done;
    // The list starts with one element so that finding it empty proves the callback handed over an
    // empty list.
    std::vector<WbssDocData*> got{nullptr};
    net_->GetDocList([&](int code, std::string message, std::vector<WbssDocData*> list) {
        got = list;
        done.Done()(code, message);
    });
    ASSERT_EQ(done.Size(), 1u);
    EXPECT_EQ(done.At(0).code, 1);
    EXPECT_EQ(done.At(0).message, "课件未初始化完成");
    EXPECT_TRUE(got.empty());
}

TEST_F(CoursewareServiceTest, UninitClearsConnectionSettingsAndKeepsTheRest) {
    net_->SetParam(1, "socks5://127.0.0.1:1");
    // The proxy is emptied again before InitOk, whose list request has to reach the test server
    // directly.
    net_->SetParam(1, "");
    net_->SetParam(4, "envx");
    net_->SetParam(5, "70");
    net_->SetParam(VKLiveWbss::DocNetwork::kParamSignAppId, vktest::kDefaultSignAppId);
    InitOk({{"f1", "m1", "one"}});
    // Set after the list has arrived, when the test makes no further request, so the unusable
    // proxy and login only serve as values for Uninit to clear.
    net_->SetParam(1, "proxy");
    net_->SetParam(2, "u:p");
    Answers done;
    net_->Uninit(done.Done());
    ASSERT_EQ(done.Size(), 1u);
    EXPECT_EQ(done.At(0).code, 0);
    EXPECT_EQ(done.At(0).message, "反初始化完成");
    for (int t = 0; t <= 3; ++t) EXPECT_EQ(net_->Setting(t), "") << t;
    EXPECT_EQ(net_->Setting(4), "envx");
    EXPECT_EQ(net_->Setting(5), "70");
    EXPECT_EQ(net_->StoredServerTime(), 1'700'000'000'000);
    EXPECT_FALSE(net_->IsInitialized());
    // A second Uninit also succeeds, but with an empty message. Both answers go to the same
    // recorder, hence index 1.
    net_->Uninit(done.Done());
    EXPECT_EQ(done.At(1).code, 0);
    EXPECT_EQ(done.At(1).message, "");
    doc_.reset();
    // The requests of this test were signed with the id set above, so they are checked against
    // that id and then dropped from the server's record.
    ExpectAllSigned(vktest::kDefaultSignAppId);
    server_.ClearRequests();
}

// After the service agrees, the cached folder goes with everything nested in it. The record leaves
// the list but is kept among the removed ones, since a client may still hold the pointer.
TEST_F(CoursewareServiceTest, DeleteFileRemovesTheFolderAndRetiresTheRecord) {
    InitOk({{"d1", "m1", "one"}, {"d2", "m2", "two"}});
    const std::string folder = CacheRoot() + "/d1";
    std::filesystem::create_directories(folder + "/sub");
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the delete begins.
    std::ofstream(folder + "/1.png") << "x";
    std::ofstream(folder + "/storage.json") << "{}";
    server_.Route("POST", kDeletePath, ServerReply::Json(Envelope(0, "deleted", Json::Value())));
    Answers done;
    net_->DeleteFile("d1", done.Done());
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(done.At(0).code, 0);
    EXPECT_EQ(done.At(0).message, "deleted");
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(CacheRoot() + "/d2"));
    EXPECT_EQ(Record("d1"), nullptr);
    ASSERT_EQ(doc_->RemovedRecords().size(), 1u);
    EXPECT_EQ(doc_->RemovedRecords()[0]->id, "d1");
    EXPECT_EQ(server_.RequestsTo(kDeletePath)[0].Query("fileId"), "d1");
}

// Joined to the cache root, ".." would name its parent, "." and "" the root itself, and "a/b" a
// folder below another one. The service may still list such ids, and DeleteFile still answers all
// four calls, but no local file may be touched for them.
TEST_F(CoursewareServiceTest, RefusedIdsTouchNothingOutsideTheCacheRoot) {
    InitOk({{"..", "m1", "up"}, {"a/b", "m2", "slash"}, {"", "m3", "empty"}, {".", "m4", "dot"}});
    const std::string sentinelUser = UserFolder() + "/keep.txt";
    const std::string sentinelRoot = CacheRoot() + "/keep.txt";
    std::ofstream(sentinelUser) << "u";
    std::ofstream(sentinelRoot) << "r";
    std::filesystem::create_directories(CacheRoot() + "/a/b");
    // Init has already handled a record with the id "..", and this checks that it wrote no
    // storage.json above the cache root.
    EXPECT_FALSE(std::filesystem::exists(CacheRoot() + "/../storage.json"));
    server_.Route("POST", kDeletePath, ServerReply::Json(Envelope(0, "deleted", Json::Value())));
    Answers done;
    for (const std::string id : {"..", "a/b", "", "."}) net_->DeleteFile(id, done.Done());
    ASSERT_TRUE(done.WaitFor(4));
    EXPECT_TRUE(std::filesystem::exists(sentinelUser));
    EXPECT_TRUE(std::filesystem::exists(sentinelRoot));
    EXPECT_TRUE(std::filesystem::exists(CacheRoot() + "/a/b"));
    EXPECT_EQ(net_->DocFolder(".."), "");
    EXPECT_EQ(net_->DocFolder("a/b"), "");
    EXPECT_EQ(net_->DocFolder("a\\b"), "");
    EXPECT_EQ(net_->DocFolder(""), "");
    // The id is an ordinary one here; it is the last segment of the picture's address that would
    // lead out of the folder.
    EXPECT_EQ(net_->PagePath("42", "http://x/pics/.."), "");
}

// Both calls answer at once and send nothing. DeleteFile reports code 1 but RefreshDocList reports
// code 0 with the same text, so only the message tells a caller that no refresh took place.
TEST_F(CoursewareServiceTest, NotInitialisedAnswers) {
    Answers done;
    net_->DeleteFile("x", done.Done());
    net_->RefreshDocList(done.Done());
    ASSERT_EQ(done.Size(), 2u);
    EXPECT_EQ(done.At(0).code, 1);
    EXPECT_EQ(done.At(0).message, "课件未初始化完成");
    EXPECT_EQ(done.At(1).code, 0);
    EXPECT_EQ(done.At(1).message, "课件未初始化完成");
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(CoursewareServiceTest, RefreshReplacesTheListAndRetiresOldRecords) {
    InitOk({{"f1", "m1", "one"}});
    // The pointer is fetched before the refresh because the lookup no longer finds f1 afterwards.
    WbssDocData* old = Record("f1");
    server_.Route("GET", kListPath, ListReply({{"f2", "m2", "two"}, {"f3", "m3", "three"}}));
    Answers done;
    net_->RefreshDocList(done.Done());
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(done.At(0).code, 0);
    EXPECT_TRUE(net_->IsInitialized());
    EXPECT_EQ(Record("f1"), nullptr);
    EXPECT_NE(Record("f3"), nullptr);
    EXPECT_EQ(old->id, "f1");  // retired, still readable
}

}  // namespace
}  // namespace wbss_test
