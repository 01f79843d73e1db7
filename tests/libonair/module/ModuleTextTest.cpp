// The modules' shared display-text table as the engine has it: no module handle, so no table, and every key reads as
// itself.
#include <gtest/gtest.h>

#include "module/ModuleText.h"

namespace {

TEST(ModuleTextTest, WithoutAModuleKeysReadAsThemselves) {
    module_text::SetLocale("zh-CN");
    EXPECT_FALSE(module_text::Loaded());
    for (const char* key : {"LibFDK", "FFMpegSource", "FFmpegAAC", "Bitrate"}) EXPECT_STREQ(obs_module_text(key), key);
}

}  // namespace
