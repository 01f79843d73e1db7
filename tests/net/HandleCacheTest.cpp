// Kept easy handles against the loopback HTTPS server: the next transfer with the same trust goes over the open
// connection, one with other trust (another CA file, or the file's contents changed) connects and verifies afresh.
#include <gtest/gtest.h>

#include "net/HandleCache.h"
#include "net/TransferSetup.h"
#include "net/TrustStore.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace {

using vktest::PlatformServer;
using vktest::ServerReply;

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

class HandleCacheTest : public ::testing::Test {
protected:
    HandleCacheTest() { server_.Route("*", "/t", ServerReply::Text("ok")); }
    void SetUp() override { net::HandleCache::CloseKept(); }
    void TearDown() override { net::HandleCache::CloseKept(); }

    // One transfer on a handle of the cache, set up with `caFile`: its result and the connections it made.
    struct Result {
        CURLcode code = CURLE_OK;
        long newConnections = -1;
    };
    Result Fetch(const std::string& caFile) {
        net::TransferSetup setup;  // outlives the handle's transfer
        net::HandleCache::Handle curl = net::HandleCache::Take();
        EXPECT_NE(curl, nullptr);
        net::TransferOptions options;
        options.caFile = caFile;
        setup.Apply(curl.get(), options);
        const std::string url = server_.HttpsUrl() + "/t";
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
        Result result;
        result.code = setup.Perform(curl.get());
        curl_easy_getinfo(curl.get(), CURLINFO_NUM_CONNECTS, &result.newConnections);
        return result;
    }

    PlatformServer server_;
    vktest::TempDir dir_{"vktest-handles"};
};

TEST_F(HandleCacheTest, TheNextTransferWithTheSameTrustGoesOverTheOpenConnection) {
    const Result first = Fetch(PlatformServer::CaFile());
    EXPECT_EQ(first.code, CURLE_OK);
    EXPECT_EQ(first.newConnections, 1);
    EXPECT_EQ(net::HandleCache::KeptCount(), 1u);
    for (int i = 0; i < 3; ++i) {
        const Result next = Fetch(PlatformServer::CaFile());
        EXPECT_EQ(next.code, CURLE_OK);
        EXPECT_EQ(next.newConnections, 0) << "transfer " << i;
    }
    EXPECT_EQ(net::HandleCache::KeptCount(), 1u);
}

TEST_F(HandleCacheTest, AChangedCaFileConnectsAndVerifiesAfreshAndItsHandleIsNotKept) {
    const std::string caFile = dir_.Write("extra.pem", vktest::TestCa::Get().CaPem());
    ASSERT_EQ(Fetch(caFile).code, CURLE_OK);
    ASSERT_EQ(net::HandleCache::KeptCount(), 1u);
    // The file now names another CA: the open connection, verified with the old one, must not carry the transfer.
    dir_.Write("extra.pem", vktest::TestCa::Other().CaPem());
    const Result changed = Fetch(caFile);
    EXPECT_EQ(changed.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(net::HandleCache::KeptCount(), 0u) << "a handle holding connections of two trusts is closed";
    // Back to the first CA: a new handle, a new connection.
    dir_.Write("extra.pem", vktest::TestCa::Get().CaPem());
    const Result again = Fetch(caFile);
    EXPECT_EQ(again.code, CURLE_OK);
    EXPECT_EQ(again.newConnections, 1);
}

TEST_F(HandleCacheTest, AnotherCaFileNeverTakesAConnectionVerifiedWithTheFirst) {
    ASSERT_EQ(Fetch(PlatformServer::CaFile()).code, CURLE_OK);
    // The system's trust alone does not know the run's CA: the kept connection would have carried the transfer.
    const Result other = Fetch("");
    EXPECT_EQ(other.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(net::HandleCache::KeptCount(), 0u);
}

TEST_F(HandleCacheTest, AHandleWhoseCaFileWasRefusedIsNotKept) {
    const Result refused = Fetch(dir_.File("missing.pem"));
    EXPECT_EQ(refused.code, CURLE_SSL_CACERT_BADFILE);
    EXPECT_EQ(net::HandleCache::KeptCount(), 0u);
}

TEST_F(HandleCacheTest, AtMostTheLimitIsKept) {
    std::vector<net::HandleCache::Handle> handles;
    net::TransferOptions options;
    std::vector<net::TransferSetup> setups(net::HandleCache::kMaxKept + 2);
    for (net::TransferSetup& setup : setups) {
        handles.push_back(net::HandleCache::Take());
        setup.Apply(handles.back().get(), options);
    }
    handles.clear();
    EXPECT_EQ(net::HandleCache::KeptCount(), net::HandleCache::kMaxKept);
}

}  // namespace
