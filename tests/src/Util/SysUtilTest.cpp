// Sequence numbers, GUID texts, time, version and the cover-size rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "Util/SysUtil.h"
#include "win/Clock.h"
#include "win/Guid.h"
#include "win/Version.h"

namespace {

TEST(SysUtil, SequenceNumbersStartAtOneAndNeverRepeatAcrossThreads) {
    // The first test of this executable to draw a number sees 1 (no other test here draws one).
    EXPECT_EQ(NextSequenceNumber(), 1);
    // After the 1 drawn above, 8 * 10000 draws must give exactly 2 to 80001.
    constexpr int kThreads = 8;
    constexpr int kEach = 10000;
    std::vector<std::vector<int>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread appends only to its own inner vector, and the outer one has its full
            // size before the threads start, so no lock is needed here.
            for (int i = 0; i < kEach; ++i) drawn[t].push_back(NextSequenceNumber());
        });
    }
    for (auto& th : threads) th.join();
    std::set<int> all;
    for (const auto& v : drawn) all.insert(v.begin(), v.end());
    // A set drops duplicates, so the full count proves that all numbers differ. Together with the
    // smallest and largest value below, it also rules out gaps.
    EXPECT_EQ(all.size(), size_t(kThreads) * kEach);
    EXPECT_EQ(*all.begin(), 2);
    EXPECT_EQ(*all.rbegin(), kThreads * kEach + 1);
}

TEST(SysUtil, GuidTextFormats) {
    std::string plain = NewGuidString();
    ASSERT_EQ(plain.size(), 32u);
    EXPECT_TRUE(
        std::all_of(plain.begin(), plain.end(), [](char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); }));
    std::string dashed = NewGuidStringDashed();
    ASSERT_EQ(dashed.size(), 36u);
    for (size_t i = 0; i < dashed.size(); ++i) {
        // Groups of 8-4-4-4-12 digits put the dashes at these indexes: 32 digits and 4 dashes make
        // 36.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(dashed[i], '-') << i;
        } else {
            EXPECT_TRUE(std::isdigit(dashed[i]) || (dashed[i] >= 'A' && dashed[i] <= 'F')) << i;
        }
    }
    EXPECT_NE(NewGuidString(), NewGuidString());
}

TEST(SysUtil, FailedGuidGivesEmptyText) {
    // One failure is used up by each of the next two calls; the third call shows that generation
    // works again.
    win::FailNextGuidsForTest(2);
    EXPECT_EQ(NewGuidString(), "");
    EXPECT_EQ(NewGuidStringDashed(), "");
    EXPECT_EQ(NewGuidString().size(), 32u);
}

TEST(SysUtil, LocalTimeIsTheWallClock) {
    // The two clock values differ widely, so returning the first one instead of the wall time
    // would fail.
    win::ScopedManualClock clock(1000, 1'234'567'890'123);
    EXPECT_EQ(GetLocalTimeMs(), 1'234'567'890'123);
}

TEST(SysUtil, VistaOrLaterFollowsTheMajorVersion) {
    win::ResetOsVersionForTest();
    EXPECT_TRUE(IsVistaOrLater());
    win::SetOsVersionForTest(5, 1);
    EXPECT_FALSE(IsVistaOrLater());
    win::SetOsVersionForTest(6, 0);
    win::RefuseExtendedVersionForTest(true);  // falls back to the basic record
    EXPECT_TRUE(IsVistaOrLater());
    // The simulated version is shared by the process, so later tests must get the default back.
    win::ResetOsVersionForTest();
}

TEST(SysUtil, FitCoverSize) {
    // One side is kept and the other grows until the ratio is covered, with fractions cut off: 100
    // x 100 at 16:9 gives 100 * 16 / 9 = 177.7, so 177 x 100. A ratio with a zero part leaves the
    // size as it was.
    struct Case {
        int w, h, rw, rh;
        CoverSize expected;
    } cases[] = {
        {100, 100, 16, 9, {177, 100}}, {160, 90, 16, 9, {160, 90}}, {90, 160, 16, 9, {284, 160}},
        {100, 100, 9, 16, {100, 177}}, {100, 50, 0, 9, {100, 50}},  {100, 50, 16, 0, {100, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitCoverSize(c.w, c.h, c.rw, c.rh), c.expected) << c.w << "x" << c.h << " " << c.rw << ":" << c.rh;
    }
}

}  // namespace
