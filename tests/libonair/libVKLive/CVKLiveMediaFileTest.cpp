// The room engine's media-file operations over a scripted vendor adapter: what reaches the proxy, the media events of
// each vendor result, the waiting pause and resume with their limit, and the answers without a selected vendor.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/KeyValueStore.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using onair_test::RoomEngineTest;

constexpr char kPath[] = "/media/lesson.mp4";

class CVKLiveMediaFileTest : public RoomEngineTest {
protected:
    // The base SetUp goes first because the handler is set on the engine that live() gives;
    // without it the tests would find no events in deviceHandler.log.
    void SetUp() override {
        RoomEngineTest::SetUp();
        live().setDeviceHandler(&deviceHandler);
    }
    void TearDown() override {
        // The answer threads call into the engine by reference, so they are joined before the base
        // teardown ends it. A thread still joinable in the vector would also terminate the process
        // on destruction.
        for (std::thread& t : vendorThreads) t.join();
        VKLIVE_COMMON::Settings().Remove("vksdk.room.deviceWaitMs");
        RoomEngineTest::TearDown();
    }
    // The vendor answers an operation from a thread of its own with `code` through `raise`.
    void AnswerOnVendorThread(const std::string& name,
                              std::function<void(VKLiveMerge::IMergeCallback&, const char*, int)> raise, int code) {
        // The handler only starts a thread and returns, so the engine's call into the vendor comes
        // back before or while the answer arrives, and the waiting caller is never the one that
        // must deliver it. The path is copied into the thread because `call` is a reference that
        // need not outlive the handler.
        api->OnCall(name, [this, raise, code](const onair_test::RecordingMergeApi::Call& call) {
            vendorThreads.emplace_back(
                [this, raise, code, path = call.args.at(0)] { raise(*engine, path.c_str(), code); });
        });
    }

    std::vector<std::thread> vendorThreads;
};

TEST_F(CVKLiveMediaFileTest, OpenHandsTheProxyNoViewWhateverTheFlag) {
    SelectVendor();
    // Neither the flag nor the third argument, 7, shows up at the vendor: both rounds expect
    // exactly the path and "0".
    for (int flag : {0, 1}) {
        api->ClearCalls();
        live().openMedia(kPath, flag, 7);
        const auto calls = api->CallsOf("openMediaFile");
        ASSERT_EQ(1u, calls.size()) << flag;
        EXPECT_EQ((std::vector<std::string>{kPath, "0"}), calls[0].args) << flag;
    }
}

struct OpenRow {
    int code;
    std::vector<std::string> events;
};

TEST_F(CVKLiveMediaFileTest, OpenResultGivesTheOpenEventThenItsOutcome) {
    SelectVendor();
    const std::vector<OpenRow> rows = {
        {0, {"open:32:/media/lesson.mp4:0", "media:0", "media:1"}},
        {-7, {"open:32:/media/lesson.mp4:-7", "media:0", "media:-1"}},
    };
    for (const OpenRow& row : rows) {
        deviceHandler.log.Clear();
        live().openMedia(kPath, 0, 0);
        engine->onOpenMediaFile(kPath, row.code);
        EXPECT_EQ(row.events, deviceHandler.log.Events()) << row.code;
        // Closing and answering the close ends the first row's file, so the second row opens the
        // same path from the start.
        live().closeMedia(kPath);
        engine->onCloseMediaFile(kPath, 0);
    }
}

