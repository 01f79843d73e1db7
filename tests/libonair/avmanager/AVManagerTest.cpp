// The device manager over a device-factory double and handle doubles: one device per kind, opens and closes, the
// profile each kind gets, callback routing and the controls without their device.
#include <gtest/gtest.h>

#include <map>

#include "avmanager/AVManager.h"
#include "avmanager/avhandle/AVHandle.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/avhandle/HandleDoubles.h"

using avmanager::AVDeviceEntry;
using avmanager::AVHandle;
using avmanager::AVManager;
using onair_test::HandleCalls;
using onair_test::LogCapture;

namespace {

// Makes plain device records, remembering each request's profile; kinds in `failing` are refused.
class DeviceFactory : public avmanager::IAVDevice {
public:
    void UnInit() override { uninit++; }
    // Copies the request into a new record the way the tests need to read it back, and notes the
    // profile the manager chose. A refused kind returns before the counter, so created counts
    // successes.
    std::unique_ptr<AVDeviceEntry> createDevice(const AVDeviceEntry& params, config_t* profile) override {
        // Presence of the key decides, not the mapped value: an entry set to false would refuse
        // the kind as well.
        if (failing.count(params.kind) != 0) return nullptr;
        auto device = std::make_unique<AVDeviceEntry>();
        device->kind = params.kind;
        device->identifier = params.identifier;
        device->window = params.window;
        for (int i = 0; i < 4; ++i) device->screen[i] = params.screen[i];
        device->windowValues[0] = params.windowValues[0];
        device->windowValues[1] = params.windowValues[1];
        device->profile = profile;
        created++;
        return device;
    }
    // Notes the kind in call order and clears the profile, but does not free the record, which
    // stays with its owners.
    void destroyDevice(AVDeviceEntry* device) override {
        destroyed.push_back(device->kind);
        device->profile = nullptr;
    }
    int enumDevices(int, std::vector<NS_VelkanliveSdk::DeviceInfo>*) override { return 0; }
    int findDevice(const std::string&, NS_VelkanliveSdk::DeviceInfo*) override { return -1; }
    // Stores the registration for inspection; this double never calls the callback.
    void watchDeviceChange(avmanager::DeviceChangeCallback callback, void* userData) override {
        watchCallback = callback;
        watchUserData = userData;
    }

