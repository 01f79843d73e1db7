// The shared trust stores: one per extra CA file's content, the system's trust alone without one.
#include <gtest/gtest.h>

#include "net/CaBundle.h"
#include "net/TrustStore.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace {

using net::CaBundle;
using net::TrustStore;

std::shared_ptr<const CaBundle> Load(const std::string& path) {
    CaBundle::Status status = CaBundle::Status::kOk;
    return CaBundle::Load(path, &status);
}

TEST(TrustStoreTest, OneStoreIsBuiltPerExtraFilesContent) {
    vktest::TempDir dir("vktest-trust");
    const auto run = Load(dir.Write("a.pem", vktest::TestCa::Get().CaPem()));
    const auto sameText = Load(dir.Write("b.pem", vktest::TestCa::Get().CaPem()));
    const auto other = Load(dir.Write("c.pem", vktest::TestCa::Other().CaPem()));
    ASSERT_TRUE(run && sameText && other);

    const auto first = TrustStore::For(run);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Usable());
    EXPECT_EQ(TrustStore::For(sameText).get(), first.get());
    EXPECT_NE(TrustStore::For(other).get(), first.get());
    const auto system = TrustStore::For(nullptr);
    ASSERT_TRUE(system);
    EXPECT_NE(system.get(), first.get());
    EXPECT_EQ(TrustStore::For(nullptr).get(), system.get());
}

}  // namespace
