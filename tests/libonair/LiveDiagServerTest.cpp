// The live back-end client's diagnostics against the loopback server: log-file uploads as real gzip multipart
// uploads, error codes, the monitor logs and the speed test's upload token.
#include <cstring>
#include <string>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "common/JsonUtil.h"
#include "common/KeyValueStore.h"
#include "support/GzipBytes.h"
#include "support/TempDir.h"
#include "support/UnusedPort.h"
#include "win/Version.h"

namespace {

using namespace onair_test::backend;

using NS_VelkanliveSdk::AnalyticsConfig;
using NS_VelkanliveSdk::UploadTokenInfo;
using onair_test::Waiter;

// Sends log files, error codes, monitor records and token requests from the client to a loopback
// server and checks what arrives there. A test scripts the reply for a path, starts an operation,
// waits for its callback or for the request to end, and then reads the recorded requests. Two
// bases are in play: the monitor paths, and the upload base that takes effect once an analytics
// configuration is set. Checks that nothing was sent or reported come after a wait for the
// requests to end, since an earlier look could pass too soon.
constexpr char kMonitorUpload[] = "/mon-test/live/upload/uploadLog.do";
// The /up prefix is the upload URL that Analytics() hands to the client, so this path and the next
// one are reached after that call.
constexpr char kUploadDirect[] = "/up/upload/uploadLogDirect.do";
constexpr char kErrorPath[] = "/up/upload/uploadErrorCode.do";
constexpr char kTokenPath[] = "/live/sdk/speedtest/getFileUploadToken.do";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";

// Adds to the server fixture a fixed system version, a live id and a temporary directory, so that
// header values do not depend on the machine running the tests.
class LiveDiagServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        // Version 6.1 is what makes the error-code upload carry the headers win7 and 6.1, although
        // that test passes neither.
        win::SetOsVersionForTest(6, 1);
        lr->setLiveId("R7");
    }
    void TearDown() override {
        // The override is process-wide, so it is taken back even when a test has stopped at a
        // failed ASSERT.
        win::ResetOsVersionForTest();
        LiveServerFixture::TearDown();
    }
    // Installs the upload base together with the switch. With 0 error codes are dropped, with -1
    // they are sent; log files still go to the upload URL with 0.
    void Analytics(int isUpload2) {
        AnalyticsConfig a;
        a.isUpload2 = isUpload2;
        a.uploadUrl = Url("/up");
        lr->setAnalyticsConfig(a);
    }
    // Turns the asynchronous token request into a blocking call that returns the callback's code
    // and text. The starting code -99 matches none of the expected results, so a callback that did
    // not run cannot pass for an answer.
    std::pair<int, std::string> Token() {
        std::pair<int, std::string> r{-99, ""};
        Waiter w;
        lr->GetFileUploadToken([&](int c, const char* t) {
            r = {c, t};
            w.Signal();
        });
        EXPECT_TRUE(w.Wait());
        return r;
    }
    vktest::TempDir dir{"diag"};
};