    std::map<int, bool> failing;
    int created = 0;
    int uninit = 0;
    std::vector<int> destroyed;
    avmanager::DeviceChangeCallback watchCallback = nullptr;
    void* watchUserData = nullptr;
};

// Its address is all the tests need: they check where a callback is registered, not that frames
// arrive.
void FrameFunction(void*, void*, void*) {}

// The order of members matters: the handle factory writes to calls_ through the captured this, and
// manager_ is built from devices_ and handles_. Being last, manager_ is also destroyed first,
// while all of them still exist.
class AVManagerTest : public ::testing::Test {
protected:
    onair_test::ScopedConfigHome home_;
    HandleCalls calls_;
    std::shared_ptr<DeviceFactory> devices_ = std::make_shared<DeviceFactory>();
    std::shared_ptr<AVHandle> handles_ =
        std::make_shared<AVHandle>([this](int kind) { return onair_test::MakeDouble(&calls_, kind); });
    AVManager manager_{devices_, handles_};
};

TEST_F(AVManagerTest, EachKindOpensOnceAndClosesOnce) {
    struct Case {
        int kind;
        std::function<int()> open;
        std::function<int()> close;
        const char* name;
    };
    const Case cases[] = {
        {1, [&] { return manager_.openMic("mic-1"); }, [&] { return manager_.closeMic(); }, "mic"},
        {2, [&] { return manager_.openSpeaker("spk-1"); }, [&] { return manager_.closeSpeaker(); }, "speaker"},
        {4, [&] { return manager_.openCamera("cam-1"); }, [&] { return manager_.closeCamera(); }, "camera"},
        {8, [&] { return manager_.openScreen("0", 1, 2, 3, 4); }, [&] { return manager_.closeScreen(); }, "screen"},
        {16, [&] { return manager_.openWindow(77, 15, 2); }, [&] { return manager_.closeWindow(); }, "windows"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.open(), 0) << c.name;
        auto first = manager_.findDevice(c.kind);
        ASSERT_NE(first, nullptr) << c.name;
        // A second open answers 0 as well but must keep the existing record; the pointer
        // comparison below would expose a replacement.
        EXPECT_EQ(c.open(), 0) << c.name;
        EXPECT_EQ(manager_.findDevice(c.kind), first) << c.name;
        EXPECT_TRUE(log.Contains(std::string("already open device - ") + c.name + " !!!")) << c.name;
        EXPECT_NE(handles_->getHandle(c.kind), nullptr) << c.name;

        EXPECT_EQ(c.close(), 0) << c.name;
        EXPECT_TRUE(log.Contains(std::string("close device - ") + c.name + " success")) << c.name;
        EXPECT_EQ(manager_.findDevice(c.kind), nullptr) << c.name;
        EXPECT_EQ(handles_->getHandle(c.kind), nullptr) << c.name;
        // With the device gone, a second close answers -1 and logs a failure instead of repeating
        // the success.
        EXPECT_EQ(c.close(), -1) << c.name;
        EXPECT_TRUE(log.Contains(std::string("close device - ") + c.name + " fail!!!")) << c.name;
        // A push holding the record keeps it readable past the close.
        EXPECT_EQ(first->kind, c.kind);
    }
    // Five records for ten open calls: the repeated opens never reached the factory. Likewise the
    // repeated closes add nothing to destroyed.
    EXPECT_EQ(devices_->created, 5);
    EXPECT_EQ(devices_->destroyed, (std::vector<int>{1, 2, 4, 8, 16}));
}

TEST_F(AVManagerTest, RequestsCarryTheirValuesAndTheKindsProfile) {
    ASSERT_EQ(manager_.openScreen("scr", 10, 20, 30, 40), 0);
    ASSERT_EQ(manager_.openWindow(1234, 12, 3), 0);
    ASSERT_EQ(manager_.openCamera("cam"), 0);
    ASSERT_EQ(manager_.openMic("mic"), 0);
    auto screen = manager_.findDevice(8);
    EXPECT_EQ(screen->identifier, "scr");
    EXPECT_EQ((std::vector<int>(screen->screen, screen->screen + 4)), (std::vector<int>{10, 20, 30, 40}));
    auto window = manager_.findDevice(16);
    // A window is addressed by its number, not by a text id, so the identifier stays empty. This
    // is why callback routing treats windows separately.
    EXPECT_EQ(window->identifier, "");
    EXPECT_EQ(window->window, 1234);
    EXPECT_EQ(window->windowValues[0], 12);
    EXPECT_EQ(window->windowValues[1], 3);
    // Microphone and camera share the camera profile; screen and window have their own.
    EXPECT_EQ(manager_.findDevice(1)->profile, manager_.findDevice(4)->profile);
    EXPECT_NE(screen->profile, manager_.findDevice(4)->profile);
    EXPECT_NE(window->profile, screen->profile);
}

TEST_F(AVManagerTest, FailedOpensLeaveNoDevice) {
    // First failure point: the factory gives no record, so there is nothing to destroy.
    devices_->failing[4] = true;
    {
        LogCapture log;
        EXPECT_EQ(manager_.openCamera("cam"), -1);
        EXPECT_TRUE(log.Contains("open device - camera fail!!!"));
    }
    EXPECT_EQ(manager_.findDevice(4), nullptr);

    // Second failure point: the record exists but its handle does not initialise, so the manager
    // has to destroy the record again.
    calls_.initSucceeds = false;
    LogCapture log;
    EXPECT_EQ(manager_.openScreen("scr", 0, 0, 0, 0), -1);
    EXPECT_TRUE(log.Contains("open device - screen fail!!!"));
    EXPECT_EQ(manager_.findDevice(8), nullptr);
    // Just the screen is listed; the refused camera never had a record to give back.
    EXPECT_EQ(devices_->destroyed, std::vector<int>{8});
}

TEST_F(AVManagerTest, VideoCallbacksGoToTheDeviceWithThatIdOrTheWindow) {
    EXPECT_EQ(manager_.setVideoCallback("nobody", FrameFunction, nullptr), -1);
    ASSERT_EQ(manager_.openCamera("cam"), 0);
    ASSERT_EQ(manager_.openMic("mic"), 0);
    EXPECT_EQ(manager_.setVideoCallback("cam", FrameFunction, nullptr), 0);
    // The double records the callback type passed to the handle: 2 for a camera's video callback
    // here, 3 for pretreatment further down.
    EXPECT_EQ(calls_.videoCallbacks, std::vector<int>{2});
    // The microphone's record carries callback type 0, which its audio handle stores like any other.
    EXPECT_EQ(manager_.setVideoCallback("mic", FrameFunction, nullptr), 0);
    EXPECT_EQ(calls_.audioCallbacks, std::vector<int>{0});
    EXPECT_EQ(manager_.setVideoCallback("nobody", FrameFunction, nullptr), -1);
    ASSERT_EQ(manager_.openWindow(5, 10, 0), 0);
    // The id still matches nothing, but with a window open the callback goes to the window, so the
    // same call that failed above now succeeds.
    EXPECT_EQ(manager_.setVideoCallback("nobody", FrameFunction, nullptr), 0);
    EXPECT_EQ(calls_.videoCallbacks, (std::vector<int>{2, 2}));

    EXPECT_EQ(manager_.setVideoPretreatmentCallback("cam", FrameFunction, nullptr), 0);
    EXPECT_EQ(calls_.pretreatmentCallbacks, std::vector<int>{3});
    // Finding the device is not enough for pretreatment: the microphone is open under this id and
    // is still refused.
    EXPECT_EQ(manager_.setVideoPretreatmentCallback("mic", FrameFunction, nullptr), -1);
    // The window is still open here, so this also shows that pretreatment has no fallback to it.
    EXPECT_EQ(manager_.setVideoPretreatmentCallback("nobody", FrameFunction, nullptr), -1);
}

TEST_F(AVManagerTest, AudioAndPlayStatusCallbacks) {
    EXPECT_EQ(manager_.setAudioCallback("mic", FrameFunction, nullptr), -1);
    ASSERT_EQ(manager_.openMic("mic"), 0);
    EXPECT_EQ(manager_.setAudioCallback("mic", FrameFunction, nullptr), 0);
    // Registered through setAudioCallback the type is 1, whereas the same microphone reached
    // through setVideoCallback got 0.
    EXPECT_EQ(calls_.audioCallbacks, std::vector<int>{1});
    // No media file open: refused; the media handle refuses play-status registrations as well.
    EXPECT_EQ(manager_.setPlayStatusCallback("x", FrameFunction, nullptr), -1);
}

TEST_F(AVManagerTest, MicrophoneControlsWithoutAMicrophoneWarnAndAnswerNothing) {
    LogCapture log;
    EXPECT_FALSE(manager_.setMicVolume(50));
    // A volume of 0 is also the answer without a microphone, so the warning in the log is what
    // tells the two apart.
    EXPECT_EQ(manager_.getMicVolume(), 0);
    EXPECT_FALSE(manager_.muteMic(true));
    EXPECT_FALSE(manager_.loopbackMic(true));
    for (const char* line : {"set mic vol fail, mic did not open!", "get mic vol fail, mic did not open!",
                             "mute mic fail, mic did not open!", "loop back mic fail, mic did not open!"})
        EXPECT_TRUE(log.Contains(line)) << line;
}

TEST_F(AVManagerTest, MediaControlsWithoutAMediaFileAnswerNothing) {
    EXPECT_FALSE(manager_.seekMediaFile(3));
    EXPECT_FALSE(manager_.pauseMediaFile());
    EXPECT_FALSE(manager_.resumeMediaFile());
    EXPECT_FALSE(manager_.setMediaFileVolume(0.5f));
    EXPECT_EQ(manager_.getMediaFileVolume(), 0.0f);
    EXPECT_EQ(manager_.getMediaFileDuration(), 0);
    EXPECT_EQ(manager_.getMediaFilePosition(), 0);
    EXPECT_EQ(manager_.getMediaFileBitrate(), 0);
    // Closing a media file that is not open counts as success, unlike the closes of the other
    // kinds, which answer -1.
    EXPECT_EQ(manager_.closeMediaFile(), 0);
}

TEST_F(AVManagerTest, AMediaFileTheHandleCannotPlayIsClosedAgain) {
    // The media handle double is no player: opening the device works, playing the file does not.
    EXPECT_EQ(manager_.openMediaFile("/no/such/file.mp4", false, nullptr, nullptr), -1);
    EXPECT_EQ(manager_.findDevice(32), nullptr);
    // The record was created before playing failed, so it has to be destroyed again, or kind 32
    // would stay open with nothing playing.
    EXPECT_EQ(devices_->destroyed, std::vector<int>{32});
}

TEST_F(AVManagerTest, UnInitClosesEveryDeviceInOrderAndStopsTheWatcher) {
    ASSERT_EQ(manager_.openScreen("scr", 0, 0, 0, 0), 0);
    ASSERT_EQ(manager_.openCamera("cam"), 0);
    ASSERT_EQ(manager_.openMic("mic"), 0);
    ASSERT_EQ(manager_.openWindow(9, 10, 0), 0);
    // The token's address serves as a recognisable user-data pointer; its value is never used.
    int token = 0;
    manager_.setDeviceChangeCallback([](const char*, int, int, void*) {}, &token);
    EXPECT_EQ(devices_->watchUserData, &token);
    LogCapture log;
    manager_.UnInit();
    // The closing order is fixed and does not follow the opening order: the test opens 8, 4, 1, 16
    // and expects 1, 4, 16, 8.
    EXPECT_EQ(devices_->destroyed, (std::vector<int>{1, 4, 16, 8}));
    EXPECT_EQ(devices_->uninit, 1);
    EXPECT_TRUE(log.Contains("AVManager::UnInit() over"));
    for (int kind : {1, 4, 8, 16}) EXPECT_EQ(manager_.findDevice(kind), nullptr) << kind;
}

TEST_F(AVManagerTest, RemoteAudioHasARenderOnlyWhileNoMicrophoneIsOpen) {
    // The frame below points into this vector without owning it, so the vector has to outlive the
    // renderAudio calls.
    std::vector<int16_t> samples(480, 0);
    NS_VelkanliveSdk::AudioFrame frame;
    frame.sampleRate = 48000;
    frame.channels = 1;
    frame.frames = 480;
    frame.format = 2;
    // 480 frames of one channel at two bytes per sample make 960 bytes, which is 10 ms of sound at
    // 48000 Hz.
    frame.size = 960;
    frame.data = reinterpret_cast<uint8_t*>(samples.data());
    // The render is created by the first frame, not by the manager's construction, and later
    // frames reuse it.
    EXPECT_EQ(manager_.getAudioRender(), nullptr);
    manager_.renderAudio(frame);
    auto render = manager_.getAudioRender();
    ASSERT_NE(render, nullptr);
    manager_.renderAudio(frame);
    EXPECT_EQ(manager_.getAudioRender(), render);

    ASSERT_EQ(manager_.openMic("mic"), 0);
    // Opening the microphone drops the existing render, and the frame sent next must not bring it
    // back.
    EXPECT_EQ(manager_.getAudioRender(), nullptr);
    manager_.renderAudio(frame);
    EXPECT_EQ(manager_.getAudioRender(), nullptr);

    ASSERT_EQ(manager_.closeMic(), 0);
    // Closing the microphone does not restore the render by itself in this test's terms; the check
    // follows a new frame, which is what may create one.
    manager_.renderAudio(frame);
    ASSERT_NE(manager_.getAudioRender(), nullptr);
    LogCapture log;
    manager_.resetAudioRender();
    EXPECT_TRUE(log.Contains("AVManager::resetAudioRender"));
    EXPECT_EQ(manager_.getAudioRender(), nullptr);
}

TEST_F(AVManagerTest, ConfigInitLogsTheThreeFrameRates) {
    NS_VelkanliveSdk::AV_PARMS params;
    // The rates are strings and differ from one another, so swapped values would show in the log
    // line.
    params.camera.fps = "30";
    params.screen.fps = "15";
    params.window.fps = "10";
    LogCapture log;
    EXPECT_TRUE(manager_.initConfig(params));
    EXPECT_TRUE(log.Contains("config init. fps camera:'30' screen:'15' window:'10'"));
    EXPECT_EQ(manager_.setConfigValue(4), 0);
}

}  // namespace
