// The engine's configuration file vksdk_config: its header and scrambling, loading, writing, the microphone-mix
// setting and the mix command handler.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "SdkProbe.h"
#include "common/KeyValueStore.h"
#include "libVkLiveSdk/SdkConfigFile.h"
#include "support/TempDir.h"

namespace {

using NS_VelkanliveSdk::SdkConfigFile;
using NS_VelkanliveSdk::VelkanLiveSDK;
using NS_VelkanliveSdk::VelkanLiveSDKImpl;
using onair_test::LogCapture;
using onair_test::SdkProbe;

// Exercises the configuration file from its stored bytes up to the command that changes it. The
// tests write a file into a temporary folder, load it through an SDK object, and compare the text,
// the file's new content or the log lines. Loading remembers the path and whether the text was
// scrambled, and updateConfig relies on both, so a load has to come first. The last two tests use
// the shared SDK instance, because the static mix command handler is given no object.
constexpr char kJson[] = R"({"mic_mix":3,"other":"x"})";

// Uses the seed in force at the time of the call, so the expected bytes match what the SDK object
// reads and writes.
std::string Scrambled(const std::string& text) { return SdkConfigFile::scramble(text, SdkConfigFile::seed()); }

TEST(SdkConfigFileTest, ScramblingIsARunningXorThatUnscrambles) {
    const std::string text = kJson;
    const std::string stored = SdkConfigFile::scramble(text, 0x21);
    ASSERT_EQ(text.size(), stored.size());
    // The seed covers only the first byte; after that the previous stored byte is the key. Here
    // '{' 0x7B ^ 0x21 = 0x5A, then '"' 0x22 ^ 0x5A = 0x78.
    EXPECT_EQ(static_cast<char>(text[0] ^ 0x21), stored[0]);
    EXPECT_EQ(static_cast<char>(text[1] ^ stored[0]), stored[1]);
    EXPECT_EQ(text, SdkConfigFile::unscramble(stored, 0x21));
    EXPECT_NE(text, SdkConfigFile::unscramble(stored, 0x22));
}

TEST(SdkConfigFileTest, SeedIsASettingWithTheEnginesDefault) {
    const uint8_t def = SdkConfigFile::seed();
    // The value is wider than a byte, and only its low eight bits count: 0x1F7 becomes 0xF7.
    VKLIVE_COMMON::Settings().SetInt("vksdk.configSeed", 0x1F7);
    EXPECT_EQ(0xF7, SdkConfigFile::seed());
    // The setting is shared by the process, so it must be removed again or later tests would
    // scramble with another seed.
    VKLIVE_COMMON::Settings().Remove("vksdk.configSeed");
    EXPECT_EQ(def, SdkConfigFile::seed());
}

TEST(SdkConfigFileTest, FilesLoadByTheirHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        bool scrambled;
    };
    const Case cases[] = {
        {"scrambled", "1:" + Scrambled(kJson), kJson, true},
        {"plain header", std::string("0:") + kJson, kJson, false},
        {"no header", kJson, kJson, false},
        // A digit without ":" is no header: the file is the text, whole and plain.
        {"digit without colon", std::string("7") + kJson, std::string("7") + kJson, false},
        {"empty", "", "", false},
        {"unparsable", "0:{not json", "{not json", false},
    };
    vktest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps the scrambled flag of one file from showing up in the
        // next.
        SdkProbe sdk;
        const std::string path = dir.Write("vksdk_config", c.bytes);
        EXPECT_EQ(c.text, sdk.loadConfig(path));
        EXPECT_EQ(c.scrambled, sdk.m_configScrambled);
    }
}

TEST(SdkConfigFileTest, DefaultPathIsTheLogFolderAndAMissingFileLoadsNothing) {
    vktest::TempDir dir;
    SdkProbe sdk;
    sdk.SetLogPath(dir.Path().c_str());
    LogCapture log;
    EXPECT_EQ("", sdk.loadConfig(""));
    EXPECT_TRUE(log.Contains("sdk::loadConfig config(" + dir.Path() + "/vksdk_config) success ent:0 len:0/0"));
    dir.Write("vksdk_config", std::string("0:") + kJson);
    // The earlier miss is not remembered: the same call finds the file once it exists.
    EXPECT_EQ(kJson, sdk.loadConfig(""));
}