TEST_F(LiveDiagServerTest, LogFileGoesToTheMonitorHostBeforeTheAnalyticsReplyAsGzipPart) {
    // Line breaks, multi-byte characters and a long run of one letter must all come back unchanged
    // after compression and transfer.
    const std::string content = "line one\nline two 直播\n" + std::string(5000, 'x');
    const std::string path = dir.Write("vksdk_20261214.log", content);
    Reply(kMonitorUpload, R"({"code":"0"})");
    std::pair<int, std::string> r{-99, ""};
    Waiter w;
    // No analytics configuration has been set here, which is why the file goes to the monitor
    // path.
    ASSERT_TRUE(lr->UpLoadLogFile("20261214", "win7", "6.1", path, "vksdk_20261214.log", [&](int c, const char* t) {
        r = {c, t};
        w.Signal();
    }));
    ASSERT_TRUE(w.Wait());
    EXPECT_EQ(std::make_pair(0, std::string("vksdk_20261214.log")), r);
    auto reqs = server.RequestsTo(kMonitorUpload);
    ASSERT_EQ(1u, reqs.size());
    const auto& req = reqs[0];
    EXPECT_EQ("POST", req.method);
    const vktest::RecordedPart* part = req.Part("file");
    ASSERT_NE(nullptr, part);
    // The fallback text turns a part that is not gzip into a readable mismatch instead of an
    // access to an empty optional.
    EXPECT_EQ(content, vktest::Gunzip(part->bytes).value_or("<not gzip>"));
    EXPECT_EQ("20261214", req.Header("date"));
    EXPECT_EQ("win7", req.Header("model"));
    EXPECT_EQ("6.1", req.Header("systemVer"));
    EXPECT_EQ("vksdk_20261214.log", req.Header("file"));
    EXPECT_EQ("R7", req.Header("liveId"));
    EXPECT_EQ("tok1", req.Header("token"));
    EXPECT_EQ("utf-8", req.Header("Charset"));
    // Compares the 19 characters of the media type alone, because a multipart header goes on with
    // a boundary that differs between requests.
    EXPECT_EQ(0, std::strncmp(req.Header("Content-Type").c_str(), "multipart/form-data", 19));
    EXPECT_EQ(content, dir.Read("vksdk_20261214.log"));  // the caller's file stays as it was
}

TEST_F(LiveDiagServerTest, LogFileGoesToTheUploadUrlAfterTheAnalyticsReplyAndOnlyCode0Completes) {
    Analytics(0);
    const std::string path = dir.Write("a.log", "abc");
    // The transfer itself succeeds, but code 1 is not the text 0, so the callback must stay
    // silent.
    Reply(kUploadDirect, R"({"code":"1"})");
    Waiter w;
    lr->UpLoadLogFileDirect("20261214", "win7", "6.1", path, "a.log", [&](int, const char*) { w.Signal(); });
    ASSERT_TRUE(server.WaitForRequests(1));
    // Arrival at the server is not enough: the reply still has to be handled by the client before
    // zero callbacks means anything.
    Waiter::WaitRequestsEnded();
    EXPECT_EQ(0, w.Calls());
    ASSERT_EQ(1u, server.RequestsTo(kUploadDirect).size());
    // A file that cannot be read reports nothing either.
    lr->UpLoadLogFileDirect("d", "m", "v", dir.File("missing.log"), "missing.log",
                            [&](int, const char*) { w.Signal(); });
    Waiter::WaitRequestsEnded();
    EXPECT_EQ(0, w.Calls());
}

TEST_F(LiveDiagServerTest, ErrorCodeIsDroppedWhileUploadsAreOffAndSentOtherwise) {
    Reply(kErrorPath, kOk);
    Analytics(0);
    // The call returns true even though the switch drops the record, so its result does not tell
    // whether anything was sent.
    ASSERT_TRUE(lr->UpLoadLogErrCode("E1", "msg & more", "d", "f.log"));
    Waiter::WaitRequestsEnded();
    EXPECT_EQ(0u, server.RequestCount());
    Analytics(-1);
    ASSERT_TRUE(lr->UpLoadLogErrCode("E1", "msg & more", "d", "f.log"));
    ASSERT_TRUE(server.WaitForRequests(1));
    Waiter::WaitRequestsEnded();
    auto reqs = server.RequestsTo(kErrorPath);
    // Exactly one request also shows that the dropped record was not kept and sent later, once
    // uploads were on.
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("E1", reqs[0].Form("errCode"));
    // The ampersand would split the form into another pair if the value were not encoded.
    EXPECT_EQ("msg & more", reqs[0].Form("errMsg"));
    EXPECT_EQ("d", reqs[0].Form("desc"));
    EXPECT_EQ("f.log", reqs[0].Form("fileName"));
    EXPECT_EQ("win7", reqs[0].Header("model"));
    EXPECT_EQ("6.1", reqs[0].Header("systemVer"));
    EXPECT_EQ("tok1", reqs[0].Header("token"));
    EXPECT_EQ("other", reqs[0].Header("operator"));
}

