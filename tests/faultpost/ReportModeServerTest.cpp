// Report mode against the loopback HTTPS server: the upload's "file" part, the exact report query, retries, reply
// forms, the server address from app.config, the one-process lock and certificate checks.
#include <gtest/gtest.h>
#include <json/json.h>

#include <thread>

#include "CrashPaths.h"
#include "CrashUploader.h"
#include "FaultPost.h"
#include "FaultPostFixture.h"
#include "base/CrashFolder.h"
#include "support/PlatformServer.h"
#include "support/StderrCapture.h"
#include "win/Clock.h"
#include "win/Pipe.h"
#include "win/SingleInstanceLock.h"

namespace fptest {
namespace {

// Drives the crash sender's report mode from its command line, and CrashUploader directly, against
// a loopback HTTPS server that records requests. The fixture's SetUp writes an app.config pointing
// at that server, stores a version zip and scripts a successful reply for both paths, so a test
// replaces only the part it wants to go wrong. RunReport then plays the client: it puts the
// description in a pipe and passes the read end and the version as arguments. Checks afterwards
// look at recorded requests, the printed lines and whether the zips remain. Tests that need return
// codes or settings load a CrashUploader from the same config.
constexpr char kUpload[] = "/learn/app/clientapi/live/upload/uploadFile.do";
constexpr char kReport[] = "/learn/app/clientapi/live/savePcCrash.do";
constexpr char kVersion[] = "5.3.4.138";
// The text is 20 bytes long. The length 21 also takes the literal's closing zero byte, so the
// comparison of the uploaded part covers binary content.
const std::string kZipBytes = std::string("PK\x03\x04 crash zip bytes", 21);

Json::Value UploadReply(int code, const std::string& url) {
    Json::Value v;
    v["code"] = code;
    v["body"]["url"] = url;
    return v;
}

// Has no "body" member, unlike UploadReply, which lets a test send a success that names no
// address.
Json::Value Code(int code) {
    Json::Value v;
    v["code"] = code;
    return v;
}

class ReportModeTest : public FaultPostTest {
protected:
    // The routes set here are defaults. A later Route call for the same path takes over, which is
    // how tests script failures. The address has a blank, "?" and "=" in it so that its escaping
    // shows in the report query.
    void SetUp() override {
        FaultPostTest::SetUp();
        WriteConfig(ServerConfig(true));
        ASSERT_TRUE(base::EnsurePrivateCrashDir());
        WriteFile(VersionZip(kVersion), kZipBytes);
        server_.Route("POST", kUpload, vktest::ServerReply::Json(UploadReply(0, "https://files.test/c/a b.zip?x=1")));
        server_.Route("POST", kReport, vktest::ServerReply::Json(Code(0)));
    }
    // Without the CA line the uploader has no reason to accept the test server's certificate; the
    // certificate test relies on that.
    std::string ServerConfig(bool withCa) const {
        std::string text =
            "server.quibra.app.host=127.0.0.1\nserver.quibra.app.port=" + std::to_string(server_.HttpsPort()) + "\n";
        if (withCa) text += "http.caFile=" + vktest::PlatformServer::CaFile() + "\n";
        return text;
    }
    // Report mode with the description in a pipe (nullptr: descriptor 0, no pipe).
    void RunReport(const char* description, bool closeWriter = true) {
        // -1 marks an end that is not open. With a null description both stay that way.
        int readEnd = -1;
        int writeEnd = -1;
        std::vector<std::string> args = {ExePath()};
        if (description) {
            ASSERT_TRUE(win::CreateInheritablePipe(&readEnd, &writeEnd));
            // An empty description writes nothing: the reader then meets the end of the pipe at
            // once, or waits if closeWriter is false and the write end stays open.
            if (*description) win::WritePipe(writeEnd, description);
            if (closeWriter) {
                win::ClosePipeEnd(writeEnd);
                // Forgetting the number keeps the cleanup at the end from closing a descriptor
                // that has since been given to something else.
                writeEnd = -1;
            }
            char handle[32];
            // The descriptor goes over in hexadecimal: 10 becomes "-rpt:a".
            std::snprintf(handle, sizeof(handle), "-rpt:%x", readEnd);
            args.push_back(handle);
        } else {
            args.push_back("-rpt:0");
        }
        args.push_back(std::string("-v:") + kVersion);
        RunFaultPost(args, {ExePath()});
        win::ClosePipeEnd(readEnd);
        win::ClosePipeEnd(writeEnd);
    }