TEST_F(CVKLiveMediaFileTest, ResultsRaiseTheirMediaEventsByTable) {
    SelectVendor();
    live().openMedia(kPath, 0, 0);
    struct Row {
        void (VKLIVE_COMMON::CVKLive::*result)(const char*, int);
        int code;
        std::string event;
    };
    // A result of 0 and a failure differ per operation: a failed pause gives -1, a failed resume
    // -2. onPlayMediaErr with code 0 gives 3, the same event a finished close gives, and with
    // another code -2.
    const std::vector<Row> rows = {
        {&VKLIVE_COMMON::CVKLive::onPauseMediaFile, 0, "media:2"},
        {&VKLIVE_COMMON::CVKLive::onPauseMediaFile, 5, "media:-1"},
        {&VKLIVE_COMMON::CVKLive::onResumeMediaFile, 0, "media:1"},
        {&VKLIVE_COMMON::CVKLive::onResumeMediaFile, 5, "media:-2"},
        {&VKLIVE_COMMON::CVKLive::onPlayMediaErr, 0, "media:3"},
        {&VKLIVE_COMMON::CVKLive::onPlayMediaErr, 5, "media:-2"},
    };
    // The file is opened once above and stays known through all rows; a result that dropped it
    // would leave the following rows without an event. The close is therefore checked after the
    // loop.
    for (const Row& row : rows) {
        deviceHandler.log.Clear();
        ((*engine).*row.result)(kPath, row.code);
        EXPECT_EQ(std::vector<std::string>{row.event}, deviceHandler.log.Events()) << row.event;
    }
    deviceHandler.log.Clear();
    engine->onCloseMediaFile(kPath, 0);
    EXPECT_EQ((std::vector<std::string>{"close:32:/media/lesson.mp4:0", "media:3"}), deviceHandler.log.Events());
}

TEST_F(CVKLiveMediaFileTest, ResultForAnUnknownPathIsDroppedWithItsLine) {
    LogCapture log;
    engine->onPauseMediaFile("/nowhere.mp4", 0);
    engine->onOpenMediaFile("/nowhere.mp4", 0);
    EXPECT_TRUE(deviceHandler.log.Events().empty());
    EXPECT_TRUE(log.Contains("on pause media(/nowhere.mp4) not exist. ec:0"));
    EXPECT_TRUE(log.Contains("media.open cb media(32//nowhere.mp4) not exist. ec:0"));
}

TEST_F(CVKLiveMediaFileTest, MergeSwitchCloseRaisesNoMediaEvent) {
    SelectVendor();
    live().openMedia(kPath, 0, 0);
    engine->onOpenMediaFile(kPath, 0);
    deviceHandler.log.Clear();
    // Set by hand here to play the part of a merge switch that closes the file itself. The close
    // event still comes, but the media:3 after it does not.
    CVKLiveTestAccess::SetMediaSwitchClosed(*engine, true);
    live().closeMedia(kPath);
    engine->onCloseMediaFile(kPath, 0);
    EXPECT_EQ(std::vector<std::string>{"close:32:/media/lesson.mp4:0"}, deviceHandler.log.Events());

    // Only the switch's own close is silent: the user's next share and close of a file raise their events again.
    live().openMedia(kPath, 0, 0);
    engine->onOpenMediaFile(kPath, 0);
    deviceHandler.log.Clear();
    live().closeMedia(kPath);
    engine->onCloseMediaFile(kPath, 0);
    EXPECT_EQ((std::vector<std::string>{"close:32:/media/lesson.mp4:0", "media:3"}), deviceHandler.log.Events());
    EXPECT_FALSE(CVKLiveTestAccess::MediaSwitchClosed(*engine));
}

TEST_F(CVKLiveMediaFileTest, PauseAndResumeAnswerWhatTheVendorReportsFromItsThread) {
    SelectVendor();
    live().openMedia(kPath, 0, 0);
    AnswerOnVendorThread(
        "pauseMediaFile", [](auto& cb, const char* p, int c) { cb.onPauseMediaFile(p, c); }, 0);
    AnswerOnVendorThread(
        "resumeMediaFile", [](auto& cb, const char* p, int c) { cb.onResumeMediaFile(p, c); }, 9);
    LogCapture log;
    // Blocks until the answer thread has called onPauseMediaFile. The two operations are given
    // different codes, 0 and 9, to show that each returns its own vendor result unchanged.
    EXPECT_EQ(0, live().pauseMedia(kPath));
    EXPECT_EQ(9, live().resumeMedia(kPath));
    EXPECT_TRUE(log.Contains("media.pause media(/media/lesson.mp4) ret:0"));
    EXPECT_TRUE(log.Contains("media.resume media(/media/lesson.mp4) ret:9"));
}

