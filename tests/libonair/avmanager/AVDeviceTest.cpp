// Capture devices in private core contexts, the device lists and the device-change watcher (synthetic kinds).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "avmanager/AVDevice.h"
#include "common/ModuleTable.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "win/Clock.h"

using avmanager::AVDevice;
using avmanager::AVDeviceEntry;
using NS_VelkanliveSdk::DeviceInfo;
using obs_func::SyntheticDeviceKind;
using obs_func::SyntheticDevices;
using onair_test::LogCapture;
using onair_test::ScratchProfile;

namespace {

// Runs AVDevice against synthetic devices in three areas: creating and destroying capture devices
// with their core contexts, listing and finding devices by kind, and reporting changes from a
// watcher thread. Kinds are numbers: 1 microphone, 2 speaker, 4 camera, 8 screen, 16 window.
// createDevice hands the record to the caller and enters it in a table that openDevice reads;
// destroyDevice releases what the record uses, and the caller then drops the record itself. The
// watcher tests move a manual clock and wait for a sentinel device's notice to know that a pass is
// over.
AVDeviceEntry Params(int kind, const std::string& identifier = "") {
    AVDeviceEntry params;
    params.kind = kind;
    params.identifier = identifier;
    return params;
}

// Members are destroyed in reverse order, so devices_ goes first, while the profile, the synthetic
// kinds and the config home it was used with still exist. Keep it last.
class AVDeviceTest : public ::testing::Test {
protected:
    onair_test::ScopedConfigHome configHome_;
    onair_test::SyntheticKinds kinds_;
    ScratchProfile profile_;
    AVDevice devices_;
};

TEST_F(AVDeviceTest, SpeakerSharesTheMicrophonesContextWhichTheLastToCloseFrees) {
    auto mic = devices_.createDevice(Params(1, "mic-1"), profile_);
    ASSERT_NE(mic, nullptr);
    auto speaker = devices_.createDevice(Params(2, "speaker-1"), profile_);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(speaker->context, mic->context);
    EXPECT_EQ(speaker->core, mic->core);
    EXPECT_EQ(mic->core->owner, mic->context.get());
    // A weak pointer observes the shared context without prolonging its life; a shared one would
    // make the expiry check at the end fail.
    std::weak_ptr<obs_func::CoreContext> context = mic->context;

    // destroyDevice takes the microphone out of the table and lets go of its context; the
    // speaker's record still holds a reference, so the context survives.
    devices_.destroyDevice(mic.get());
    mic.reset();
    ASSERT_FALSE(context.expired());
    EXPECT_NE(context.lock()->core(), nullptr) << "the speaker keeps the context running";
    EXPECT_EQ(devices_.openDevice(1), nullptr);

    devices_.destroyDevice(speaker.get());
    speaker.reset();
    EXPECT_TRUE(context.expired());
    EXPECT_EQ(devices_.openDevice(2), nullptr);
}

TEST_F(AVDeviceTest, KindsOutsideTheRangeAnswerNullSilentlyAndNonKindsFail) {
    struct Case {
        int kind;
        bool logged;
    };
    // 0 and 64 are turned down without a log line. 3 is 1 + 2 and 12 is 4 + 8: they lie between
    // the real kinds but match none of them, so the attempt is logged as a failure.
    for (const Case c : {Case{0, false}, Case{64, false}, Case{3, true}, Case{12, true}}) {
        LogCapture log;
        EXPECT_EQ(devices_.createDevice(Params(c.kind), profile_), nullptr) << c.kind;
        const std::string fail = "create device fail - id:" + std::to_string(c.kind);
        EXPECT_EQ(log.Contains(fail), c.logged) << c.kind;
        // Comparing against an empty log also catches unexpected lines other than the failure
        // text.
        EXPECT_EQ(log.Lines().empty(), !c.logged) << c.kind;
    }
}

TEST_F(AVDeviceTest, OpenDevicesLogTheirNamesAndCloseAgain) {
    const std::pair<int, const char*> kinds[] = {{4, "camera"}, {8, "screen"}, {16, "windows"}};
    for (const auto& [kind, name] : kinds) {
        LogCapture log;
        auto device = devices_.createDevice(Params(kind, "dev"), profile_);
        ASSERT_NE(device, nullptr) << name;
        EXPECT_TRUE(log.Contains("create device - id:" + std::to_string(kind)));
        EXPECT_TRUE(log.Contains(std::string("create device - ") + name + " success"));
        EXPECT_EQ(devices_.openDevice(kind), device.get());
        ASSERT_NE(device->source, nullptr);
        // The source must live in the core of the device's own context, not in some other running
        // core.
        EXPECT_EQ(device->source->obsSource()->core, device->core);
        devices_.destroyDevice(device.get());
        EXPECT_TRUE(log.Contains("destroy device success - id:" + std::to_string(kind)));
        // The caller still owns the record after destroyDevice, so its cleared pointers can be
        // inspected here.
        EXPECT_EQ(device->source, nullptr);
        EXPECT_EQ(device->context, nullptr);
        EXPECT_EQ(devices_.openDevice(kind), nullptr);
    }
}

TEST_F(AVDeviceTest, ScreenSetsOutputAndScaleDefaultsFromItsSourcesSize) {
    // The pattern source's size of 800 by 600 is what has to turn up in all four defaults below.
    obs_func::TestPatternSource::SetFormat({800, 600, 30, 9});
    auto screen = devices_.createDevice(Params(8), profile_);
    ASSERT_NE(screen, nullptr);
    // These reads ask for the default layer of the profile, so a value stored as a user setting
    // would not satisfy them.
    EXPECT_EQ(config_get_default_uint(profile_, "Video", "OutputCX"), 800u);
    EXPECT_EQ(config_get_default_uint(profile_, "Video", "OutputCY"), 600u);
    EXPECT_EQ(config_get_default_uint(profile_, "Video", "ScaleCX"), 800u);
    EXPECT_EQ(config_get_default_uint(profile_, "Video", "ScaleCY"), 600u);
    devices_.destroyDevice(screen.get());
}

TEST_F(AVDeviceTest, CameraMakesItsDefaultScaleTheOutputDefault) {
    // The scale is stored as a user value, while the checks below read the output size as a
    // default: 960 by 544 has to move from one layer to the other.
    config_set_uint(profile_, "Video", "DefaultScaleCX", 960);
    config_set_uint(profile_, "Video", "DefaultScaleCY", 544);
    auto camera = devices_.createDevice(Params(4, "cam"), profile_);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(config_get_default_uint(profile_, "Video", "OutputCX"), 960u);
    EXPECT_EQ(config_get_default_uint(profile_, "Video", "OutputCY"), 544u);
    devices_.destroyDevice(camera.get());
}

// Makes context startup fail after it has really run. The base class then sees a null core while
// the context already holds data, which is the case where cleanup has something to free.
class FailingStartup : public AVDevice {
protected:
    obs_func::CoreData* startContext(obs_func::CoreContext* context, const char* path) override {
        context->startup("zh-CN", path);  // the partial data stays for the failure path
        return nullptr;
    }
};

TEST_F(AVDeviceTest, FailingStartupTakesTheFailurePath) {
    FailingStartup devices;
    LogCapture log;
    EXPECT_EQ(devices.createDevice(Params(4, "cam"), profile_), nullptr);
    EXPECT_EQ(log.Count("[ERROR] init obs fail!"), 1u);
    EXPECT_EQ(log.Count("create device fail - id:4"), 1u);
    // This line shows that the half-started context was torn down; the null result alone would not
    // tell.
    EXPECT_TRUE(log.Contains("Freeing vk context data"));
    EXPECT_EQ(devices.openDevice(4), nullptr);
}

TEST_F(AVDeviceTest, DestroyingARecordOutsideTheTableLeavesTheTableAndAPartnersContext) {
    auto mic = devices_.createDevice(Params(1, "mic"), profile_);
    auto speaker = devices_.createDevice(Params(2, "speaker"), profile_);
    auto stray = devices_.createDevice(Params(2, "speaker"), profile_);  // takes the speaker's place in the table
    ASSERT_TRUE(mic && speaker && stray);
    EXPECT_EQ(devices_.openDevice(2), stray.get());

    // The table's entry for kind 2 is now the stray, so removal has to compare records, not just
    // kinds. Clearing by kind would lose the stray, and freeing the context would stop the
    // microphone.
    devices_.destroyDevice(speaker.get());
    EXPECT_EQ(devices_.openDevice(2), stray.get());
    EXPECT_NE(mic->context->core(), nullptr) << "the shared context stays running";

    // The same situation without a partner: the second camera replaces the first in the table, and
    // as cameras share no context, destroying the first must free its context at once.
    auto strayCamera = devices_.createDevice(Params(4, "a"), profile_);
    auto camera = devices_.createDevice(Params(4, "b"), profile_);
    std::weak_ptr<obs_func::CoreContext> strayContext = strayCamera->context;
    devices_.destroyDevice(strayCamera.get());
    strayCamera.reset();
    EXPECT_TRUE(strayContext.expired()) << "its own context is freed";
    EXPECT_EQ(devices_.openDevice(4), camera.get());
    EXPECT_NE(camera->context->core(), nullptr);

    for (auto* device : {stray.get(), mic.get(), camera.get()}) devices_.destroyDevice(device);
}

// ---- lists ----

TEST_F(AVDeviceTest, ListsAnswerPerKind) {
    const std::string camera = SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
    SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "Mic", "{mic-endpoint}");
    SyntheticDevices::PlugWindow("Editor", 0x5a01);
    // The monitor is prepared here but installed after the loop, so the loop's case for kind 8
    // sees a successful, empty list.
    win::MonitorInfo monitor;
    monitor.handle = 0x10001;
    monitor.deviceName = "\\\\.\\DISPLAY1";
    const struct {
        int kind;
        int result;
        std::vector<std::tuple<std::string, std::string, int, intptr_t>> entries;
    } cases[] = {
        {4, 0, {{camera, "Cam One", 0, 0}}},
        {1, 0, {{"{mic-endpoint}", "Mic", 0, 0}}},
        {2, -1, {}},
        {16, 0, {{std::to_string(0x5a01), "Editor", 0, 0x5a01}}},
        {8, 0, {}},
        {32, -1, {}},
        {64, -1, {}},
    };
    for (const auto& c : cases) {
        // The list starts with three stale entries, so the size check also proves that kinds
        // answering -1 empty it.
        std::vector<DeviceInfo> list(3);
        EXPECT_EQ(devices_.enumDevices(c.kind, &list), c.result) << c.kind;
        ASSERT_EQ(list.size(), c.entries.size()) << c.kind;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].id, std::get<0>(c.entries[i]));
            EXPECT_EQ(list[i].name, std::get<1>(c.entries[i]));
            EXPECT_EQ(list[i].type, std::get<2>(c.entries[i]));
            EXPECT_EQ(list[i].numId, std::get<3>(c.entries[i]));
        }
    }
    win::test::SetMonitors({monitor});
    std::vector<DeviceInfo> screens;
    EXPECT_EQ(devices_.enumDevices(8, &screens), 0);
    ASSERT_EQ(screens.size(), 1u);
    // Window and monitor ids are the handle in decimal: 0x10001 gives "65537", and the window's
    // 0x5a01 gives "23041". numId carries the same number unconverted.
    EXPECT_EQ(screens[0].id, std::to_string(0x10001));
    EXPECT_STREQ(screens[0].name, "\\\\.\\DISPLAY1");
    // A screen entry carries its kind in type, unlike the camera, microphone and window entries
    // above, whose type is 0.
    EXPECT_EQ(screens[0].type, 8);
    EXPECT_EQ(screens[0].numId, 0x10001);
}

