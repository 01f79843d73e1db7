// The SDK object's user state: bit names, the logged texts of a set and a clear, and the push-type table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "libVkLiveSdk/SdkUserState.h"

namespace {

using NS_VelkanliveSdk::SdkUserState;
using onair_test::LogCapture;

// Cuts each captured line after its first "] ", so the expected texts need not carry the source
// position in the prefix. A line without that separator is kept whole and would then fail the
// comparison visibly.
std::vector<std::string> Texts(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.Lines()) {
        const size_t at = line.text.find("] ");
        out.push_back(at == std::string::npos ? line.text : line.text.substr(at + 2));
    }
    return out;
}

// Names exist for single known bits only: 0x9 is two bits (0x8 and 0x1), 0 has none, and 0x200000
// is a single bit without a name. All three give an empty text, not null, since EXPECT_STREQ tells
// the two apart.
TEST(SdkUserStateTest, NamesOnlySingleKnownBits) {
    const struct {
        uint32_t value;
        const char* name;
    } cases[] = {
        {0x40, "HADENTERLIVE_USERSTATE"},
        {0x80, "HADENTERLIVENOTPUSH_USERSTAT"},
        {0x8000, "STREAMRECONNECTINGSTATE"},
        {0x1, "NOTLOGIN_USERSTATE"},
        {0x100000, "HADMONITORAUDIENCE_USERSTATE"},
        {0x9, ""},
        {0, ""},
        {0x200000, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.name, SdkUserState::userStateName(c.value)) << std::hex << c.value;
}

TEST(SdkUserStateTest, StartsAtTheInitialWord) {
    SdkUserState state;
    EXPECT_EQ(0x40009u, state.get());
}

// Each logged line holds the word before the change, the operator, the mask and the word after it,
// so successive lines chain: 0x40009 | 0x40 = 0x40049, without 0x8 it is 0x40041, and | 0x9 brings
// it back to 0x40049.
TEST(SdkUserStateTest, SetAndClearLogTheBitByName) {
    SdkUserState state;
    LogCapture log;
    state.set(0x40);
    state.clear(0x8);
    state.set(0x9);  // not a single bit: empty name
    EXPECT_EQ((std::vector<std::string>{
                  "sdkState(0x40009) |= HADENTERLIVE_USERSTATE(0x40) = 0x40049",
                  "sdkState(0x40049) &= ~NOTENTERLIVE_USERSTATE(0x8) = 0x40041",
                  "sdkState(0x40041) |= (0x9) = 0x40049",
              }),
              Texts(log));
    for (const auto& line : log.Lines()) EXPECT_EQ(0u, line.text.find("[f:SdkUserState.cpp:")) << line.text;
}

// Push type 0x4 maps to the two-bit mask 0x500 (0x100 and 0x400). Clearing it removes both bits
// again, so 0x40509 returns to 0x40009.
TEST(SdkUserStateTest, SpeakerPushMovesTheCameraBitWithTheJoinedText) {
    SdkUserState state;
    LogCapture log;
    state.applyPushTypes(0x4, true);
    EXPECT_EQ(0x40509u, state.get());
    state.applyPushTypes(0x4, false);
    EXPECT_EQ(0x40009u, state.get());
    EXPECT_EQ((std::vector<std::string>{
                  "pushtype&E_PushSpeaker <--> sdkState(0x40009) |= STARTPUSHCAMERA_USERSTATE | "
                  "STARTPUSHSPEAKER_USERSTATE(0x500) = 0x40509",
                  "pushtype&E_PushSpeaker <--> sdkState(0x40509) &= ~STARTPUSHCAMERA_USERSTATE | "
                  "STARTPUSHSPEAKER_USERSTATE(0x500) = 0x40009",
              }),
              Texts(log));
}

// 0x60 holds the push types 0x20 and 0x40, which share state bit 0x10000. The second one leaves
// the word at 0x50009 but still logs its own line.
TEST(SdkUserStateTest, MediaVideoAndAudioLogOneLineEach) {
    SdkUserState state;
    LogCapture log;
    state.applyPushTypes(0x60, true);
    EXPECT_EQ(0x50009u, state.get());
    EXPECT_EQ((std::vector<std::string>{
                  "pushtype&E_PushMediaFileStream <--> sdkState(0x40009) |= STARTPUSHMEDIA_USERSTATE(0x10000) = "
                  "0x50009",
                  "pushtype&E_PushMediaAudio <--> sdkState(0x50009) |= STARTPUSHMEDIA_USERSTATE(0x10000) = 0x50009",
              }),
              Texts(log));
}

TEST(SdkUserStateTest, PushTypesApplyRowByRowInTableOrder) {
    SdkUserState state;
    state.applyPushTypes(0x1 | 0x2 | 0x8 | 0x10, true);
    EXPECT_EQ(0x40009u | 0x100 | 0x200 | 0x800 | 0x1000, state.get());
    state.applyPushTypes(0x2, false);
    EXPECT_EQ(0x40009u | 0x100 | 0x800 | 0x1000, state.get());
}

// The quiet calls and assign return the word as it was before the change, which is why every
// expected value here is the result of the previous line.
TEST(SdkUserStateTest, QuietChangesAndAssignmentsLogNothing) {
    SdkUserState state;
    LogCapture log;
    EXPECT_EQ(0x40009u, state.clearQuiet(0x40000));
    EXPECT_EQ(0x9u, state.setQuiet(0x80000));
    EXPECT_EQ(0x80009u, state.assign(SdkUserState::kLoggedOut));
    EXPECT_EQ(0x9u, state.get());
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