    // GoogleTest builds a new fixture object for each test, so routes and recorded requests do not
    // carry over.
    vktest::PlatformServer server_;
};

TEST_F(ReportModeTest, UploadSendsTheZipAsFileWithoutExpectAndTheReportCarriesTheDescription) {
    RunReport("课堂里点了共享就崩了");

    auto uploads = server_.RequestsTo(kUpload);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].tls);
    EXPECT_EQ(uploads[0].rawQuery, "nonGzip=1&folderName=vklivecrash");
    // libcurl can add "Expect: 100-continue" to an upload by itself, so its absence has to be
    // checked.
    EXPECT_FALSE(uploads[0].HasHeader("Expect"));
    const vktest::RecordedPart* part = uploads[0].Part("file");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->bytes, kZipBytes);
    // rfind with position 0 matches only at the start, so this asks for a name that begins with
    // "~".
    EXPECT_EQ(part->fileName.rfind("~", 0), 0u);

    auto reports = server_.RequestsTo(kReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].method, "POST");
    // The whole raw query is compared, which fixes the order of the parameters as well as the
    // escaping. The first character of the description is the three UTF-8 bytes E8 AF BE, and the
    // blank in the log address becomes %20.
    EXPECT_EQ(reports[0].rawQuery,
              "nonGzip=1&platform=2&version=5.3.4.138&userMessage="
              "%E8%AF%BE%E5%A0%82%E9%87%8C%E7%82%B9%E4%BA%86%E5%85%B1%E4%BA%AB%E5%B0%B1%E5%B4%A9%E4%BA%86"
              "&logUrl=https%3A%2F%2Ffiles.test%2Fc%2Fa%20b.zip%3Fx%3D1");
    EXPECT_EQ(reports[0].Query("userMessage"), "课堂里点了共享就崩了");
    // Success deletes both zips.
    EXPECT_FALSE(Exists(VersionZip(kVersion)));
    EXPECT_TRUE(LeftTempZips().empty());
    EXPECT_TRUE(HasLine("uploadFile ok"));
    // No request went to a path without a scripted reply.
    EXPECT_EQ(server_.UnscriptedCount(), 0u);
}

// Descriptor 0 stands for "no pipe", and the report still goes out with a single blank, sent as
// %20.
TEST_F(ReportModeTest, WithoutAPipeTheDescriptionIsABlank) {
    RunReport(nullptr);
    auto reports = server_.RequestsTo(kReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].rawQuery.find("&userMessage=%20&logUrl="), std::string::npos);
}

// An empty description differs from a blank one: the upload is made and the zip deleted, but the
// report is left out.
TEST_F(ReportModeTest, AnEmptyDescriptionPipeSendsNoReport) {
    RunReport("");
    EXPECT_EQ(server_.RequestsTo(kUpload).size(), 1u);
    EXPECT_TRUE(server_.RequestsTo(kReport).empty());
    EXPECT_FALSE(Exists(VersionZip(kVersion)));
}