TEST_F(LiveDiagServerTest, LoginAndNetworkRecordsCarryTheirMembersAndMessageTypes) {
    Analytics(1);
    Reply(kMonitorLogPath, kOk);
    lr->logLoginMsg("PC", "windows", "win7", "cm", "203.0.113.5", "R7", "u1");
    // The values count up with their position, so the member at index i must hold i + 1: nt is 1
    // and bt is 9. Two swapped arguments would show at once.
    lr->logNetWorkMsg("1", "2", "3", "4", "5", "6", "7", "8", "9");
    ASSERT_TRUE(server.WaitForRequests(2));
    Waiter::WaitRequestsEnded();
    auto reqs = server.RequestsTo(kMonitorLogPath);
    ASSERT_EQ(2u, reqs.size());
    const std::vector<std::string> loginKeys = {"tt", "os", "ot", "lo", "ip", "lid", "lun"};
    const std::vector<std::string> loginValues = {"PC", "windows", "win7", "cm", "203.0.113.5", "R7", "u1"};
    const std::vector<std::string> netKeys = {"nt", "ss", "no", "nce", "ti", "sn", "rr", "cf", "bt"};
    // The two records may arrive in either order, so each request is recognised by its msgType and
    // not by its index.
    for (const auto& req : reqs) {
        VKLIVE_COMMON::JsonPtr body = VKLIVE_COMMON::JsonLoad(req.body);
        ASSERT_TRUE(body) << req.body;
        // None of the values contains a space, so a space could only come from JSON formatting;
        // the body has to be compact.
        EXPECT_EQ(std::string::npos, req.body.find(' '));
        EXPECT_EQ("application/json", req.Header("Content-Type"));
        EXPECT_EQ("R7", req.Header("liveId"));
        EXPECT_EQ("4.4.1", req.Header("version"));
        EXPECT_FALSE(req.HasHeader("operator"));
        if (req.Header("msgType") == "publics") {
            // The exact size rules out extra members, which the look-ups by key below would not
            // notice.
            EXPECT_EQ(7u, json_object_size(body.get()));
            for (size_t i = 0; i < loginKeys.size(); ++i)
                EXPECT_EQ(loginValues[i], VKLIVE_COMMON::JsonGetString(body.get(), loginKeys[i].c_str()));
        } else {
            EXPECT_EQ("networkEvent", req.Header("msgType"));
            EXPECT_EQ(9u, json_object_size(body.get()));
            for (size_t i = 0; i < netKeys.size(); ++i)
                EXPECT_EQ(std::to_string(i + 1), VKLIVE_COMMON::JsonGetString(body.get(), netKeys[i].c_str()));
        }
    }
}

// The sample count is a threshold: nine are accepted by the call but neither sent nor reported,
// and the tenth makes the upload go out.
TEST_F(LiveDiagServerTest, RatesNeedTenSamples) {
    Analytics(1);
    Reply(kMonitorLogPath, kOk);
    std::vector<std::string> rates;
    for (int i = 0; i < 9; ++i) rates.push_back("r" + std::to_string(i));
    Waiter w;
    std::pair<int, std::string> r{-99, ""};
    // One callback serves all three uploads, so r holds the latest result and w counts the
    // completions.
    auto cb = [&](int c, const char* t) {
        r = {c, t};
        w.Signal();
    };
    ASSERT_TRUE(lr->logRates(rates, cb));
    Waiter::WaitRequestsEnded();
    EXPECT_EQ(0u, server.RequestCount());
    EXPECT_EQ(0, w.Calls());
    rates.push_back("r9");
    ASSERT_TRUE(lr->logRates(rates, cb));
    ASSERT_TRUE(w.Wait());
    EXPECT_EQ(std::make_pair(0, std::string("push stream succ")), r);
    auto reqs = server.RequestsTo(kMonitorLogPath);
    ASSERT_EQ(1u, reqs.size());
    VKLIVE_COMMON::JsonPtr body = VKLIVE_COMMON::JsonLoad(reqs[0].body);
    ASSERT_TRUE(json_is_array(body.get()));
    ASSERT_EQ(10u, json_array_size(body.get()));
    // The last element is the last sample added, so the array keeps the order of the vector.
    EXPECT_STREQ("r9", json_string_value(json_array_get(body.get(), 9)));
    EXPECT_EQ("rates", reqs[0].Header("msgType"));
    EXPECT_EQ("gzip, deflate", reqs[0].Header("accept-encoding"));

    Reply(kMonitorLogPath, R"({"code":"3"})");
    ASSERT_TRUE(lr->logRates(rates, cb));
    // The good reply has already signalled this waiter once, so the refused upload is the second
    // completion.
    ASSERT_TRUE(w.Wait(2));
    EXPECT_EQ(std::make_pair(-1, std::string("failed")), r);
}

