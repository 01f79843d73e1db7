/*
 * Checks that activating a keyboard layout leaves one recorded request with its flags and changes
 * what the calling thread reads back, while a newly started thread still reads 0.
 */
#include <gtest/gtest.h>

#include <thread>

#include "win/KeyboardLayout.h"

namespace {

TEST(KeyboardLayout, RequestsAreRecordedAndPerThread) {
    win::test::ClearKeyboardLayoutRequests();
    EXPECT_EQ(win::ActivateKeyboardLayout(0x4090409, win::KLF_REPLACELANG), 0u);
    EXPECT_EQ(win::GetKeyboardLayout(), 0x4090409u);
    std::thread([] { EXPECT_EQ(win::GetKeyboardLayout(), 0u); }).join();
    auto reqs = win::test::KeyboardLayoutRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].layout, 0x4090409u);
    EXPECT_EQ(reqs[0].flags, win::KLF_REPLACELANG);
}

}  // namespace