TEST_F(AVDeviceTest, FindDeviceNeedsAnEarlierListingAndAnswersTheRecordedKind) {
    const std::string camera = SyntheticDevices::PlugCamera("Cam", "/dev/video1");
    DeviceInfo info;
    EXPECT_EQ(devices_.findDevice(camera, &info), -1) << "no enumeration has listed it yet";
    std::vector<DeviceInfo> list;
    ASSERT_EQ(devices_.enumDevices(4, &list), 0);
    EXPECT_EQ(list[0].type, 0);
    EXPECT_EQ(devices_.findDevice(camera, &info), 0);
    EXPECT_STREQ(info.id, camera.c_str());
    EXPECT_STREQ(info.name, "Cam");
    // The listing left type at 0; findDevice fills in the kind under which the enumeration
    // recorded the id.
    EXPECT_EQ(info.type, 4);
    EXPECT_EQ(devices_.findDevice(camera.substr(0, 3), &info), -1) << "identifiers match over their full length";
    // Having been listed once is not enough: the device must also still be present when it is
    // looked up.
    SyntheticDevices::Unplug(camera);
    EXPECT_EQ(devices_.findDevice(camera, &info), -1) << "a listed device that went is not found";
}

// Stands in for the camera's property function and offers two entries with the same id under an
// upper-case list name, the two oddities the next test needs.
obs_properties_t* TwinCameras(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, "VIDEO_DEVICE_ID", "Device", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(list, "First", "twin");
    obs_property_list_add_string(list, "Second", "twin");
    return props;
}

