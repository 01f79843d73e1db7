// A voice meeting of three processes at the loopback hub server, each process with a PulseAudio server of its own (its
// machine: a microphone hearing a tone of its own frequency as the default, a null sink as the default speaker): each
// member hears the other two members' tones and not its own; a muted member is not heard; the speaker volume set with
// the layer's call reaches what is heard; a member who leaves stops being heard.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "support/HubProcesses.h"
#include "support/PulseAudioServer.h"
#include "support/sound/SinkRecording.h"

namespace {

using vktest::SinkRecording;

constexpr char kMic[] = "vk_mic";
constexpr char kSpeakers[] = "vk_speakers";
constexpr double kHeardDb = -30;
constexpr double kSilentDb = -60;
constexpr int kMeasureMs = 400;
constexpr uint64_t kWaitMs = 20'000;

// One member's machine and process.
struct Member {
    std::string account;
    int toneHz = 0;
    vktest::PulseAudioServer machine;
    vktest::DrivenChild* child = nullptr;
    std::unique_ptr<SinkRecording> speakers;
};

class YtxVoiceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::array<std::pair<const char*, int>, 3> kMembers = {{{"alice", 440}, {"bob", 660}, {"carol", 880}}};
        ASSERT_TRUE(hub_.StartServer()) << hub_.Logs();
        for (size_t i = 0; i < members_.size(); ++i) {
            Member& m = members_[i];
            m.account = kMembers[i].first;
            m.toneHz = kMembers[i].second;
            ASSERT_TRUE(m.machine.Ok()) << m.machine.Log();
            ASSERT_GE(m.machine.AddNullSink(kSpeakers, "Speakers"), 0);
            ASSERT_TRUE(m.machine.Command({"set-default-sink", kSpeakers}));
            ASSERT_GE(m.machine.AddToneMicrophone(kMic, m.toneHz), 0);
            ASSERT_TRUE(m.machine.Command({"set-default-source", kMic}));
            m.speakers = std::make_unique<SinkRecording>(m.machine.Address(), std::string(kSpeakers) + ".monitor");
            ASSERT_TRUE(m.speakers->Ok()) << m.speakers->Error();
            ASSERT_NE(nullptr, m.child = hub_.StartChild(m.account, VK_YTX_CHILD));
            ASSERT_EQ("ok", m.child->Ask("sound " + m.machine.Address()));
            ASSERT_EQ("200", m.child->Ask("login " + m.account));
        }
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << hub_.Logs();
    }

    // Whether `listener` hears `speaker`'s tone (or, with `heard` false, does not) within the wait.
    bool Hears(Member& listener, const Member& speaker, bool heard = true) {
        double level = 0;
        const bool held = listener.speakers->WaitForLevel(speaker.toneHz, kMeasureMs, heard ? kHeardDb : kSilentDb,
                                                          heard, kWaitMs, &level);
        if (!held) {
            ADD_FAILURE() << listener.account << (heard ? " does not hear " : " still hears ") << speaker.account
                          << " (" << level << " dB)";
        }
        return held;
    }

    vktest::HubProcesses hub_{VK_HUB_SERVER};
    std::array<Member, 3> members_;
};

TEST_F(YtxVoiceServerTest, EachMemberHearsTheOtherTwoAndNotItselfAMutedOneNotAndOneWhoLeftNoLonger) {
    auto& [alice, bob, carol] = members_;
    for (Member& m : members_) ASSERT_EQ("200", m.child->Ask("join m1"));
    for (Member& m : members_) EXPECT_EQ("1", m.child->Ask("capturing")) << m.account;
    for (Member& listener : members_) {
        for (const Member& speaker : members_) Hears(listener, speaker, &listener != &speaker);
    }
    EXPECT_EQ("bob carol ", alice.child->Ask("heard"));

    ASSERT_EQ("0", bob.child->Ask("mute 1"));
    Hears(alice, bob, false);
    Hears(carol, bob, false);
    Hears(alice, carol);
    ASSERT_EQ("0", bob.child->Ask("mute 0"));
    Hears(alice, bob);

    // Volume 0 is nothing heard; 100 is as received.
    ASSERT_EQ("0", alice.child->Ask("volume 0"));
    Hears(alice, bob, false);
    Hears(alice, carol, false);
    ASSERT_EQ("0", alice.child->Ask("volume 100"));
    Hears(alice, carol);

    ASSERT_EQ("m1", carol.child->Ask("exit m1"));
    EXPECT_EQ("0", carol.child->Ask("capturing"));
    Hears(alice, carol, false);
    Hears(bob, carol, false);
    Hears(alice, bob);
    Hears(bob, alice);
}

}  // namespace
