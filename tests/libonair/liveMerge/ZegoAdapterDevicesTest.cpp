// The Zego adapter's devices against the Zego cloud's devices and screen-capture library: lists of every kind, open
// and close rules, device removal, volumes and mutes, the system-playout mix, screen regions, window capture methods
// and where captured frames go (the X server's pictures: ZegoAdapterCaptureMediaTest.cpp).
#include <gtest/gtest.h>

#include "libonair/RecordingLiveControl.h"
#include "libonair/liveMerge/ZegoAdapterFixture.h"
#include "livecontrol/LiveControl.h"
#include "win/WindowClass.h"
#include "zego/LiveRoom.h"

namespace onair_test {
namespace {

using zego::DeviceKind;

// Adds to the base fixture a recording engine and a fixed set of devices: two cameras, two
// microphones and a speaker on the Zego client, two screens on the capture library, and one screen
// and two windows on the engine. The tests name devices by these ids, and their expected lists
// follow from this set.
class ZegoAdapterDevicesTest : public ZegoAdapterTest {
protected:
    void SetUp() override {
        // Comes first because it resets the hub that the devices below are listed on, and creates
        // the adapter.
        ZegoAdapterTest::SetUp();
        engine = std::make_shared<RecordingLiveControl>();
        NS_VelkanliveSdk::SetLiveControl(engine);
        auto& devices = Hub().Client().Devices();
        devices.List(DeviceKind::kCamera, "cam1", "Camera 1");
        devices.List(DeviceKind::kCamera, "cam2", "Camera 2");
        devices.List(DeviceKind::kMicrophone, "mic1", "Mic 1");
        devices.List(DeviceKind::kMicrophone, "mic2", "Mic 2");
        devices.List(DeviceKind::kSpeaker, "spk1", "Speaker 1");
        // The flag returns as screenValue in the kind 8 list: 1 for DISPLAY1, 0 for the projector.
        Hub().Screen().SetScreens({{"DISPLAY1", 1920, 1080, true}, {"Projector", 800, 600, false}});
        // The engine's entry is matched to the library's screen by the name DISPLAY1, and its
        // handle 0x1234 becomes the screen's device id in decimal, "4660". The projector has no
        // entry here, so its name serves as its id.
        engine->SetDevices(8, {Info("screen-a", "DISPLAY1", 0x1234)});
        engine->SetDevices(16, {Info("win-a", "Editor", 0x5001), Info("win-b", "Browser", 0x5002)});
    }

    // snprintf cuts a long id or name to the array's size and still ends it with a NUL.
    static NS_VelkanliveSdk::DeviceInfo Info(const std::string& id, const std::string& name, intptr_t handle) {
        NS_VelkanliveSdk::DeviceInfo info;
        std::snprintf(info.id, sizeof(info.id), "%s", id.c_str());
        std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
        info.numId = handle;
        return info;
    }

    // Lists every kind, so the book knows the devices.
    void ListAll() {
        // Kinds are single bits: 1 microphone, 2 speaker, 4 camera, 8 screen, 16 window. A test
        // that opens devices by id lists them first, since an id the book doesn't hold is refused
        // with -1.
        for (int kind : {1, 2, 4, 8, 16}) {
            std::vector<VKLiveMerge::MergeDeviceItem> list;
            adapter->getDeviceList(kind, &list);
        }
    }

    // Gives the events in the order raised, as "name id code", without their text. An empty id
    // leaves two spaces, as in "onOpenMic  -1".
    std::vector<std::string> Raised() const {
        std::vector<std::string> out;
        for (const auto& e : callback.Events()) {
            out.push_back(e.name + " " + e.id + " " + std::to_string(e.code));
        }
        return out;
    }

