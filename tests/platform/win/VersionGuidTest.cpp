// The version and GUID answers of the Win32 stand-in.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "win/Guid.h"
#include "win/Version.h"

namespace {

TEST(Version, DefaultsToTenZeroAndFollowsTheTestSetting) {
    // The version setting is shared by the whole process, so it is put back at the start and the
    // end, whatever order the tests run in.
    win::ResetOsVersionForTest();
    win::OsVersionInfoEx ex;
    ASSERT_TRUE(win::GetVersionEx(&ex));
    EXPECT_EQ(ex.majorVersion, 10u);
    EXPECT_EQ(ex.minorVersion, 0u);
    win::SetOsVersionForTest(5, 1);
    win::OsVersionInfo basic;
    ASSERT_TRUE(win::GetVersionEx(&basic));
    EXPECT_EQ(basic.majorVersion, 5u);
    EXPECT_EQ(basic.minorVersion, 1u);
    win::ResetOsVersionForTest();
}

TEST(Version, RefusesNullUnknownSizeAndScriptedExtendedRecord) {
    EXPECT_FALSE(win::GetVersionEx(nullptr));
    win::OsVersionInfo bad;
    // The size field tells the call which of the two records it was given; 3 fits neither.
    bad.size = 3;
    EXPECT_FALSE(win::GetVersionEx(&bad));
    // Refuses the extended record only, so a caller can fall back to the basic one as shown below.
    win::RefuseExtendedVersionForTest(true);
    win::OsVersionInfoEx ex;
    EXPECT_FALSE(win::GetVersionEx(&ex));
    win::OsVersionInfo basic;
    EXPECT_TRUE(win::GetVersionEx(&basic));
    win::ResetOsVersionForTest();
}

TEST(Guid, NewGuidsAreVersionFourAndDistinct) {
    std::set<std::tuple<uint32_t, uint16_t, uint16_t>> seen;
    for (int i = 0; i < 1000; ++i) {
        win::Guid g;
        ASSERT_EQ(win::CoCreateGuid(&g), win::kGuidOk);
        // The top four bits of data3 hold the version, so 0x4A31 gives 4. The next check wants the
        // top two bits of data4[0] to be binary 10, the standard variant.
        EXPECT_EQ(g.data3 >> 12, 4);
        EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
        seen.insert({g.data1, g.data2, g.data3});
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Guid, ScriptedFailureZeroesTheGuid) {
    EXPECT_EQ(win::CoCreateGuid(nullptr), win::kGuidFailed);
    win::FailNextGuidsForTest(1);
    win::Guid g;
    // Set to a nonzero value first, so that the 0 below proves the failing call cleared it. Only
    // one failure is scripted, and the next call succeeds.
    g.data1 = 7;
    EXPECT_EQ(win::CoCreateGuid(&g), win::kGuidFailed);
    EXPECT_EQ(g.data1, 0u);
    EXPECT_EQ(win::CoCreateGuid(&g), win::kGuidOk);
}

}  // namespace
