// The courseware HTTP client in the trust table (support/TrustTable.h): its extra CA file is what the courseware
// parameter kParamCaFile sets (HttpClient::SetCaFile); a request is a JSON GET on its own thread; the refusal line
// goes to the debugger output.
#include <gtest/gtest.h>

#include "HttpClient.h"
#include "WbssHttpWait.h"
#include "base/TextConv.h"
#include "support/TrustTable.h"
#include "win/DebugOutput.h"

namespace {

TEST(WbssHttpTrustServerTest, TrustTable) {
    Http::HttpClient client;
    vktest::RunTrustTable([&client](const std::string& caFile, const std::string& url) {
        Http::HttpClient::SetCaFile(caFile);
        win::DebugOutputCapture output;
        wbss_test::Answers answers;
        Http::PostCbToken* token = client.Get(url, "", "", "", answers.Json());
        EXPECT_NE(token, nullptr);
        EXPECT_TRUE(answers.WaitFor(1));
        if (token) token->Release();
        vktest::TrustOutcome outcome{answers.At(0).code == 0, {}};
        for (const std::wstring& line : output.Strings()) outcome.lines.push_back(base::WideToUtf8(line));
        return outcome;
    });
    Http::HttpClient::SetCaFile("");
}

}  // namespace
