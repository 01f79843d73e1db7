// The COM basics of the Win32 stand-in: system texts of result codes, the per-thread initialisation count and the
// task allocator.
#include <gtest/gtest.h>

#include <thread>

#include "win/Com.h"
#include "win/HResult.h"

namespace win {
namespace {

TEST(ComTest, SystemTextsOfGenericCodesAndNoneForOthers) {
    EXPECT_EQ(SystemMessageText(E_NOTIMPL), L"Not implemented");
    EXPECT_EQ(SystemMessageText(E_FAIL), L"Unspecified error");
    EXPECT_EQ(SystemMessageText(E_OUTOFMEMORY),
              L"Not enough memory resources are available to complete this operation.");
    EXPECT_EQ(SystemMessageText(HResultFromWin32(ERROR_GEN_FAILURE)),
              L"A device attached to the system is not functioning.");
    EXPECT_EQ(SystemMessageText(MakeHResult(0x80040209u)), L"");  // a DirectShow code: the system has no text
}

TEST(ComTest, InitialisationCountsPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(ComInitCount(), 2);
    std::thread([] { EXPECT_EQ(ComInitCount(), 0); }).join();
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(ComInitCount(), 0);
}

TEST(ComTest, TaskAllocatorFailsWhenTold) {
    test::FailNextCoTaskMemAllocs(1);
    EXPECT_EQ(CoTaskMemAlloc(16), nullptr);
    void* block = CoTaskMemAlloc(16);
    EXPECT_NE(block, nullptr);
    CoTaskMemFree(block);
}

TEST(ComTest, GuidTextsParseAtCompileTime) {
    constexpr GUID guid = GuidOf("73646976-0000-0010-8000-00AA00389B71");
    static_assert(guid.data1 == 0x73646976 && guid.data4[7] == 0x71);
    EXPECT_EQ(guid.data2, 0);
}

}  // namespace
}  // namespace win