    // Also registered through SetLiveControl; the base TearDown ends that registration.
    std::shared_ptr<RecordingLiveControl> engine;
};

// One line per item: kind|deviceId|deviceName|extra|screenValue. A window carries its handle in
// extra, so 0x5001 shows as 20481; a screen shows 0 there and uses screenValue.
std::vector<std::string> Items(const std::vector<VKLiveMerge::MergeDeviceItem>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) {
        out.push_back(std::to_string(item.kind) + "|" + item.deviceId + "|" + item.deviceName + "|" +
                      std::to_string(item.extra) + "|" + std::to_string(item.screenValue));
    }
    return out;
}

// Runs without Start, so listing and counting must work before the adapter is initialised.
TEST_F(ZegoAdapterDevicesTest, ListsOfEveryKind) {
    struct Case {
        int kind;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {1, {"1|mic1|Mic 1|0|0", "1|mic2|Mic 2|0|0"}},
        {2, {"2|spk1|Speaker 1|0|0"}},
        {4, {"4|cam1|Camera 1|0|0", "4|cam2|Camera 2|0|0"}},
        // The engine lists DISPLAY1 with a handle; the projector goes by its name.
        {8, {"8|4660|DISPLAY1|0|1", "8|Projector|Projector|0|0"}},
        {16, {"16|win-a|Editor|20481|0", "16|win-b|Browser|20482|0"}},
        {32, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<VKLiveMerge::MergeDeviceItem> list;
        EXPECT_EQ(adapter->getDeviceList(c.kind, &list), static_cast<int>(c.items.size()));
        EXPECT_EQ(Items(list), c.items);
        // Starts at -1 so that a call which leaves the count untouched fails even for kind 32,
        // where 0 is expected.
        int count = -1;
        EXPECT_EQ(adapter->getDeviceCount(c.kind, &count), static_cast<int>(c.items.size()));
        EXPECT_EQ(count, static_cast<int>(c.items.size()));
        // Kind 32 has no devices, so there is no first entry to look up in the book.
        if (!c.items.empty()) {
            EXPECT_NE(peer->Book().FindDevice(c.kind, list[0].deviceId), nullptr);
        }
    }
    // An existing list keeps its entries and grows by the kind's devices.
    std::vector<VKLiveMerge::MergeDeviceItem> list(2);
    // The result is the size of the list after the call, not the number of devices added: the two
    // blank entries plus none for kind 32 give 2, and spk1 then makes it 3.
    EXPECT_EQ(adapter->getDeviceList(32, &list), 2);
    EXPECT_EQ(adapter->getDeviceList(2, &list), 3);
    // Without an engine there are no windows, and screens go by their names.
    NS_VelkanliveSdk::SetLiveControl(nullptr);
    std::vector<VKLiveMerge::MergeDeviceItem> screens;
    adapter->getDeviceList(8, &screens);
    EXPECT_EQ(screens[0].deviceId, "DISPLAY1");
    std::vector<VKLiveMerge::MergeDeviceItem> windows;
    EXPECT_EQ(adapter->getDeviceList(16, &windows), 0);
}

// One device of a kind can be open at a time. Opening a second one, or closing one that isn't
// open, raises the usual event with -1 and leaves the open device alone.
TEST_F(ZegoAdapterDevicesTest, CameraMicAndSpeakerOpenAndCloseRules) {
    adapter->openCamera("cam1", nullptr);
    // Before Start an open must not reach the client.
    EXPECT_EQ(CallCount("EnableCamera"), 0u);
    ASSERT_EQ(Start(), 0);
    ListAll();
    struct Step {
        std::function<void()> run;
        std::string raised;
    };
    auto* a = adapter.get();
    // The steps build on each other, so their order matters. cam9 is unlisted; cam2 is refused
    // while cam1 is open, and can't be closed as it never opened; the second close of cam1 finds
    // it closed already. cam1 is then opened again and stays open, while the microphone and the
    // speaker end up closed, which the checks after the loop rely on.
    const Step steps[] = {
        {[a] { a->openCamera("cam9", nullptr); }, "onOpenCamera cam9 -1"},
        {[a] { a->openCamera("cam1", nullptr); }, "onOpenCamera cam1 0"},
        {[a] { a->openCamera("cam2", nullptr); }, "onOpenCamera cam2 -1"},
        {[a] { a->closeCamera("cam2"); }, "onCloseCamera cam2 -1"},
        {[a] { a->closeCamera("cam1"); }, "onCloseCamera cam1 0"},
        {[a] { a->closeCamera("cam1"); }, "onCloseCamera cam1 -1"},
        {[a] { a->openCamera("cam1", nullptr); }, "onOpenCamera cam1 0"},
        {[a] { a->openMic("mic1"); }, "onOpenMic mic1 0"},
        {[a] { a->openMic("mic1"); }, "onOpenMic mic1 -1"},
        {[a] { a->closeMic("mic2"); }, "onCloseMic mic2 -1"},
        {[a] { a->openMic(""); }, "onOpenMic  -1"},
        {[a] { a->openSpeaker("spk1"); }, "onOpenSpeaker spk1 0"},
        {[a] { a->closeSpeaker("spk1"); }, "onCloseSpeaker spk1 0"},
        {[a] { a->closeMic("mic1"); }, "onCloseMic mic1 0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.raised);
        // With the earlier events gone, comparing against a one-element list also catches a step
        // that raises a second event.
        callback.Clear();
        step.run();
        EXPECT_EQ(Raised(), std::vector<std::string>{step.raised});
    }
    EXPECT_EQ(Hub().Client().Devices().Selected(DeviceKind::kCamera), "cam1");
    EXPECT_FALSE(Hub().Client().Devices().SpeakerEnabled());
    EXPECT_FALSE(Hub().Client().Devices().MicEnabled());
    EXPECT_TRUE(peer->Book().FindDevice(4, "cam1")->IsOpen());
    EXPECT_FALSE(peer->Book().FindDevice(1, "mic1")->IsOpen());
}

// When the preview can't start, the adapter takes back what it had set up: the preview view is
// cleared, the preview stopped, and the book keeps the camera closed.
TEST_F(ZegoAdapterDevicesTest, ARefusedCameraStartIsUndone) {
    ASSERT_EQ(Start(), 0);
    ListAll();
    // The scripted result serves one call, so the second open below succeeds without further
    // setup.
    Hub().ScriptReturn("StartPreview", 1);
    adapter->openCamera("cam1", nullptr);
    EXPECT_EQ(Raised(), std::vector<std::string>{"onOpenCamera cam1 -1"});
    EXPECT_EQ(Hub().CallsOf("SetPreviewView").back().args[0], "null");
    EXPECT_EQ(CallCount("StopPreview"), 1u);
    // If the book still had cam1 as open, the retry below would be refused as a second open.
    EXPECT_FALSE(peer->Book().FindDevice(4, "cam1")->IsOpen());
    callback.Clear();
    adapter->openCamera("cam1", nullptr);
    EXPECT_EQ(Raised(), std::vector<std::string>{"onOpenCamera cam1 0"});
}

TEST_F(ZegoAdapterDevicesTest, RemovingAnotherMicKeepsTheOpenOneAndAReturningOneReopens) {
    StartInRoom();
    ListAll();
    adapter->openMic("mic1");
    adapter->openCamera("cam1", nullptr);
    auto& devices = Hub().Client().Devices();
    devices.Unplug(DeviceKind::kMicrophone, "mic2");
    devices.Unplug(DeviceKind::kCamera, "cam2");
    // The notices come through the hub, so the events are read after it has drained.
    ASSERT_TRUE(Hub().Drain());
    // Each entry is the device id, the code and the kind as text. Code 1 stands for a removal and
    // 0 for an arrival, so "cam2 1 4" is camera cam2 removed.
    EXPECT_EQ(Events("onDeviceChange"), (std::vector<std::string>{"mic2 1 1", "cam2 1 4"}));
    callback.Clear();
    // A result of 0 shows that mic1 was still open after mic2 went.
    adapter->closeMic("mic1");
    EXPECT_EQ(Raised(), std::vector<std::string>{"onCloseMic mic1 0"});

    // Opened again so that both mic1 and cam1 are in use when they are unplugged.
    adapter->openMic("mic1");
    devices.Unplug(DeviceKind::kMicrophone, "mic1");
    devices.Unplug(DeviceKind::kCamera, "cam1");
    devices.Plug(DeviceKind::kMicrophone, "mic1", "Mic 1");
    devices.Plug(DeviceKind::kCamera, "cam1", "Camera 1");
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(Events("onDeviceChange"), (std::vector<std::string>{"mic1 1 1", "cam1 1 4", "mic1 0 1", "cam1 0 4"}));
    // Files the returned devices in the book again before they are opened by id.
    ListAll();
    callback.Clear();
    adapter->openMic("mic1");
    adapter->openCamera("cam1", nullptr);
    // Both opens give 0 although neither device was closed by a call, so the removal itself must
    // have ended their open state; otherwise they would be refused with -1.
    EXPECT_EQ(Raised(), (std::vector<std::string>{"onOpenMic mic1 0", "onOpenCamera cam1 0"}));
}

TEST_F(ZegoAdapterDevicesTest, VolumesAndMutes) {
    ASSERT_EQ(Start(), 0);
    auto& devices = Hub().Client().Devices();
    // The first two fields are the call made; the other three are the state expected after it, for
    // the microphone and the speaker alike, so that a change to the wrong one shows.
    struct Case {
        int kind;
        int volume;
        int micVolume;
        bool micMuted;
        int speakerVolume;
    };
    // State carries over from row to row. Volume 0 mutes the microphone and 40 unmutes it. Kinds
    // 2, 8, 16 and 32 set the speaker volume, and their values 30 to 33 differ so that a kind
    // without effect would show its predecessor's value. Kind 4 returns 0 but changes nothing, so
    // the speaker stays at 33.
    const Case cases[] = {
        {1, 0, 0, true, 100},    {1, 40, 40, false, 100}, {2, 30, 40, false, 30}, {8, 31, 40, false, 31},
        {16, 32, 40, false, 32}, {32, 33, 40, false, 33}, {4, 99, 40, false, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.volume));
        const std::string id = c.kind == 1 ? "mic1" : "spk1";
        EXPECT_EQ(adapter->setDeviceVolume(id.c_str(), c.kind, c.volume), 0);
        EXPECT_EQ(adapter->getDeviceVolume("mic1", 1), c.micVolume);
        EXPECT_EQ(devices.GetMicDeviceMute("mic1"), c.micMuted);
        EXPECT_EQ(adapter->getDeviceVolume("spk1", 2), c.speakerVolume);
    }
    EXPECT_EQ(adapter->getDeviceVolume("cam1", 4), 0);
    // muteMic acts on the client's microphone switch, seen in MicEnabled, whereas volume 0 above
    // sets the mute of a single device.
    EXPECT_TRUE(adapter->muteMic("mic1", true));
    EXPECT_FALSE(devices.MicEnabled());
    EXPECT_TRUE(adapter->muteMic("mic1", false));
    EXPECT_TRUE(devices.MicEnabled());
}

TEST_F(ZegoAdapterDevicesTest, SystemAccompanySwitchesOnceEachWay) {
    ASSERT_EQ(Start(), 0);
    EXPECT_FALSE(adapter->closeSystemAccompany());
    EXPECT_TRUE(adapter->openSystemAccompany(""));
    EXPECT_FALSE(adapter->openSystemAccompany(""));
    EXPECT_TRUE(Hub().Client().Devices().MixSystemPlayout());
    EXPECT_TRUE(adapter->closeSystemAccompany());
    EXPECT_FALSE(adapter->closeSystemAccompany());
    EXPECT_FALSE(Hub().Client().Devices().MixSystemPlayout());
    // Of the five calls, the two that changed the state reached the client; the three that
    // returned false did not.
    EXPECT_EQ(CallCount("EnableMixSystemPlayout"), 2u);
}

// Screens and windows share one channel. While screen 4660 holds it, opening win-a or the
// projector fails, and so does closing them; closing 4660 frees it for the next open.
TEST_F(ZegoAdapterDevicesTest, ScreenRegionsAndTheOneAuxiliaryChannel) {
    ASSERT_EQ(Start(), 0);
    ListAll();
    adapter->openScreen("4660", nullptr, nullptr);
    EXPECT_EQ(Hub().Screen().CurrentTarget().kind, zego::ScreenCapturer::Target::Kind::kScreen);
    // The id "4660" is turned back into the screen's name, which is what the capture library is
    // given.
    EXPECT_EQ(Hub().Screen().CurrentTarget().screen, "DISPLAY1");
    adapter->openWindow("win-a", nullptr, 0, nullptr);
    adapter->openScreen("Projector", nullptr, nullptr);
    adapter->closeScreen("Projector");
    adapter->closeWindow("win-a");
    adapter->closeScreen("4660");
    EXPECT_FALSE(Hub().Screen().Capturing());
    // The edges are left, top, right and bottom, while the target holds a position and a size: 110
    // - 10 gives width 100 and 220 - 20 gives height 200. A region also turns the target from a
    // screen into a rectangle.
    const win::RECT region{10, 20, 110, 220};
    adapter->openScreen("Projector", &region, nullptr);
    const auto target = Hub().Screen().CurrentTarget();
    EXPECT_EQ(target.kind, zego::ScreenCapturer::Target::Kind::kRect);
    EXPECT_EQ((std::vector<int>{target.x, target.y, target.width, target.height}),
              (std::vector<int>{10, 20, 100, 200}));
    adapter->closeScreen("Projector");
    // The channel is free here, so the -1 comes from the unknown id.
    adapter->openScreen("unlisted", nullptr, nullptr);
    EXPECT_EQ(Raised(), (std::vector<std::string>{
                            "onOpenScreen 4660 0", "onOpenWindow win-a -1", "onOpenScreen Projector -1",
                            "onCloseScreen Projector -1", "onCloseWindow win-a -1", "onCloseScreen 4660 0",
                            "onOpenScreen Projector 0", "onCloseScreen Projector 0", "onOpenScreen unlisted -1"}));
}

TEST_F(ZegoAdapterDevicesTest, WindowCaptureMethods) {
    ASSERT_EQ(Start(), 0);
    ListAll();
    // The class names decide the capture method when the caller asks for method 0.
    win::test::SetWindowClassName(0x5001, std::string("Chrome_WidgetWin_1"));
    win::test::SetWindowClassName(0x5002, std::string("Notepad"));
    struct Case {
        std::string id;
        int windowMethod;
        int method;
    };
    // With 0 the window's class decides: 3 for the Chrome class, 2 for Notepad. Otherwise the
    // request decides: 1 gives 1, 2 gives 3, and 5, which has no mapping of its own, gives 2 even
    // for the Chrome window.
    const Case cases[] = {{"win-a", 0, 3}, {"win-b", 0, 2}, {"win-a", 1, 1}, {"win-b", 2, 3}, {"win-a", 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + std::to_string(c.windowMethod));
        callback.Clear();
        adapter->openWindow(c.id.c_str(), nullptr, c.windowMethod, nullptr);
        EXPECT_EQ(Hub().Screen().WindowMethod(), c.method);
        // Frees the shared channel; without it the next round's open would be refused.
        adapter->closeWindow(c.id.c_str());
        EXPECT_EQ(Raised(), (std::vector<std::string>{"onOpenWindow " + c.id + " 0", "onCloseWindow " + c.id + " 0"}));
    }
    // A window the book never listed is filed under the handle given.
    adapter->openWindow("new", reinterpret_cast<win::HWND>(0x5001), 0, nullptr);
    // Method 3 shows that the class was looked up through the handle passed in, as the book has no
    // entry for "new".
    EXPECT_EQ(Hub().Screen().WindowMethod(), 3);
    EXPECT_EQ(Hub().Screen().CurrentTarget().window, reinterpret_cast<void*>(0x5001));
    adapter->closeWindow("new");
    // Takes the class names back here because the fixture's TearDown makes no call for them.
    win::test::SetWindowClassName(0x5001, std::nullopt);
    win::test::SetWindowClassName(0x5002, std::nullopt);
    EXPECT_EQ(VKLiveMergeInter::ZegoWindowCaptureMethod(0, 0), 2);
}

TEST_F(ZegoAdapterDevicesTest, ARefusedCaptureStartFreesTheChannel) {
    ASSERT_EQ(Start(), 0);
    ListAll();
    // A scripted result serves one call, so it is set again before the second refusal.
    Hub().ScriptReturn("zego_screencapture_start_capture", -1);
    adapter->openScreen("4660", nullptr, nullptr);
    Hub().ScriptReturn("zego_screencapture_start_capture", -1);
    adapter->openWindow("win-a", nullptr, 0, nullptr);
    // A channel left taken would make the unscripted open below fail as well.
    EXPECT_FALSE(peer->SubDeviceOpen());
    EXPECT_FALSE(peer->Book().FindDevice(8, "4660")->IsOpen());
    adapter->openWindow("win-a", nullptr, 0, nullptr);
    EXPECT_EQ(Raised(),
              (std::vector<std::string>{"onOpenScreen 4660 -1", "onOpenWindow win-a -1", "onOpenWindow win-a 0"}));
    adapter->closeWindow("win-a");
}

// A capture client as the vendor hands one to the auxiliary channel's device.
class CountingClient : public AVE::VideoCaptureDevice::Client {
public:
    void Destroy() override {}
    void OnIncomingCapturedData(const char*, int length, const AVE::VideoCaptureFormat& format,
                                unsigned long long referenceTime, unsigned int scale) override {
        // Written as "length widthxheight pixelFormat time/scale", for example "36 6x4 1 6/1000".
        frames.push_back(std::to_string(length) + " " + std::to_string(format.width) + "x" +
                         std::to_string(format.height) + " " + std::to_string(format.pixelFormat) + " " +
                         std::to_string(referenceTime) + "/" + std::to_string(scale));
    }
    void OnCaptureError(int) override {}
    void SetFrameMode(int) override {}

    std::vector<std::string> frames;
};

// The reference times 5 to 8 tell the frames apart: 5 comes before StartCapture, 6 during the
// capture, 7 while the local callback is set, and 8 after StopCapture. Frame 6 alone may reach the
// client.
TEST_F(ZegoAdapterDevicesTest, CapturedFramesReachTheCaptureClientOnlyWhileItCaptures) {
    CountingClient client;
    AVE::VideoCaptureDeviceBase* device = peer->Factory().Create("aux");
    device->AllocateAndStart(static_cast<AVE::VideoCaptureDeviceBase::Client*>(&client));
    // A 6 x 4 I420 picture: 24 luma bytes and two chroma planes of 6 bytes make 36.
    const std::vector<uint8_t> frame(6 * 4 * 3 / 2, 7);
    peer->CapturedFrame(frame, 6, 4, 5);
    device->StartCapture();
    peer->CapturedFrame(frame, 6, 4, 6);
    // With the local callback set and neither capture running, a frame is dropped entirely.
    FrameLog local;
    adapter->SetLocalVideoCallback(&FrameLog::Callback, &local);
    peer->CapturedFrame(frame, 6, 4, 7);
    // Removed before frame 8, so that frame is held back by StopCapture and not by the callback.
    adapter->SetLocalVideoCallback(nullptr, nullptr);
    device->StopCapture();
    peer->CapturedFrame(frame, 6, 4, 8);
    EXPECT_EQ(client.frames, std::vector<std::string>{"36 6x4 1 6/1000"});
    EXPECT_EQ(local.Count(), 0u);
    // The device lets go of the client, which lives on this stack, before it is handed back to the
    // factory that made it.
    device->StopAndDeAllocate();
    peer->Factory().Destroy(device);
}

}  // namespace
}  // namespace onair_test