TEST_F(AVDeviceTest, TheLastMatchWinsAndListNamesMatchInAnyCase) {
    obs_func::obs_source_info row{};
    // The row is copied out, changed and written back, so the source's other functions stay as
    // they were.
    ASSERT_TRUE(obs_func::ModuleTable::Source("dshow_input", &row));
    row.get_properties = TwinCameras;
    obs_func::ModuleTable::SetSource("dshow_input", row);
    std::vector<DeviceInfo> list;
    ASSERT_EQ(devices_.enumDevices(4, &list), 0);
    // Duplicate ids are not merged in the listing; the choice between them is made in findDevice.
    ASSERT_EQ(list.size(), 2u);
    DeviceInfo info;
    ASSERT_EQ(devices_.findDevice("twin", &info), 0);
    EXPECT_STREQ(info.name, "Second");
}

// ---- watcher ----

class Notices {
public:
    // Runs on the watcher's thread with the Notices object passed as user data, hence the lock.
    // The id is copied into a string, so the caller's pointer need not outlive the call.
    static void Record(const char* id, int kind, int inserted, void* self) {
        auto* notices = static_cast<Notices*>(self);
        std::lock_guard<std::mutex> lock(notices->mutex_);
        notices->seen_.emplace_back(id, kind, inserted);
        notices->changed_.notify_all();
    }
    // Waits (real time) until `id` was reported; the notices so far.
    std::vector<std::tuple<std::string, int, int>> Until(const std::string& id) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The ten seconds keep a silent watcher from hanging the test; on timeout the notices so
        // far are returned and the caller's comparison fails.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& n : seen_)
                if (std::get<0>(n) == id) return true;
            return false;
        });
        return seen_;
    }
    std::vector<std::tuple<std::string, int, int>> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::tuple<std::string, int, int>> seen_;
};