TEST(SdkConfigFileTest, UpdateWritesTheHeaderAndScramblesAsTheLoadedFileWas) {
    vktest::TempDir dir;
    SdkProbe sdk;
    const std::string path = dir.Write("vksdk_config", "1:" + Scrambled("{}"));
    ASSERT_EQ("{}", sdk.loadConfig(path));
    sdk.updateConfig(R"({"mic_mix":1})");
    EXPECT_EQ("1:" + Scrambled(R"({"mic_mix":1})"), dir.Read("vksdk_config"));
    EXPECT_EQ(R"({"mic_mix":1})", sdk.configText());

    // A file without a header loads as plain text, and the update then writes it back with "0:" in
    // front.
    dir.Write("vksdk_config", "{}");
    ASSERT_EQ("{}", sdk.loadConfig(path));
    sdk.updateConfig(R"({"mic_mix":2})");
    EXPECT_EQ(R"(0:{"mic_mix":2})", dir.Read("vksdk_config"));
}

TEST(SdkConfigFileTest, UpdateRefusesAnEmptyTextOrPath) {
    SdkProbe sdk;
    LogCapture log;
    // Nothing was loaded, so there is no path to write to and the update is refused.
    sdk.updateConfig("{}");
    EXPECT_TRUE(log.Contains("sdk::updateConfig config path(is none) not exist."));
    // The path is still missing here, yet the message about the empty text has to appear.
    sdk.updateConfig("");
    EXPECT_TRUE(log.Contains("sdk::updateConfig config is null."));
    EXPECT_EQ("", sdk.configText());
}

TEST(SdkConfigFileTest, MixCommandHandlerCalledTwiceWithOneCommandWritesOnce) {
    vktest::TempDir dir;
    auto* sdk = dynamic_cast<VelkanLiveSDKImpl*>(VelkanLiveSDK::getInstance());
    ASSERT_NE(nullptr, sdk);
    const std::string path = dir.Write("vksdk_config", R"(0:{"other":1})");
    ASSERT_EQ(R"({"other":1})", sdk->loadConfig(path));
    LogCapture log;
    VelkanLiveSDKImpl::MicMixCommand(5, nullptr);
    EXPECT_EQ(R"(0:{"other":1,"mic_mix":5})", dir.Read("vksdk_config"));
    // Overwriting the file makes a second write visible. The handler compares the command with the
    // text it holds in memory, where mic_mix is already 5, so the file stays as it is.
    dir.Write("vksdk_config", "untouched");
    VelkanLiveSDKImpl::MicMixCommand(5, nullptr);
    EXPECT_EQ("untouched", dir.Read("vksdk_config"));
    EXPECT_TRUE(log.Contains("sdk recv cmd 5/5 not update config"));
    EXPECT_EQ(1u, log.Count("sdk::updateConfig config("));
}

TEST(SdkConfigFileTest, InitMicMixHandsTheStoredCommandOnAndRejectsBadTexts) {
    vktest::TempDir dir;
    auto* sdk = dynamic_cast<VelkanLiveSDKImpl*>(VelkanLiveSDK::getInstance());
    ASSERT_NE(nullptr, sdk);
    struct Case {
        const char* file;
        const char* logged;
    };
    // A string "2" is no number, so it is logged as the error value -1. The valid 4 is logged as
    // information and handed on.
    const Case cases[] = {
        {R"(0:{"mic_mix":2,"mic_mix":3})", "parse error"},  // a repeated key fails the whole text
        {R"(0:{"mic_mix":"2"})", "ERROR] sdk::initMicMix cmd:-1"},
        {R"(0:{"mic_mix":4})", "INFO] sdk::initMicMix cmd:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.Write("vksdk_config", c.file);
        sdk->loadConfig(path);
        // Capturing starts after the load, so only lines logged by initMicMix and what it calls
        // can match.
        LogCapture log;
        sdk->initMicMix();
        EXPECT_TRUE(log.Contains(c.logged));
    }
    // The handler found "mic_mix" 4 already stored: nothing was written.
    EXPECT_EQ(R"(0:{"mic_mix":4})", dir.Read("vksdk_config"));
}

}  // namespace
