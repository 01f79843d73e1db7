// Bounded gzip inflation: plain round trips, forged trailer sizes, damaged data and the output cap.
#include <gtest/gtest.h>
#include <zlib.h>

#include "base/GzipInflate.h"
#include "support/GzipBytes.h"
#include "support/ServerReply.h"

namespace {

TEST(GzipInflateTest, InflatesGzipAndZlibData) {
    const std::string text = vktest::LargeBody(300000);
    std::string out;
    EXPECT_EQ(base::GzipInflate(vktest::Gzip(text).data(), vktest::Gzip(text).size(), out), base::InflateStatus::kOk);
    EXPECT_EQ(out, text);

    uLongf zlen = compressBound(text.size());
    std::string z(zlen, '\0');
    ASSERT_EQ(
        compress(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(text.data()), text.size()),
        Z_OK);
    z.resize(zlen);
    EXPECT_EQ(base::GzipInflate(z.data(), z.size(), out), base::InflateStatus::kOk);
    EXPECT_EQ(out, text);
}

TEST(GzipInflateTest, ForgedTrailerSizesStillInflateExactly) {
    const std::string text(1'000'000, 'x');
    const std::string packed = vktest::Gzip(text);
    for (uint32_t forged : {0u, 1u, 0xFFFFFFFFu, 7u}) {
        std::string out;
        const std::string data = vktest::WithGzipTrailerSize(packed, forged);
        EXPECT_EQ(base::GzipInflate(data.data(), data.size(), out), base::InflateStatus::kOk) << forged;
        EXPECT_EQ(out, text) << forged;
        EXPECT_LE(out.capacity(), 8u * 1024 * 1024) << forged;
    }
    // A damaged body is still refused by its CRC.
    std::string crcBroken = packed;
    crcBroken[crcBroken.size() - 8] ^= 1;
    std::string out;
    EXPECT_EQ(base::GzipInflate(crcBroken.data(), crcBroken.size(), out), base::InflateStatus::kDamaged);
}

TEST(GzipInflateTest, DamagedOrEmptyDataFails) {
    const std::string packed = vktest::Gzip("{\"code\":0}");
    std::string broken = packed;
    broken[12] ^= 0x55;
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"plain", "{\"code\":0}"},
        {"truncated", packed.substr(0, packed.size() - 6)},
        {"corrupt", broken},
        {"header only", packed.substr(0, 10)},
    };
    for (const auto& c : cases) {
        std::string out = "previous";
        EXPECT_EQ(base::GzipInflate(c.data.data(), c.data.size(), out), base::InflateStatus::kDamaged) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    std::string out;
    EXPECT_EQ(base::GzipInflate(nullptr, 10, out), base::InflateStatus::kDamaged);
}

TEST(GzipInflateTest, OutputPastTheCapFails) {
    const std::string text(200000, 'z');
    const std::string packed = vktest::Gzip(text);
    std::string out;
    EXPECT_EQ(base::GzipInflate(packed.data(), packed.size(), out, 100000), base::InflateStatus::kTooLarge);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(base::GzipInflate(packed.data(), packed.size(), out, 200000), base::InflateStatus::kOk);
    EXPECT_EQ(out.size(), 200000u);
}

TEST(GzipInflateTest, DefaultCapIs64MiB) {
    EXPECT_EQ(base::kMaxInflatedBytes, 64u * 1024 * 1024);
    const std::string bomb = vktest::Gzip(std::string(base::kMaxInflatedBytes + 1, '\0'));
    std::string out;
    EXPECT_EQ(base::GzipInflate(bomb.data(), bomb.size(), out), base::InflateStatus::kTooLarge);
}

}  // namespace
