// The crash sender's uploader in the trust table (support/TrustTable.h): its extra CA file is "http.caFile" of the
// client's app.config (SetServer in place of reading the file); a request is the report's POST; its trace goes to the
// debugger output.
#include <gtest/gtest.h>

#include "CrashUploader.h"
#include "base/TextConv.h"
#include "support/TrustTable.h"
#include "win/DebugOutput.h"

namespace {

TEST(UploaderTrustServerTest, TrustTable) {
    vktest::RunTrustTable([](const std::string& caFile, const std::string& url) {
        CrashUploader uploader;
        uploader.SetServer("127.0.0.1", "", caFile);
        win::DebugOutputCapture output;
        std::string reply;
        const bool failed = uploader.HttpPostUrl(url, &reply, 15);
        vktest::TrustOutcome outcome{!failed, {}};
        for (const std::wstring& line : output.Strings()) outcome.lines.push_back(base::WideToUtf8(line));
        return outcome;
    });
}

}  // namespace
