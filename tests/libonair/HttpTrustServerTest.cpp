// The media library's HTTP client in the trust table (support/TrustTable.h): its extra CA file is
// "vksdk.http.caFile"; a request is a form POST run to its end on the test's thread; its log is the library's.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "common/KeyValueStore.h"
#include "support/TrustTable.h"
#include "util/HttpAsyn.h"

namespace {

using namespace VKLIVE_COMMON;

TEST(HttpTrustServerTest, TrustTable) {
    vktest::RunTrustTable([](const std::string& caFile, const std::string& url) {
        Settings().Set(kHttpCaFileKey, caFile);
        onair_test::LogCapture log;
        int code = -100;
        VKL::Http::requestSync(
            [&url](CHttpClient* client) {
                client->setUrl(url);
                client->setBody("a=1");
            },
            [&code](VKL::Http*, int result, const std::string&) { code = result; });
        vktest::TrustOutcome outcome{code == 0, {}};
        for (const auto& line : log.Lines()) outcome.lines.push_back(line.text);
        return outcome;
    });
    Settings().Remove(kHttpCaFileKey);
}

TEST(HttpTrustServerTest, ARefusedCaFileIsTheRequestsErrorText) {
    vktest::PlatformServer server;
    vktest::TempDir dir("vktest-onair-trust");
    const std::string bad = dir.Write("bad.pem", "not a certificate\n");
    Settings().Set(kHttpCaFileKey, bad);
    std::string text;
    int code = 0;
    VKL::Http::requestSync([&server](CHttpClient* client) { client->setUrl(server.HttpsUrl() + "/x"); },
                           [&](VKL::Http*, int result, const std::string& t) {
                               code = result;
                               text = t;
                           });
    Settings().Remove(kHttpCaFileKey);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, vktest::ExpectedRefusalLine(bad));
}

}  // namespace