// A microphone plugged in as the last change of a pass: its notice comes last, so once it arrived the pass is done.
constexpr char kSentinel[] = "~sentinel";

// The microphone list with every synthetic camera listed as a microphone as well.
obs_properties_t* CamerasAlsoAsMicrophones(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, "device_id", "Device", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    // Microphones must stay in this list, or the sentinel would not be found and NextPass would
    // run into its timeout. Cameras come second, giving their ids a second listing.
    for (SyntheticDeviceKind kind : {SyntheticDeviceKind::Microphone, SyntheticDeviceKind::Camera})
        for (const obs_func::SyntheticDevice& device : SyntheticDevices::List(kind))
            obs_property_list_add_string(list, device.name.c_str(), device.id.c_str());
    return props;
}

class WatcherTest : public AVDeviceTest {
protected:
    // Runs the watcher's next pass (3000 ms on) and answers its notices. The watcher is the only thread waiting on the
    // clock, and it waits again only after its notices went out.
    std::vector<std::tuple<std::string, int, int>> NextPass() {
        // Being static, the counter runs on across tests, so a sentinel name is never reused and
        // is always a new device to the watcher.
        static int n = 0;
        const std::string sentinel = kSentinel + std::to_string(++n);
        // The wait must come before plugging and advancing: it ensures that the previous pass has
        // ended and that the watcher is there to be woken by the clock.
        EXPECT_TRUE(clock_->WaitForBlocked(1)) << "the watcher waits for its next pass";
        SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "sentinel", sentinel);
        clock_->Advance(3000);
        auto seen = notices_.Until(sentinel);
        // Nothing of this pass can arrive after the sentinel's notice, so clearing now loses no
        // change and the next pass starts empty.
        notices_.Clear();
        std::vector<std::tuple<std::string, int, int>> changes;
        // rfind with position 0 is a prefix test: it drops the sentinels, whatever their number,
        // and keeps the real changes.
        for (const auto& notice : seen)
            if (std::get<0>(notice).rfind(kSentinel, 0) != 0) changes.push_back(notice);
        return changes;
    }

    // The watcher thread has to end here. notices_ and clock_ belong to this class and are
    // destroyed before the base's devices_, so a running watcher would use them after they are
    // gone.
    void TearDown() override { devices_.UnInit(); }

    win::ScopedManualClock clock_;
    Notices notices_;
};