// Checks the limit from both sides: 1000 characters are stored whole, while 1001 are refused with
// 9020 and leave an empty record.
TEST_F(LiveDiagServerTest, UploadTokenIsStoredUpToAThousandCharactersAndNeverLogged) {
    const std::string token1000(1000, 'T');
    onair_test::LogCapture log;
    Reply(kTokenPath,
          R"({"code":"0","data":{"fileName":"f.bin","requestId":"rq1","uploadToken":")" + token1000 + R"("}})");
    EXPECT_EQ(std::make_pair(0, std::string("success")), Token());
    UploadTokenInfo info = lr->getUploadTokenInfo();
    EXPECT_EQ(token1000, std::string(info.uploadToken));
    EXPECT_STREQ("f.bin", info.fileName);
    EXPECT_STREQ("rq1", info.requestId);
    auto reqs = server.RequestsTo(kTokenPath);
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("a=a", reqs[0].body);
    EXPECT_EQ("tok1", reqs[0].Header("token"));

    const std::string token1001(1001, 'T');
    Reply(kTokenPath,
          R"({"code":"0","data":{"fileName":"f.bin","requestId":"rq1","uploadToken":")" + token1001 + R"("}})");
    EXPECT_EQ(std::make_pair(9020, std::string("failed")), Token());
    // The record is fetched again because info is a copy taken before the second request.
    info = lr->getUploadTokenInfo();
    // A refused token also clears the fields of the earlier good one, so a stale token is not
    // paired with a newer request.
    EXPECT_STREQ("", info.uploadToken);
    EXPECT_STREQ("", info.fileName);
    EXPECT_STREQ("", info.requestId);
    // The log shows four characters and then asterisks, so five in a row would mean that more of
    // the token got out.
    EXPECT_FALSE(log.Contains("TTTTT"));
    EXPECT_TRUE(log.Contains("TTTT***"));
}

// Separates three failures: a code other than 0, a good code without data, and a connection that
// cannot be made. The first two share 9020 and differ in their text.
TEST_F(LiveDiagServerTest, UploadTokenFailures) {
    Reply(kTokenPath, R"({"code":"1","data":{"uploadToken":"x"}})");
    EXPECT_EQ(std::make_pair(9020, std::string("parse data failed")), Token());
    Reply(kTokenPath, R"({"code":"0"})");
    EXPECT_EQ(std::make_pair(9020, std::string("failed")), Token());
    vktest::UnusedPort unused;
    VKLIVE_COMMON::Settings().Set("vksdk.live.host.1", "127.0.0.1:" + std::to_string(unused.Port()));
    // The environment is chosen again after the host setting has changed, so that the new address
    // is in use for the request.
    lr->setEnv(1, false);
    const auto r = Token();
    EXPECT_EQ(-1, r.first);
    // The wording of a transport error is not fixed here, just that there is one.
    EXPECT_FALSE(r.second.empty());
}

TEST_F(LiveDiagServerTest, MonitorBaseUrlFollowsTheEnvironment) {
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server.HttpPort()) + "/mon-test/live", lr->getMonitorBaseUrl());
    lr->setEnv(0, false);
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server.HttpPort()) + "/mon-prod/live", lr->getMonitorBaseUrl());
    // There is no setEnv after this change, so the monitor address must take its scheme from the
    // setting at the time of the call.
    VKLIVE_COMMON::Settings().Set("vksdk.live.scheme", "https");
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test.
    EXPECT_EQ(0u, lr->getMonitorBaseUrl().rfind("https://", 0));
}

}  // namespace
