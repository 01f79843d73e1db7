// The shared trust stores: one per extra CA file's text, the system's trust alone without one, refused files.
#include <gtest/gtest.h>

#include "net/TrustStore.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace {

using net::CaBundle;
using net::TrustStore;

std::shared_ptr<const TrustStore> For(const std::string& path, CaBundle::Status expected = CaBundle::Status::kOk) {
    CaBundle::Status status = CaBundle::Status::kOk;
    auto store = TrustStore::For(path, &status);
    EXPECT_EQ(status, expected) << path;
    return store;
}

TEST(TrustStoreTest, OneStoreIsKeptPerExtraFilesText) {
    vktest::TempDir dir("vktest-trust");
    const std::string run = dir.Write("a.pem", vktest::TestCa::Get().CaPem());
    const std::string sameText = dir.Write("b.pem", vktest::TestCa::Get().CaPem());
    const std::string other = dir.Write("c.pem", vktest::TestCa::Other().CaPem());

    const auto first = For(run);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Usable());
    EXPECT_EQ(For(run).get(), first.get());
    EXPECT_EQ(For(sameText).get(), first.get());
    EXPECT_NE(For(other).get(), first.get());
    const auto system = For("");
    ASSERT_TRUE(system);
    EXPECT_NE(system.get(), first.get());
    EXPECT_EQ(For("").get(), system.get());

    // Released stores are built again when next asked for; a store still in use stays valid.
    TrustStore::ReleaseKept();
    const auto again = For(run);
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), first.get());
    EXPECT_TRUE(first->Usable());
}

TEST(TrustStoreTest, RefusedFilesGiveNoStoreAndTheirReason) {
    vktest::TempDir dir("vktest-trust");
    EXPECT_FALSE(For(dir.File("missing.pem"), CaBundle::Status::kUnreadable));
    EXPECT_FALSE(For(dir.Write("bad.pem", "not a certificate\n"), CaBundle::Status::kMalformed));
}

}  // namespace
