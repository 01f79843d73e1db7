// The waveIn stand-in: product names, notifications to the callback thread, filling on the clock layer, reset and
// close rules.
#include <gtest/gtest.h>

#include <vector>

#include "WaveInNotifyThread.h"
#include "audio/AudioEndpoints.h"
#include "audio/WaveIn.h"
#include "audio/WideText.h"
#include "support/PollUntil.h"
#include "win/Clock.h"

namespace {

using audio_test::NotifyThread;

// Feeds prepared buffers to the fake waveIn devices and follows the notifications that come back.
// A device is opened with a NotifyThread as its callback, gets its headers, is started, and then
// fills them as the fixture's manual clock moves. The format made here gives the sizes used
// throughout: 48,000 frames of 8 bytes are 384,000 bytes a second, so one 10 ms period is 3,840
// bytes. At the end the order is reset, unprepare, close.
audio::WAVEFORMATEX Format() {
    audio::WAVEFORMATEX f;
    f.wFormatTag = audio::WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 48000;
    f.nAvgBytesPerSec = 384000;
    f.nBlockAlign = 8;
    f.wBitsPerSample = 32;
    return f;
}

// The render endpoint is registered to show that waveIn leaves it out. The two microphones become
// devices 0 and 1 in the order they are added.
class WaveInTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio::test::Reset();
        audio::test::AddEndpoint({"spk", "Speakers", audio::DataFlow::Render, "Speakers"});
        audio::test::AddEndpoint(
            {"mic-a", "Microphone (USB Audio Device)", audio::DataFlow::Capture, "USB Audio Device"});
        audio::test::AddEndpoint({"mic-b", "Headset Microphone (A Very Long Wireless Headset Name Here)",
                                  audio::DataFlow::Capture, "A Very Long Wireless Headset Name Here"});
    }
    void TearDown() override { audio::test::Reset(); }

    // A member, so the manual clock is in place before a device thread starts and is removed only
    // after TearDown.
    win::ScopedManualClock clock_;
};

TEST_F(WaveInTest, CaptureEndpointsAreDevicesWithProductNamesCutTo31Characters) {
    ASSERT_EQ(audio::waveInGetNumDevs(), 2u);
    audio::WAVEINCAPSW caps;
    ASSERT_EQ(audio::waveInGetDevCapsW(1, &caps, sizeof(caps)), audio::MMSYSERR_NOERROR);
    // The product name comes from the device description, the last field of the endpoint, not from
    // its full name. The field has room for 31 characters and a terminator.
    EXPECT_EQ(audio::NarrowText(caps.szPname), "A Very Long Wireless Headset Na");
    // Two devices have the ids 0 and 1, so 2 is the first bad one.
    EXPECT_EQ(audio::waveInGetDevCapsW(2, &caps, sizeof(caps)), audio::MMSYSERR_BADDEVICEID);
    audio::test::Unplug("mic-a");
    EXPECT_EQ(audio::waveInGetNumDevs(), 1u);
}

