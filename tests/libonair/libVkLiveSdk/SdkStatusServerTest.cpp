// The speed test's upload token through the core-library engine against the loopback back end: the callback gets the
// token record once per request, an empty record after a failure (never the previous token), and no callback sends
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libVkLiveSdk/LiveRequest.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/SdkProbe.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::SdkProbe;
using onair_test::Waiter;

constexpr char kTokenPath[] = "/live/sdk/speedtest/getFileUploadToken.do";

// What the upload-token callback received, each call.
struct TokenCalls {
    std::mutex mutex;
    std::vector<UploadTokenInfo> tokens;
    Waiter waiter;

    static void Record(const UploadTokenInfo* token, void* userData) {
        auto* self = static_cast<TokenCalls*>(userData);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->tokens.push_back(token != nullptr ? *token : UploadTokenInfo());
        }
        self->waiter.Signal();
    }
};

class SdkStatusServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        sdk = std::make_unique<SdkProbe>();
    }
    void TearDown() override {
        Waiter::WaitRequestsEnded();
        sdk.reset();
        LiveServerFixture::TearDown();
    }
    std::unique_ptr<SdkProbe> sdk;
};

TEST_F(SdkStatusServerTest, NoCallbackAnswersFalseAndSendsNothing) {
    Reply(kTokenPath, R"({"code":"0","data":{"fileName":"f.bin","requestId":"rq1","uploadToken":"tok"}})");
    TokenCalls calls;
    EXPECT_FALSE(sdk->GetFileUploadToken(nullptr, &calls));
    Waiter::WaitRequestsEnded();
    EXPECT_TRUE(server.RequestsTo(kTokenPath).empty());
}

TEST_F(SdkStatusServerTest, SuccessHandsTheTokenAndAFailureAfterItAnEmptyRecordOnce) {
    Reply(kTokenPath, R"({"code":"0","data":{"fileName":"f.bin","requestId":"rq1","uploadToken":"tok-1"}})");
    TokenCalls calls;
    ASSERT_TRUE(sdk->GetFileUploadToken(&TokenCalls::Record, &calls));
    ASSERT_TRUE(calls.waiter.Wait(1));
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        ASSERT_EQ(1u, calls.tokens.size());
        EXPECT_STREQ("tok-1", calls.tokens[0].uploadToken);
        EXPECT_STREQ("f.bin", calls.tokens[0].fileName);
        EXPECT_STREQ("rq1", calls.tokens[0].requestId);
    }
    // The back end refuses (its stored record still holds the first token): the client gets an empty record.
    Reply(kTokenPath, R"({"code":"1","msg":"busy"})");
    ASSERT_TRUE(sdk->GetFileUploadToken(&TokenCalls::Record, &calls));
    ASSERT_TRUE(calls.waiter.Wait(2));
    // A failed transfer is the same.
    Reply(kTokenPath, "not json", 500);
    ASSERT_TRUE(sdk->GetFileUploadToken(&TokenCalls::Record, &calls));
    ASSERT_TRUE(calls.waiter.Wait(3));
    Waiter::WaitRequestsEnded();
    std::lock_guard<std::mutex> lock(calls.mutex);
    ASSERT_EQ(3u, calls.tokens.size());
    for (size_t i = 1; i < calls.tokens.size(); ++i) {
        EXPECT_STREQ("", calls.tokens[i].uploadToken);
        EXPECT_STREQ("", calls.tokens[i].fileName);
        EXPECT_STREQ("", calls.tokens[i].requestId);
    }
    EXPECT_EQ(3u, server.RequestsTo(kTokenPath).size());
    EXPECT_STREQ("tok-1", lr->getUploadTokenInfo().uploadToken);
}

}  // namespace
