// A push stream against nginx on 127.0.0.1, its connection events carried by a message thread as the engine runs
// one: the completion answers (0, "connect success") once; a server gone for good answers the error once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "avmanager/Source.h"
#include "common/GlobalCore.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/livemanager/push/PushTestSupport.h"
#include "livemanager/push/Stream.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "support/RtmpServer.h"
#include "win/Message.h"
#include "win/PollableEvent.h"

namespace {

// The engine's message thread in small: hands each connection record to the stream and frees it.
class MessageThread {
public:
    // Returns only once the thread has published its id, so Id() is valid as soon as the object
    // exists. The thread starts in the body, after the members that Run uses have been
    // initialised.
    explicit MessageThread(std::shared_ptr<livemanager::Stream> stream) : stream_(std::move(stream)) {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [&] { return id_ != 0; });
    }
    ~MessageThread() {
        // WM_QUIT makes GetMessage return 0, which ends Run's loop. Without it the join below
        // would wait forever.
        win::PostThreadMessage(id_, win::WM_QUIT, 0, 0);
        thread_.join();
    }
    // Read without the lock: id_ is written once, before the constructor returns.
    uint32_t Id() const { return id_; }

private:
    void Run() {
        // The queue has to exist before the id is published, because a message may be posted to
        // the thread as soon as its id is known.
        win::EnsureThreadQueue();
        {
            std::lock_guard<std::mutex> hold(lock_);
            id_ = win::GetCurrentThreadId();
        }
        ready_.notify_all();
        win::MSG msg{};
        // Zero means WM_QUIT and a negative value an error; both end the loop.
        while (win::GetMessage(&msg, nullptr, 0, 0) > 0) {
            // Other messages are skipped before lParam is touched, since only a connection message
            // carries a record there.
            if (!livemanager::IsConnMessage(msg.message)) continue;
            // Takes back the ownership that travelled through lParam as a plain number. The record
            // is freed at the end of each pass, after the stream has seen it.
            const std::unique_ptr<livemanager::ConnMessage> record = livemanager::TakeConnMessage(msg.lParam);
            stream_->onConnMessage(msg.wParam, *record);
        }
    }

    std::shared_ptr<livemanager::Stream> stream_;
    std::mutex lock_;
    std::condition_variable ready_;
    uint32_t id_ = 0;
    std::thread thread_;
};

// Builds a stream with a camera and a microphone on one profile, ready to start except for its
// message thread, which the test supplies.
class StreamMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        ASSERT_TRUE(obs_func::GlobalCore::StartVideo()) << "the tests' video comes from libobs's own canvas";
        audio_ = std::make_unique<onair_test::SilentAudioOutput>();
        onair_modules::ObsX264::Install();
        onair_modules::LibFdkAac::Install();
        avmanager::Source encoders(nullptr, nullptr);
        // "Reconnect" is left unset on purpose here, because the test checks that starting the
        // stream fills it in.
        config_set_uint(profile_, "Video", "VBitrate", 300);
        config_set_uint(profile_, "Video", "Keyint_sec", 1);
        config_set_uint(profile_, "Audio", "ABitrate", 128);
        config_set_int(profile_, "Output", "RetryDelay", 1);
        config_set_int(profile_, "Output", "MaxRetries", 0);  // a server gone is gone for good
        stream_ = std::make_shared<livemanager::Stream>(3);
        // These two kinds make the stream need both a video and an audio output, and they give the
        // "camera,mic" that the start line logs.
        for (int kind : {avmanager::kSourceCamera, avmanager::kSourceMicrophone}) {
            stream_->addSource(onair_test::KindDevice(kind, profile_));
        }
        stream_->setOutputs(audio_->get(), obs_get_video());
    }

    void TearDown() override {
        // The stream was given the raw audio and video outputs, so it goes before the audio output
        // and the core behind them.
        stream_.reset();
        audio_.reset();
        GlobalCoreTest::TearDown();
    }

    onair_test::ScratchProfile profile_;
    std::unique_ptr<onair_test::SilentAudioOutput> audio_;
    std::shared_ptr<livemanager::Stream> stream_;
};

}  // namespace

TEST_F(StreamMediaTest, ConnectAnswersOnceAndAServerGoneAnswersItsErrorOnce) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    // Created before the start so that the "start streaming" line is captured.
    onair_test::LogCapture log;
    MessageThread messages(stream_);
    // Set before the start, so that the first connection event already has a thread to go to.
    stream_->setMessageThread(messages.Id());
    onair_test::PushAnswers answers;
    ASSERT_TRUE(stream_->StartStreaming(server.Url("stream"),
                                        [&](int code, const std::string& text) { answers.Record(code, text); }));
    EXPECT_TRUE(log.Contains("start streaming ... #type:camera,mic"));
    ASSERT_TRUE(answers.WaitCount(1));
    EXPECT_EQ(answers.Calls()[0], std::make_pair(0, std::string("connect success")));
    // The start writes its defaults into the profile only where a value is absent: "Reconnect"
    // becomes true, while the 0 that SetUp stored for "MaxRetries" stays.
    EXPECT_TRUE(config_get_bool(profile_, "Output", "Reconnect")) << "the push default where the file has none";
    EXPECT_EQ(config_get_int(profile_, "Output", "MaxRetries"), 0) << "the file's own value wins";

    // Reconnecting is on but zero retries are allowed, so the loss goes straight to the final
    // error.
    server.Kill();
    // The lambda runs only when the assertion fails; it then adds the captured log to the message.
    ASSERT_TRUE(answers.WaitCount(2)) << [&] {
        std::string all;
        for (const auto& line : log.Lines()) all += line.text + "\n";
        return all;
    }();
    // One copy serves all the checks below, so they judge the same moment. The exact count shows
    // that neither the success nor the error was answered twice.
    const auto calls = answers.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, -5);
    EXPECT_EQ(calls[1].second, "Output.ConnectFail.Disconnected");
    stream_->StopStreaming();
    stream_->clearSources();
    // Stopping must not call the completion again, so the count is still the two answers from
    // before.
    EXPECT_EQ(answers.Calls().size(), 2u) << "nothing answered after the stop";
}