TEST_F(WatcherTest, ReportsCamerasAndMicrophonesChangedSinceTheLastPass) {
    const std::string present = SyntheticDevices::PlugCamera("Present", "/dev/video0");
    devices_.watchDeviceChange(&Notices::Record, &notices_);
    EXPECT_TRUE(NextPass().empty()) << "devices present at start are never reported";

    SyntheticDevices::Unplug(present);
    SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "Mic", "mic-new");
    // The speaker and the window are plugged in as counter-examples: neither may show up in the
    // notices below.
    SyntheticDevices::PlugAudio(SyntheticDeviceKind::Speaker, "Speaker", "speaker-new");
    SyntheticDevices::PlugWindow("Window", 77);
    using Notice = std::tuple<std::string, int, int>;
    // A notice reads id, kind, inserted. The unplugged camera gives 4 and 0, the new microphone 1
    // and 1, with the camera first.
    EXPECT_EQ(NextPass(), (std::vector<Notice>{{present, 4, 0}, {"mic-new", 1, 1}}));
    EXPECT_TRUE(NextPass().empty()) << "each change is reported once";

    obs_func::obs_source_info row{};
    ASSERT_TRUE(obs_func::ModuleTable::Source("wasapi_input_capture", &row));
    row.get_properties = CamerasAlsoAsMicrophones;
    obs_func::ModuleTable::SetSource("wasapi_input_capture", row);
    const std::string dual = SyntheticDevices::PlugCamera("Dual", "/dev/video9");
    // The camera now appears in both lists, yet a single notice with kind 4 is expected, not a
    // second one with kind 1.
    EXPECT_EQ(NextPass(), (std::vector<Notice>{{dual, 4, 1}})) << "an id listed as camera and microphone is a camera";
}

TEST_F(WatcherTest, UnInitEndsTheWatcherAtOnceAndALaterWatchReportsNothing) {
    devices_.watchDeviceChange(&Notices::Record, &notices_);
    ASSERT_TRUE(NextPass().empty());
    LogCapture log;
    devices_.UnInit();  // the watcher waits for 3000 ms of a clock that does not move
    EXPECT_EQ(log.Count("AVDevice thread exit"), 1u);
    EXPECT_EQ(log.Count("~AVDevice::UnInit() over"), 1u);

    devices_.watchDeviceChange(&Notices::Record, &notices_);
    SyntheticDevices::PlugCamera("Late", "/dev/video3");
    // There is no wait for a blocked thread here, because after UnInit the new watcher is expected
    // to leave without waiting for the clock.
    clock_->Advance(3000);
    devices_.UnInit();
    EXPECT_TRUE(notices_.Seen().empty());
    // The second exit line shows that the later watch did start a thread, which ended without
    // reporting anything.
    EXPECT_EQ(log.Count("AVDevice thread exit"), 2u);
}

TEST_F(AVDeviceTest, UnInitWithoutAWatcherOnlyLogsItsTwoLines) {
    LogCapture log;
    devices_.UnInit();
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Contains("~AVDevice::UnInit()"));
    EXPECT_TRUE(log.Contains("~AVDevice::UnInit() over"));
}

}  // namespace
