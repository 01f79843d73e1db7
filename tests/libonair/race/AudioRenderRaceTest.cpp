// Remote audio from two SDK threads at once, in blocks whose rate and layout change, while the device manager drops the
// render (a microphone opens, a reset) and makes a new one: every render plays 16 kHz mono and is freed once, without a
// data race (also under AddressSanitizer and ThreadSanitizer).
#include <gtest/gtest.h>
#include <media-io/audio-io.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "avmanager/AVManager.h"
#include "avmanager/avhandle/AVHandle.h"
#include "avmanager/avhandle/AudioRender.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/PlainDevices.h"
#include "libonair/avmanager/avhandle/HandleDoubles.h"
#include "player/PlayerControls.h"
#include "speechkit/SpeechKitControls.h"

namespace {

using speechkit::SpeechKitControls;

TEST(AudioRenderRace, BlocksFromTwoThreadsWhileTheRenderIsDroppedAndMadeAgain) {
    SpeechKitControls::Instance().Reset();
    SpeechKitControls::Instance().SetPassThrough(true);
    playersdk::PlayerControls::Instance().Reset();
    std::mutex sinkLock;
    bool wrongFormat = false;
    playersdk::PlayerControls::Instance().SetAudioSink([&](const playersdk::Samples& block) {
        std::lock_guard<std::mutex> hold(sinkLock);
        wrongFormat = wrongFormat || block.sampleRate != 16000 || block.channels != 1;
    });

    onair_test::ScopedConfigHome home;
    onair_test::HandleCalls calls;
    avmanager::AVManager manager(
        std::make_shared<onair_test::PlainDevices>(),
        std::make_shared<avmanager::AVHandle>([&calls](int kind) { return onair_test::MakeDouble(&calls, kind); }));

    std::atomic<bool> done{false};
    std::vector<std::thread> senders;
    for (const auto& [rate, channels] : {std::pair{44100, 2}, std::pair{48000, 1}}) {
        senders.emplace_back([&manager, &done, rate = rate, channels = channels] {
            // 10 ms blocks; every fifth one in the other thread's format, so each render meets a change of format.
            std::vector<int16_t> samples(static_cast<size_t>(48000 / 100 * 2), 1000);
            for (int block = 0; !done.load(); ++block) {
                const bool other = block % 5 == 4;
                NS_VelkanliveSdk::AudioFrame frame;
                frame.sampleRate = other ? 32000 : rate;
                frame.channels = other ? 1 : channels;
                frame.frames = frame.sampleRate / 100;
                frame.format = AUDIO_FORMAT_16BIT;
                frame.size = frame.frames * frame.channels * 2;
                frame.data = reinterpret_cast<uint8_t*>(samples.data());
                manager.renderAudio(frame);
                std::this_thread::yield();
            }
        });
    }
    std::weak_ptr<avmanager::AudioRender> seen;
    int renders = 0;
    // Forty rounds at least, and on until two renders were seen: a loaded machine may not run the senders in the first
    // forty (within a limit).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 40 || (renders <= 1 && std::chrono::steady_clock::now() < limit); ++round) {
        if (std::shared_ptr<avmanager::AudioRender> render = manager.getAudioRender(); render != nullptr) {
            renders += seen.lock() == render ? 0 : 1;
            seen = render;
        }
        if (round % 2 == 0) {
            ASSERT_EQ(manager.openMic("mic"), 0);
            ASSERT_EQ(manager.closeMic(), 0);
        } else {
            manager.resetAudioRender();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
    for (std::thread& sender : senders) sender.join();
    manager.resetAudioRender();

    EXPECT_GT(renders, 1) << "renders were dropped and made anew while blocks arrived";
    EXPECT_TRUE(seen.expired()) << "the last render is freed with the manager's reference";
    std::lock_guard<std::mutex> hold(sinkLock);
    EXPECT_FALSE(wrongFormat) << "every render plays 16 kHz mono";
    SpeechKitControls::Instance().Reset();
    playersdk::PlayerControls::Instance().Reset();
}

}  // namespace