TEST_F(ReportModeTest, ADescriptionPipeThatStaysEmptyIsWaitedForOnlyUpToTheLimit) {
    win::ScopedManualClock clock;
    // The call blocks on the silent pipe, so it needs its own thread while the test moves the
    // manual clock.
    std::thread report([&] { RunReport("", /*closeWriter=*/false); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // The upload is already recorded while the reader is blocked, so the zip goes out before the
    // description is waited for.
    EXPECT_EQ(server_.RequestsTo(kUpload).size(), 1u);
    // Ends the wait without real time passing. The join must come before the next check, or a late
    // report could be missed.
    clock->Advance(10'000);
    report.join();
    EXPECT_TRUE(server_.RequestsTo(kReport).empty());
}

// Three attempts are the limit. After the last failure the temporary zip goes but the version zip
// stays, so the crash is not lost.
TEST_F(ReportModeTest, CodeFiveThreeTimesMeansThreeUploadsNoReportAndTheVersionZipKept) {
    server_.Route("POST", kUpload, vktest::ServerReply::Json(UploadReply(5, "")));
    RunReport(" ");
    EXPECT_EQ(server_.RequestsTo(kUpload).size(), 3u);
    EXPECT_TRUE(server_.RequestsTo(kReport).empty());
    EXPECT_EQ(ReadFile(VersionZip(kVersion)), kZipBytes);
    EXPECT_TRUE(LeftTempZips().empty());
}

TEST_F(ReportModeTest, FailedRepliesAreRetriedAndALaterSuccessCounts) {
    // An HTTP error and an unparsable body each use up one attempt; the third and last reply
    // succeeds and supplies the log address "u".
    server_.RouteSequence("POST", kUpload,
                          {vktest::ServerReply::Status(500), vktest::ServerReply::Text("not json"),
                           vktest::ServerReply::Json(UploadReply(0, "u"))});
    RunReport(" ");
    EXPECT_EQ(server_.RequestsTo(kUpload).size(), 3u);
    auto reports = server_.RequestsTo(kReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rawQuery, "nonGzip=1&platform=2&version=5.3.4.138&userMessage=%20&logUrl=u");
}

TEST_F(ReportModeTest, AReplyOfOnlyCodeZeroGivesAnEmptyLogUrl) {
    server_.Route("POST", kUpload, vktest::ServerReply::Json(Code(0)));
    RunReport(" ");
    auto reports = server_.RequestsTo(kReport);
    ASSERT_EQ(reports.size(), 1u);
    const std::string& q = reports[0].rawQuery;
    // "&logUrl=" has 8 characters, so finding it as the last 8 shows that the parameter is present
    // with nothing after it.
    EXPECT_EQ(q.substr(q.size() - 8), "&logUrl=");
}

// A code given as text or in an array, a body that is not an object, a root that is not an object
// and an empty reply each count as a failed attempt, so UploadCrashZip returns 1 after three
// tries.
TEST_F(ReportModeTest, UploadRepliesWithUnreadableMembersAreFailures) {
    struct Case {
        const char* body;
    } cases[] = {{"{\"code\":\"0\"}"}, {"{\"code\":[0]}"}, {"{\"code\":0,\"body\":[1]}"}, {"[0]"}, {""}};
    CrashUploader uploader;
    uploader.LoadServerAddress(ProgDir() + "/");
    for (const auto& c : cases) {
        // Clearing keeps the count per case; otherwise the second case would see 6 uploads.
        server_.ClearRequests();
        server_.Route("POST", kUpload, vktest::ServerReply::Text(c.body, 200, "application/json"));
        std::string url;
        EXPECT_EQ(uploader.UploadCrashZip(VersionZip(kVersion), &url), 1) << c.body;
        EXPECT_EQ(server_.RequestsTo(kUpload).size(), 3u) << c.body;
    }
}

// The JSON code decides the result whatever the HTTP status: 7 is returned despite the 500, and a
// body that does not parse gives 1.
TEST_F(ReportModeTest, AnHttp500ToTheReportIsStillParsed) {
    server_.Route("POST", kReport, vktest::ServerReply::Json(Code(7), 500));
    CrashUploader uploader;
    uploader.LoadServerAddress(ProgDir() + "/");
    EXPECT_EQ(uploader.SendCrashReport(kVersion, " ", "u"), 7);
    server_.Route("POST", kReport, vktest::ServerReply::Text("oops", 500));
    EXPECT_EQ(uploader.SendCrashReport(kVersion, " ", "u"), 1);
    // Without a description the query stops after the version.
    server_.ClearRequests();
    server_.Route("POST", kReport, vktest::ServerReply::Json(Code(0)));
    // The log address is passed but left out too, since it follows the description in the query.
    EXPECT_EQ(uploader.SendCrashReport("5.3", "", "u"), 0);
    EXPECT_EQ(server_.RequestsTo(kReport)[0].rawQuery, "nonGzip=1&platform=2&version=5.3");
}

TEST_F(ReportModeTest, AnUntrustedCertificateFailsTheUpload) {
    // Replaces the config from SetUp. The connection fails at the certificate, before any request
    // reaches the server, and the zip is kept.
    WriteConfig(ServerConfig(false));
    RunReport(" ");
    EXPECT_TRUE(server_.RequestsTo(kUpload).empty());
    EXPECT_TRUE(server_.RequestsTo(kReport).empty());
    EXPECT_EQ(ReadFile(VersionZip(kVersion)), kZipBytes);
    EXPECT_TRUE(HasLineStartingWith("curl_easy_perform() failed:"));
}

TEST_F(ReportModeTest, ASecondReportProcessPrintsProcessMutexAndLeavesTheZip) {
    win::SingleInstanceLock::Result result;
    // The test takes the lock itself, under the name report mode uses, and must still hold it
    // while RunReport runs.
    auto held = win::SingleInstanceLock::Create("E5C0F635-ABC2-4705-990E-64A9B7469C13_CrashReport", &result);
    ASSERT_NE(held, nullptr);
    RunReport(" ");
    EXPECT_TRUE(HasLine("process mutex"));
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_EQ(ReadFile(VersionZip(kVersion)), kZipBytes);
}

// First a config with a port but no host, then no config file at all. Error 2 in the printed line
// is "file not found".
TEST_F(ReportModeTest, NoHostMeansNoRequestAndTheVersionZipRemains) {
    WriteConfig("server.quibra.app.port=443\n");
    RunReport(" ");
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_TRUE(Exists(VersionZip(kVersion)));
    ::unlink((ProgDir() + "/config/app.config").c_str());
    RunReport(" ");
    EXPECT_TRUE(HasLine("CreateFileA fail = 2 " + ProgDir() + "/config/app.config"));
    EXPECT_EQ(server_.RequestCount(), 0u);
}

// Blanks around "=" and a carriage return are dropped, "#" lines are skipped, the first of two
// equal keys wins, and a missing key, empty value or line without "=" gives an empty string.
TEST_F(ReportModeTest, AppConfigIsReadWithTheClientsLineRules) {
    struct Case {
        const char* text;
        const char* host;
        const char* port;
    } cases[] = {
        {"server.quibra.app.host = h1\nserver.quibra.app.port = 8443\n", "h1", "8443"},
        {"server.quibra.app.host=h1\r\nserver.quibra.app.port=8443\r\n", "h1", "8443"},
        {"#server.quibra.app.host=commented\nserver.quibra.app.host=h2\n", "h2", ""},
        {"server.quibra.app.host=first\nserver.quibra.app.host=second\n", "first", ""},
        {"server.quibra.app.host=\nserver.quibra.app.port=443\n", "", "443"},
        {"server.quibra.app.host\nother=1\n", "", ""},
    };
    for (const auto& c : cases) {
        WriteConfig(c.text);
        // A new uploader for each case, so that no host or port is left from the one before.
        CrashUploader uploader;
        uploader.LoadServerAddress(ProgDir() + "/");
        EXPECT_EQ(uploader.Host(), c.host) << c.text;
        EXPECT_EQ(uploader.Port(), c.port) << c.text;
    }
    CrashUploader noPort;
    noPort.SetServer("example.test", "", "");
    EXPECT_EQ(noPort.BaseUrl(), "https://example.test");
    noPort.SetServer("example.test", "8443", "");
    EXPECT_EQ(noPort.BaseUrl(), "https://example.test:8443");
}

TEST_F(ReportModeTest, AnUploadTheServerTricklesEndsAtItsTimeLimit) {
    // 40 bytes, one every 100 ms: fast enough for the stall limit, far slower than the whole upload may take.
    server_.Route(
        "POST", kUpload,
        vktest::ServerReply::Text(std::string(40, ' ') + "{\"code\":0}", 200, "application/json").Trickled(1, 100));
    WriteConfig(ServerConfig(true) + "faultpost.uploadTimeoutMs=300\n");
    CrashUploader uploader;
    uploader.LoadServerAddress(ProgDir() + "/");
    EXPECT_EQ(uploader.UploadTimeoutMs(), 300);
    std::string reply;
    // HttpUploadFile returns true on failure.
    EXPECT_TRUE(uploader.HttpUploadFile(uploader.BaseUrl() + kUpload, VersionZip(kVersion), &reply));
    EXPECT_LT(reply.size(), 40u);
    EXPECT_TRUE(HasLineStartingWith("curl_easy_perform() failed:Timeout was reached"));
}

// Zero, a negative number and text that is no number fall back to 120'000 ms, so the config cannot
// switch the limit off.
TEST_F(ReportModeTest, TheUploadTimeLimitComesFromAppConfigWithATwoMinuteDefault) {
    struct Case {
        const char* line;
        long limitMs;
    } cases[] = {
        {"", 120'000},
        {"faultpost.uploadTimeoutMs=5000\n", 5000},
        {"faultpost.uploadTimeoutMs = 750\n", 750},
        {"faultpost.uploadTimeoutMs=0\n", 120'000},
        {"faultpost.uploadTimeoutMs=-3\n", 120'000},
        {"faultpost.uploadTimeoutMs=soon\n", 120'000},
    };
    for (const auto& c : cases) {
        WriteConfig(ServerConfig(true) + c.line);
        CrashUploader uploader;
        uploader.LoadServerAddress(ProgDir() + "/");
        EXPECT_EQ(uploader.UploadTimeoutMs(), c.limitMs) << c.line;
    }
}

TEST_F(ReportModeTest, NeitherRequestTracesTheDescriptionOrTheLogAddressToStderr) {
    CrashUploader uploader;
    uploader.LoadServerAddress(ProgDir() + "/");
    // Capturing starts before the first request so that both are covered. libcurl's verbose trace
    // goes to stderr by default and marks a sent request line with "> POST".
    vktest::StderrCapture err;
    std::string url;
    EXPECT_EQ(uploader.UploadCrashZip(VersionZip(kVersion), &url), 0);
    EXPECT_EQ(uploader.SendCrashReport(kVersion, "my secret description", "https://files.test/log.zip"), 0);
    const std::string text = err.Take();
    // The description is looked for in its escaped form, as it would stand in a traced request
    // line.
    EXPECT_EQ(text.find("my%20secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("files.test"), std::string::npos) << text;
    EXPECT_EQ(text.find("> POST"), std::string::npos) << text;
}

// Letters, digits and "-._~" stay as they are. A blank becomes %20, not "+", and a real "+"
// becomes %2B, so the two cannot be confused. A character outside ASCII gives one escape per UTF-8
// byte, here three.
TEST_F(ReportModeTest, QueryValuesArePercentEncodedByteByByte) {
    EXPECT_EQ(EscapeQueryValue(" "), "%20");
    EXPECT_EQ(EscapeQueryValue("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(EscapeQueryValue("a&b=c/d+"), "a%26b%3Dc%2Fd%2B");
    EXPECT_EQ(EscapeQueryValue("字"), "%E5%AD%97");
}

}  // namespace
}  // namespace fptest
