// The core-library engine's microphone and speaker operations: remembered volumes applied again on reading, mute and
// loopback through the local engine, the inert speaker-volume slots and null ids.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libonair/LogCapture.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "util/base.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

// Each test gets a fresh recording engine installed as the live control and removes it afterwards,
// so neither recorded calls nor scripted results carry over from one test to the next.
class SdkAudioDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine);
    }
    void TearDown() override { SetLiveControl(nullptr); }
    // Reduces the recorded calls to their first argument, in call order, so a test can compare the
    // whole sequence of applied volumes in one check.
    std::vector<std::string> VolumesSet() const {
        std::vector<std::string> out;
        for (const auto& call : engine->CallsTo("setMicVolume")) out.push_back(call.args[0]);
        return out;
    }

    std::shared_ptr<RecordingLiveControl> engine;
    SdkProbe sdk;
};

// Four steps on m1 give four engine calls: two reads apply the default 100, the set applies 40 and
// the read after it applies 40 again.
TEST_F(SdkAudioDevicesTest, MicVolumeIs100UntilSetAndEachReadAppliesItAgain) {
    EXPECT_EQ(100, sdk.GetMicVolume("m1"));
    EXPECT_EQ((std::vector<std::string>{"100"}), VolumesSet());
    EXPECT_EQ(100, sdk.GetMicVolume("m1"));
    sdk.setMicVolume("m1", 40);
    EXPECT_EQ(40, sdk.GetMicVolume("m1"));
    EXPECT_EQ((std::vector<std::string>{"100", "100", "40", "40"}), VolumesSet());
    EXPECT_EQ(100, sdk.GetMicVolume("m2"));  // per device
}

TEST_F(SdkAudioDevicesTest, RefusedVolumeIsStillRemembered) {
    // A result of 0 is the engine's refusal; the log shows it as pt:0, with the volume padded to
    // three digits.
    engine->SetResult("setMicVolume", 0);
    LogCapture log;
    sdk.setMicVolume("m1", 7);
    EXPECT_TRUE(log.Contains("set device mic volume(007) pt:0 AV"));
    EXPECT_EQ(7, sdk.GetMicVolume("m1"));
}

TEST_F(SdkAudioDevicesTest, MuteIsStoredAndHandedToTheEngine) {
    LogCapture log;
    sdk.m_joinLive = true;
    sdk.SetMicMute("m1", true);
    EXPECT_TRUE(sdk.m_localAudioMuted.load());
    ASSERT_EQ(1u, engine->CallsTo("muteMic").size());
    EXPECT_EQ("1", engine->CallsTo("muteMic")[0].args[0]);
    EXPECT_TRUE(log.Contains("set device mic('m1') mute(1) isJoin:1"));
    // The engine now refuses, yet the stored flag still follows the request.
    engine->SetResult("muteMic", 0);
    sdk.SetMicMute("m1", false);
    EXPECT_FALSE(sdk.m_localAudioMuted.load());
    // Level and text have to match on the same line, so an error about something else does not
    // count.
    bool error = false;
    for (const auto& line : log.Lines())
        error |= line.level == LOG_ERROR && line.text.find("set device mic mute(0) pt:0 AV") != std::string::npos;
    EXPECT_TRUE(error);
}

TEST_F(SdkAudioDevicesTest, LoopbackAnswersTheEnginesAcceptance) {
    EXPECT_TRUE(sdk.LoopbackMic("m1", true));
    engine->SetResult("loopbackMic", 0);
    LogCapture log;
    EXPECT_FALSE(sdk.LoopbackMic("m1", false));
    EXPECT_TRUE(log.Contains("set loopback mic fail. pt:0"));
    SetLiveControl(nullptr);
    EXPECT_FALSE(sdk.LoopbackMic("m1", true));  // no engine is a refusal
}

// The set value 30 is dropped: the read gives 0, and no engine call of any kind is recorded.
TEST_F(SdkAudioDevicesTest, SpeakerVolumeSlotsAreInert) {
    sdk.SetSpeakerVolume("p", 30);
    EXPECT_EQ(0, sdk.GetSpeakerVolume("p"));
    EXPECT_EQ(0, sdk.GetSpeakerVolume(nullptr));
    EXPECT_TRUE(engine->Calls().empty());
}

// The volume set under null is read back under the empty id, so both share one remembered entry.
TEST_F(SdkAudioDevicesTest, NullIdsCountAsEmpty) {
    EXPECT_EQ(100, sdk.GetMicVolume(nullptr));
    sdk.setMicVolume(nullptr, 20);
    EXPECT_EQ(20, sdk.GetMicVolume(""));
    sdk.SetMicMute(nullptr, true);
    EXPECT_TRUE(sdk.LoopbackMic(nullptr, true));
}

}  // namespace