TEST_F(CVKLiveMediaFileTest, PauseWithoutVendorAnswersTheProxysFailure) {
    CVKLiveTestAccess::Proxy(*engine).setCallback(engine.get());  // the engine listens, no vendor is selected
    live().openMedia(kPath, 0, 0);
    deviceHandler.log.Clear();
    // With no vendor the proxy reports the failure through the callback set above, so the wait
    // ends at once with -1 and the client sees the same media:-1 as for a failed vendor pause.
    EXPECT_EQ(-1, live().pauseMedia(kPath));
    EXPECT_EQ(std::vector<std::string>{"media:-1"}, deviceHandler.log.Events());
}

TEST_F(CVKLiveMediaFileTest, ResumeOfAnUnknownPathFailsWithoutAskingTheVendor) {
    SelectVendor();
    LogCapture log;
    EXPECT_EQ(-1, live().resumeMedia("/never/opened.mp4"));
    EXPECT_TRUE(api->CallsOf("resumeMediaFile").empty());
    EXPECT_TRUE(log.Contains("media.resume media(/never/opened.mp4) not exist."));
}

TEST_F(CVKLiveMediaFileTest, PauseTheVendorNeverAnswersEndsAtTheLimit) {
    // The manual clock must be in place before the pause starts, so that its deadline is counted
    // on this clock and not in real time.
    win::ScopedManualClock clock;
    VKLIVE_COMMON::Settings().SetInt("vksdk.room.deviceWaitMs", 3000);
    SelectVendor();
    live().openMedia(kPath, 0, 0);
    // The pause blocks its caller, so it runs on another thread while this one moves the clock.
    auto paused = std::async(std::launch::async, [this] { return live().pauseMedia(kPath); });
    // Advancing before the pause is blocked would move the time from which its limit counts, and
    // the 2999 and 1 below would no longer add up to the limit.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(2999);
    // At 2999 of 3000 ms the waiter is still blocked; the one further millisecond reaches the
    // limit, and pauseMedia returns -2, which sets a timeout apart from the -1 of a failure.
    EXPECT_EQ(1u, clock->BlockedCount());
    clock->Advance(1);
    EXPECT_EQ(-2, paused.get());
    engine->onPauseMediaFile(kPath, 0);  // a late answer finds no waiter
}

TEST_F(CVKLiveMediaFileTest, SeekDurationPositionAndVolumeReachTheProxy) {
    SelectVendor();
    api->ScriptResult("setMediaPos", 4);
    api->ScriptResult("getMediaDuration", 3600);
    api->ScriptResult("getMediaPos", 61);
    api->ScriptResult("setDeviceVolume", 0);
    api->ScriptResult("getDeviceVolume", 80);
    // The negative position goes to the vendor as it is, and the vendor's 4 comes back as the
    // result.
    EXPECT_EQ(4, live().seekMedia(kPath, -5));
    EXPECT_EQ(3600, live().getMediaDuration(kPath));
    EXPECT_EQ(61, live().getMediaPosition(kPath));
    // The volume reaches the vendor as a whole number, so 0.9 is cut to 0, as the last argument
    // checked below shows. Reading goes the other way: the vendor's 80 becomes 80.0.
    EXPECT_EQ(0, live().setMediaVolume(kPath, 0.9f));
    EXPECT_FLOAT_EQ(80.0f, live().getMediaVolume(kPath));
    EXPECT_EQ((std::vector<std::string>{kPath, "-5"}), api->CallsOf("setMediaPos").at(0).args);
    EXPECT_EQ((std::vector<std::string>{kPath, "32", "0"}), api->CallsOf("setDeviceVolume").at(0).args);
}

TEST_F(CVKLiveMediaFileTest, WithoutVendorVolumeReadsMinusOne) {
    // Volume has its own failure value, -1, since 0 is a valid volume; the duration without a
    // vendor is plain 0.
    EXPECT_FLOAT_EQ(-1.0f, live().getMediaVolume(kPath));
    EXPECT_EQ(0, live().getMediaDuration(kPath));
}

}  // namespace
