// The modules' shared display-text table.
#include <gtest/gtest.h>

#include "module/ModuleText.h"
#include "support/TempDir.h"

using onair_modules::ModuleText;

namespace {

TEST(ModuleTextTest, KeysReadAsThemselvesUntilATableIsLoaded) {
    EXPECT_STREQ(ModuleText::Get("LibFDK"), "LibFDK");
    vktest::TempDir dir;
    dir.Write("en-US.ini", "LibFDK=\"FDK AAC\"\nBitrate=\"Bitrate\"\n");
    dir.Write("zh-CN.ini", "Bitrate=\"码率\"\n");
    ASSERT_TRUE(ModuleText::SetLocale(dir.Path(), "zh-CN"));
    EXPECT_STREQ(ModuleText::Get("LibFDK"), "FDK AAC");
    EXPECT_STREQ(ModuleText::Get("Bitrate"), "码率");
    EXPECT_STREQ(ModuleText::Get("Missing"), "Missing");
    ModuleText::FreeLocale();
    EXPECT_STREQ(ModuleText::Get("LibFDK"), "LibFDK");
    EXPECT_FALSE(ModuleText::SetLocale(dir.File("none"), "zh-CN"));
    EXPECT_STREQ(ModuleText::Get("Bitrate"), "Bitrate");
}

}  // namespace
