/*
 * Checks loading an audio runtime library and registering its server, first in the normal run and
 * then with scripted failures, where each step reports through its result and an error code; the
 * script is shared state, so it is reset after each test.
 */
#include <gtest/gtest.h>

#include "win/AudioRuntime.h"

namespace {

class AudioRuntimeTest : public ::testing::Test {
protected:
    void TearDown() override { win::test::ResetAudioRuntime(); }
};

TEST_F(AudioRuntimeTest, NormalRunIsPresentAndRegisters) {
    uint32_t err = 99;
    auto rt = win::AudioRuntime::Load("/p/XAudio2_7.DLL", &err);
    ASSERT_NE(rt, nullptr);
    EXPECT_TRUE(rt->FindRegisterServer(&err));
    EXPECT_GE(rt->RegisterServer(&err), 0);
    // Dropping the object is what frees the library, so the count below is read after it.
    rt.reset();
    EXPECT_EQ(win::test::AudioRuntimeLoads(), std::vector<std::string>{"/p/XAudio2_7.DLL"});
    EXPECT_EQ(win::test::AudioRuntimeFrees(), 1);
}

TEST_F(AudioRuntimeTest, ScriptedOutcomes) {
    uint32_t err = 0;
    win::test::ScriptAudioRuntime(win::AudioRuntime::Script::Missing);
    EXPECT_EQ(win::AudioRuntime::Load("x", &err), nullptr);
    EXPECT_EQ(err, win::ERROR_MOD_NOT_FOUND);

    win::test::ScriptAudioRuntime(win::AudioRuntime::Script::NoRegisterServer);
    auto rt = win::AudioRuntime::Load("x", &err);
    ASSERT_NE(rt, nullptr);
    EXPECT_FALSE(rt->FindRegisterServer(&err));
    EXPECT_EQ(err, win::ERROR_PROC_NOT_FOUND);

    // The script is read at the call, so the runtime loaded above follows the new one.
    win::test::ScriptAudioRuntime(win::AudioRuntime::Script::RegisterFails, 0);
    EXPECT_LT(rt->RegisterServer(&err), 0);
    EXPECT_EQ(err, 0u);
    win::test::ScriptAudioRuntime(win::AudioRuntime::Script::RegisterFails, 5);
    EXPECT_LT(rt->RegisterServer(&err), 0);
    EXPECT_EQ(err, 5u);
}

}  // namespace