TEST_F(WaveInTest, FillsOneBufferPer10MsAndResetReturnsTheRest) {
    NotifyThread notified;
    const audio::WAVEFORMATEX format = Format();
    audio::HWAVEIN wave = nullptr;
    ASSERT_EQ(audio::waveInOpen(&wave, 0, &format, notified.Id(), 0, audio::CALLBACK_THREAD), audio::MMSYSERR_NOERROR);
    // One 10 ms period for each of the three headers.
    std::vector<char> memory(3 * 3840);
    audio::WAVEHDR headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].lpData = memory.data() + i * 3840;
        headers[i].dwBufferLength = 3840;
        // A header has to be prepared before it can be queued; the same call succeeds after the
        // next line.
        EXPECT_EQ(audio::waveInAddBuffer(wave, &headers[i], sizeof(audio::WAVEHDR)), audio::WAVERR_UNPREPARED);
        ASSERT_EQ(audio::waveInPrepareHeader(wave, &headers[i], sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
        ASSERT_EQ(audio::waveInAddBuffer(wave, &headers[i], sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
    }
    // Cuts one buffer short at 800 bytes. It hits the first one filled, and the second gets its
    // full 3,840 again.
    audio::test::ShortBuffers(1, 800);
    ASSERT_EQ(audio::waveInStart(wave), audio::MMSYSERR_NOERROR);
    ASSERT_TRUE(clock_->WaitForBlocked(1));
    clock_->Advance(10);
    // Two messages, because opening the device has already posted one.
    std::vector<win::MSG> got = notified.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    // The values are those of the Windows multimedia messages: 0x3BE for open, 0x3C0 for a
    // returned buffer and, further down, 0x3BF for close.
    EXPECT_EQ(got[0].message, 0x3BEu);
    EXPECT_EQ(got[1].message, 0x3C0u);
    EXPECT_EQ(got[1].wParam, reinterpret_cast<win::WPARAM>(wave));
    EXPECT_EQ(got[1].lParam, reinterpret_cast<win::LPARAM>(&headers[0]));
    EXPECT_EQ(headers[0].dwBytesRecorded, 800u);
    clock_->Advance(10);
    got = notified.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(headers[1].dwBytesRecorded, 3840u);
    EXPECT_NE(headers[1].dwFlags & audio::WHDR_DONE, 0u);

    // The third header is still queued, so neither the device can be closed nor that header
    // unprepared.
    EXPECT_EQ(audio::waveInClose(wave), audio::WAVERR_STILLPLAYING);
    EXPECT_EQ(audio::waveInUnprepareHeader(wave, &headers[2], sizeof(audio::WAVEHDR)), audio::WAVERR_STILLPLAYING);
    ASSERT_EQ(audio::waveInReset(wave), audio::MMSYSERR_NOERROR);
    got = notified.WaitFor(4);
    ASSERT_EQ(got.size(), 4u);
    // Reset returns the queued header through the same kind of message as a filled one, so a
    // reader has to look at the byte count, here 0, to tell them apart.
    EXPECT_EQ(got[3].lParam, reinterpret_cast<win::LPARAM>(&headers[2]));
    EXPECT_EQ(headers[2].dwBytesRecorded, 0u);
    for (audio::WAVEHDR& h : headers)
        EXPECT_EQ(audio::waveInUnprepareHeader(wave, &h, sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
    EXPECT_EQ(audio::test::OpenWaveInCount(), 1);
    ASSERT_EQ(audio::waveInClose(wave), audio::MMSYSERR_NOERROR);
    got = notified.WaitFor(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4].message, 0x3BFu);
    EXPECT_EQ(audio::test::OpenWaveInCount(), 0);
    // Closing makes the handle invalid, and later calls with it are refused.
    EXPECT_EQ(audio::waveInStart(wave), audio::MMSYSERR_INVALHANDLE);
}

// The device records on its own clock: a filling thread that a busy machine wakes late owes every period that came
// due meanwhile, and its next period stays on the 10 ms grid, so the sound it gives never falls behind time.
TEST_F(WaveInTest, AThreadWokenLateFillsEveryPeriodDueAndKeepsTheGrid) {
    NotifyThread notified;
    const audio::WAVEFORMATEX format = Format();
    audio::HWAVEIN wave = nullptr;
    ASSERT_EQ(audio::waveInOpen(&wave, 0, &format, notified.Id(), 0, audio::CALLBACK_THREAD), audio::MMSYSERR_NOERROR);
    std::vector<char> memory(3 * 3840);
    audio::WAVEHDR headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].lpData = memory.data() + i * 3840;
        headers[i].dwBufferLength = 3840;
        ASSERT_EQ(audio::waveInPrepareHeader(wave, &headers[i], sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
        ASSERT_EQ(audio::waveInAddBuffer(wave, &headers[i], sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
    }
    ASSERT_EQ(audio::waveInStart(wave), audio::MMSYSERR_NOERROR);
    ASSERT_TRUE(clock_->WaitForBlocked(1));
    // Woken for its first period (10 ms), the thread is held until 25 ms.
    audio::test::HoldDeviceThreads(true);
    clock_->Advance(10);
    // The thread must be seen held before time moves on to 25 ms, or it might fill the first
    // buffer on time and the test would prove nothing.
    ASSERT_TRUE(vktest::PollUntil([] { return audio::test::HeldThreads() == 1; }, 10000));
    clock_->Advance(15);
    audio::test::HoldDeviceThreads(false);
    // The periods of 10 and 20 ms, at once.
    std::vector<win::MSG> got = notified.WaitFor(3);
    // The open message and the two buffers owed.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].lParam, reinterpret_cast<win::LPARAM>(&headers[0]));
    EXPECT_EQ(got[2].lParam, reinterpret_cast<win::LPARAM>(&headers[1]));
    EXPECT_EQ(headers[1].dwBytesRecorded, 3840u);
    // The next at 30 ms, not 10 ms after the late wake-up.
    ASSERT_TRUE(clock_->WaitForBlocked(1));
    // From 25 to 30 ms. A period counted from the late wake-up would end at 35 ms, and the fourth
    // message would not come.
    clock_->Advance(5);
    got = notified.WaitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].lParam, reinterpret_cast<win::LPARAM>(&headers[2]));
    ASSERT_EQ(audio::waveInReset(wave), audio::MMSYSERR_NOERROR);
    for (audio::WAVEHDR& h : headers)
        EXPECT_EQ(audio::waveInUnprepareHeader(wave, &h, sizeof(audio::WAVEHDR)), audio::MMSYSERR_NOERROR);
    ASSERT_EQ(audio::waveInClose(wave), audio::MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, OpenRefusesBadArgumentsAndScriptedFailures) {
    const audio::WAVEFORMATEX format = Format();
    audio::HWAVEIN wave = nullptr;
    // Only devices 0 and 1 exist. The thread id 1 is a filler, as no open in this test succeeds.
    EXPECT_EQ(audio::waveInOpen(&wave, 5, &format, 1, 0, audio::CALLBACK_THREAD), audio::MMSYSERR_BADDEVICEID);
    // Without a callback type in the flags the call is refused, although the device and format are
    // good.
    EXPECT_EQ(audio::waveInOpen(&wave, 0, &format, 1, 0, 0), audio::MMSYSERR_INVALFLAG);
    // The arguments of the next call are valid, so its error can come only from the script.
    audio::test::FailCall("waveInOpen", audio::MMSYSERR_NOMEM);
    EXPECT_EQ(audio::waveInOpen(&wave, 0, &format, 1, 0, audio::CALLBACK_THREAD), audio::MMSYSERR_NOMEM);
    // None of the refused opens may leave a device counted as open.
    EXPECT_EQ(audio::test::OpenWaveInCount(), 0);
}

}  // namespace
