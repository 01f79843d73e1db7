// The vendor layer's sound between processes at the loopback hub server, each process with a PulseAudio server of
// its own (its machine): the 440 Hz tone of the publisher's microphone, selected with the SDK's call, arrives at the
// viewer's default sink as 440 Hz; the microphone's mute and volume set with the SDK's calls reach what is heard; the
// viewer's selected speaker takes the sound from the default sink, and a disabled speaker or a stream whose sound is
// switched off plays nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "support/HubProcesses.h"
#include "support/PollUntil.h"
#include "support/PulseAudioServer.h"
#include "support/ToneFrequency.h"
#include "support/sound/SinkRecording.h"

namespace {

using vktest::HubProcesses;
using vktest::SinkRecording;

constexpr char kMic[] = "vk_mic";
constexpr int kToneHz = 440;
constexpr char kSpeakers[] = "vk_speakers";
constexpr char kHeadset[] = "vk_headset";
// A tone heard is far above this; one not heard far below (a sink's silence is exact).
constexpr double kHeardDb = -30;
constexpr double kSilentDb = -60;
constexpr int kMeasureMs = 400;
constexpr uint64_t kWaitMs = 20'000;

class ZegoSoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(anchorMachine_.Ok()) << anchorMachine_.Log();
        ASSERT_TRUE(viewerMachine_.Ok()) << viewerMachine_.Log();
        ASSERT_GE(anchorMachine_.AddNullSink(kSpeakers, kSpeakers), 0);
        ASSERT_TRUE(anchorMachine_.Command({"set-default-sink", kSpeakers}));
        ASSERT_GE(anchorMachine_.AddToneMicrophone(kMic, kToneHz), 0);
        for (const char* sink : {kSpeakers, kHeadset}) ASSERT_GE(viewerMachine_.AddNullSink(sink, sink), 0);
        ASSERT_TRUE(viewerMachine_.Command({"set-default-sink", kSpeakers}));
        ASSERT_TRUE(hub_.StartServer()) << hub_.Logs();
        ASSERT_NE(nullptr, anchor_ = hub_.StartChild("anchor", VK_ZEGO_CHILD));
        ASSERT_NE(nullptr, viewer_ = hub_.StartChild("viewer", VK_ZEGO_CHILD));
        ASSERT_EQ("ok", anchor_->Ask("sound " + anchorMachine_.Address()));
        ASSERT_EQ("ok", viewer_->Ask("sound " + viewerMachine_.Address()));
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << hub_.Logs();
    }

    // The anchor publishes "live" with its microphone selected; the viewer plays it.
    void PublishAndPlay() {
        ASSERT_EQ("OnInitSDK 0", anchor_->Ask("start presenter"));
        ASSERT_EQ("OnLoginRoom 0 room1 []", anchor_->Ask("login room1"));
        ASSERT_EQ("1", anchor_->Ask(std::string("mic ") + kMic));
        ASSERT_EQ("OnPublishStateUpdate 0 live", anchor_->Ask("publish live").substr(0, 27));
        EXPECT_EQ(kMic, anchor_->Ask("capturing"));
        ASSERT_EQ("OnInitSDK 0", viewer_->Ask("start viewer"));
        ASSERT_EQ("OnLoginRoom 0 room1 [live@presenter]", viewer_->Ask("login room1"));
        ASSERT_EQ("OnPlayStateUpdate 0 live", viewer_->Ask("play live"));
    }

    bool Heard(const SinkRecording& sink, bool heard, double* level) {
        return sink.WaitForLevel(kToneHz, kMeasureMs, heard ? kHeardDb : kSilentDb, heard, kWaitMs, level);
    }

    vktest::PulseAudioServer anchorMachine_;
    vktest::PulseAudioServer viewerMachine_;
    HubProcesses hub_{VK_HUB_SERVER};
    vktest::DrivenChild* anchor_ = nullptr;
    vktest::DrivenChild* viewer_ = nullptr;
};

TEST_F(ZegoSoundServerTest, TheToneOfThePublishersMicrophoneArrivesAtTheViewersDefaultSinkWithItsMuteAndVolume) {
    SinkRecording speakers(viewerMachine_.Address(), std::string(kSpeakers) + ".monitor");
    ASSERT_TRUE(speakers.Ok()) << speakers.Error();
    PublishAndPlay();

    double level = 0;
    ASSERT_TRUE(Heard(speakers, true, &level)) << level;
    // Whole: the zero crossings of a stretch give the tone's frequency (a gap would lower it).
    double frequency = 0;
    EXPECT_TRUE(vktest::PollUntil(
        [&] {
            frequency = vktest::ToneFrequency(speakers.Last(kMeasureMs), SinkRecording::kRate);
            return std::abs(frequency - kToneHz) <= kToneHz * 0.01;
        },
        kWaitMs))
        << frequency;
    EXPECT_EQ("live on " + std::string(kSpeakers), viewer_->Ask("heard"));
    const double fullLevel = level;

    // The machine's microphone muted and its volume lowered with the SDK's calls (the sound server's own).
    ASSERT_EQ("1", anchor_->Ask(std::string("mic-mute ") + kMic + " 1"));
    EXPECT_TRUE(Heard(speakers, false, &level)) << level;
    ASSERT_EQ("1", anchor_->Ask(std::string("mic-mute ") + kMic + " 0"));
    ASSERT_EQ("1", anchor_->Ask(std::string("mic-volume ") + kMic + " 50"));
    EXPECT_TRUE(speakers.WaitForLevel(kToneHz, kMeasureMs, kHeardDb - 20, true, kWaitMs, &level)) << level;
    EXPECT_TRUE(speakers.WaitForLevel(kToneHz, kMeasureMs, fullLevel - 6, false, kWaitMs, &level)) << level;

    // The microphone disabled: nothing is captured, nothing heard.
    ASSERT_EQ("1", anchor_->Ask("enable-mic 0"));
    EXPECT_EQ("none", anchor_->Ask("capturing"));
    EXPECT_TRUE(Heard(speakers, false, &level)) << level;
}

TEST_F(ZegoSoundServerTest, TheViewerHearsOnTheSpeakerSelectedAndNothingWithItOffOrTheStreamsSoundOff) {
    SinkRecording speakers(viewerMachine_.Address(), std::string(kSpeakers) + ".monitor");
    SinkRecording headset(viewerMachine_.Address(), std::string(kHeadset) + ".monitor");
    ASSERT_TRUE(speakers.Ok() && headset.Ok());
    ASSERT_EQ("1", viewer_->Ask(std::string("speaker ") + kHeadset));
    PublishAndPlay();

    double level = 0;
    ASSERT_TRUE(Heard(headset, true, &level)) << level;
    EXPECT_EQ("live on " + std::string(kHeadset), viewer_->Ask("heard"));
    EXPECT_LT(vktest::ToneLevelDb(speakers.Last(kMeasureMs), SinkRecording::kRate, kToneHz), kSilentDb);

    ASSERT_EQ("1", viewer_->Ask("enable-speaker 0"));
    EXPECT_TRUE(Heard(headset, false, &level)) << level;
    ASSERT_EQ("1", viewer_->Ask("enable-speaker 1"));
    EXPECT_TRUE(Heard(headset, true, &level)) << level;

    ASSERT_EQ("1", viewer_->Ask("audio live 0"));
    EXPECT_TRUE(Heard(headset, false, &level)) << level;
}

}  // namespace
