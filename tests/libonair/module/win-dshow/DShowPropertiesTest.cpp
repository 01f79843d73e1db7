// The camera source's property set over the DirectShow stand-in: the camera list the engine reads, buttons, audio
// choices, a missing selected camera, and the resolution and frame-rate lists with their snapping.
#include <gtest/gtest.h>
#include <obs.h>

#include <string>
#include <vector>

#include "dshow/TestDevices.h"
#include "libonair/module/win-dshow/dshow/DShowFixture.h"
#include "module/win-dshow/CaptureMatch.h"
#include "module/win-dshow/DShowProperties.h"

namespace {

using dshow::PixelFormat;
using dshow_test::Camera;
using dshow_test::VideoType;

// Drives the property set that GetDShowProperties builds, using synthetic cameras and microphones
// in place of hardware. A test registers its devices first, calls Build, writes the choices a user
// would have saved into settings_, and fires Modified so that the property's callback rewrites the
// lists in place. Items then copies a list into plain values that can be compared. The fixture
// owns both the settings and the property set, and the registered devices are global state, so
// they are reset around each test.
struct Item {
    std::string name;
    std::string text;
    long long number;
    bool disabled;
};

// Reads string or integer values according to the list's own format. The field that doesn't apply
// stays "" or 0, so a test must know which kind of list it is looking at.
std::vector<Item> Items(obs_properties_t* props, const char* key) {
    obs_property_t* list = obs_properties_get(props, key);
    std::vector<Item> items;
    const bool text = obs_property_list_format(list) == OBS_COMBO_FORMAT_STRING;
    for (size_t i = 0; i < obs_property_list_item_count(list); ++i) {
        // A null item string has to become "" before it reaches Item, because a std::string can't
        // be built from a null pointer.
        const char* value = text ? obs_property_list_item_string(list, i) : nullptr;
        items.push_back({obs_property_list_item_name(list, i), value != nullptr ? value : "",
                         text ? 0 : obs_property_list_item_int(list, i), obs_property_list_item_disabled(list, i)});
    }
    return items;
}

class DShowPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dshow::test::ResetAll();
        settings_ = obs_data_create();
    }
    void TearDown() override {
        obs_properties_destroy(props_);
        obs_data_release(settings_);
        dshow::test::ResetAll();
    }

    // Builds without a source. The old pointer in props_ is overwritten, not freed, so a test that
    // builds twice must destroy the first set itself.
    void Build() { props_ = win_dshow::GetDShowProperties(nullptr); }
    // Runs the property's modified callback with settings_, as the settings window does after a
    // change. Setting a value in settings_ alone leaves the lists as they were.
    void Modified(const char* key) { obs_property_modified(obs_properties_get(props_, key), settings_); }
    // A camera whose every type is one fixed size and interval; selected in custom mode.
    void SelectFixedCamera(std::vector<dshow::test::VideoTypeSpec> types, const char* resolution, long long interval) {
        dshow::test::AddCamera(Camera(L"Cam", L"cam", std::move(types)));
        Build();
        // The id must be encoded just as the camera list encodes it; an id that matches no listed
        // camera is treated as an unplugged device.
        obs_data_set_string(settings_, "video_device_id", win_dshow::EncodeDeviceId({L"Cam", L"cam"}).c_str());
        obs_data_set_int(settings_, "res_type", 1);
        obs_data_set_string(settings_, "resolution", resolution);
        obs_data_set_int(settings_, "frame_interval", interval);
    }

    obs_data_t* settings_ = nullptr;
    obs_properties_t* props_ = nullptr;
};

TEST_F(DShowPropertiesTest, WithoutASourceEveryCameraIsListedAndButtonsDoNothing) {
    // Both ':' and '#' matter to the id format, so this camera carries them in its name and has a
    // '#' in its path.
    dshow::test::AddCamera(Camera(L"Front: HD#1", L"\\\\?\\usb#front", {VideoType(PixelFormat::YUY2, 640, 480)}));
    dshow::test::AddCamera(Camera(L"Back", L"back", {VideoType(PixelFormat::NV12, 640, 480)}));
    Build();
    const std::vector<Item> items = Items(props_, "video_device_id");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "Front: HD#1");
    // A ':' in the name becomes #3A and a '#' becomes #22, which leaves the bare ':' as the one
    // separator between name and path. "HD#1" therefore reads "HD#221": the escape #22 followed by
    // the name's own 1.
    EXPECT_EQ(items[0].text, "Front#3A HD#221:\\\\?\\usb#22front");
    EXPECT_EQ(items[1].text, "Back:back");
    obs_property_t* activate = obs_properties_get(props_, "activate");
    EXPECT_STREQ(obs_property_description(activate), "Activate");
    EXPECT_FALSE(obs_property_button_clicked(activate, nullptr));
    EXPECT_FALSE(obs_property_button_clicked(obs_properties_get(props_, "video_config"), nullptr));
    // The label is read again because a click must not switch it when there is no source to act
    // on.
    EXPECT_STREQ(obs_property_description(activate), "Activate");
    EXPECT_TRUE(dshow::test::PropertyFrames().empty());
}

TEST_F(DShowPropertiesTest, CustomAudioPropertiesNeedAnAudioInput) {
    Build();
    EXPECT_NE(obs_properties_get(props_, "audio_output_mode"), nullptr);
    // Without an audio input the two properties are missing from the set, not merely hidden, so
    // code that looks them up must expect null.
    EXPECT_EQ(obs_properties_get(props_, "use_custom_audio_device"), nullptr);
    EXPECT_EQ(obs_properties_get(props_, "audio_device_id"), nullptr);
    obs_properties_destroy(props_);
    dshow::test::AddMicrophone(dshow_test::Microphone(L"Mic", L"mic"));
    Build();
    ASSERT_NE(obs_properties_get(props_, "use_custom_audio_device"), nullptr);
    EXPECT_EQ(Items(props_, "audio_device_id").front().text, "Mic:mic");
    // The setting was never written and reads as false, so the callback hides the device list
    // although a microphone is there.
    Modified("use_custom_audio_device");
    EXPECT_FALSE(obs_property_visible(obs_properties_get(props_, "audio_device_id")));
}

TEST_F(DShowPropertiesTest, AnUnpluggedSelectedCameraStaysAsADisabledItem) {
    dshow::test::AddCamera(Camera(L"Here", L"here", {VideoType(PixelFormat::YUY2, 640, 480)}));
    Build();
    // This camera was never registered, so the callback has to recover its display name from the
    // saved id.
    obs_data_set_string(settings_, "video_device_id", win_dshow::EncodeDeviceId({L"Gone", L"gone"}).c_str());
    obs_data_set_int(settings_, "frame_interval", 333333);
    Modified("video_device_id");
    std::vector<Item> items = Items(props_, "video_device_id");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].name, "Gone");
    EXPECT_TRUE(items[1].disabled);
    obs_property_t* fps = obs_properties_get(props_, "frame_interval");
    // Two rates are put in by hand to show what the callback removes: with the camera gone, just
    // the saved 333333 survives, and it is disabled.
    obs_property_list_add_int(fps, "60", 166666);
    obs_property_list_add_int(fps, "30", 333333);
    Modified("frame_interval");
    items = Items(props_, "frame_interval");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "30");
    EXPECT_TRUE(items[0].disabled);
}

TEST_F(DShowPropertiesTest, ResolutionsAreListedLargestWidthFirst) {
    // The smaller size is registered first, so the expected order can't come from the order of
    // registration.
    SelectFixedCamera({VideoType(PixelFormat::YUY2, 640, 480), VideoType(PixelFormat::YUY2, 1280, 720)}, "640x480", -1);
    Modified("video_device_id");
    const std::vector<Item> items = Items(props_, "resolution");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "1280x720");
    EXPECT_EQ(items[1].text, "640x480");
    // The same callback also stores the camera and resolution it handled under the last_ keys.
    EXPECT_STREQ(obs_data_get_string(settings_, "last_video_device_id"), "Cam:cam");
    EXPECT_STREQ(obs_data_get_string(settings_, "last_resolution"), "640x480");
}

TEST_F(DShowPropertiesTest, AWantedIntervalSnapsToTheNearestTableRate) {
    struct Case {
        dshow::REFERENCE_TIME cameraInterval;
        long long wanted;
        long long snapped;
    };
    // A wanted 333000 snaps to the 333333 the camera offers. A camera fixed at 300000 can't
    // deliver 333333, and the suggested value is then 0 instead of the wanted interval.
    const Case cases[] = {{333333, 333000, 333333}, {300000, 333333, 0}};
    for (const Case& c : cases) {
        dshow::test::ResetAll();
        // On the first pass props_ is still null; on the second this frees the set that
        // SelectFixedCamera is about to replace. settings_ is kept, so the second pass must
        // overwrite the 333333 suggested by the first.
        obs_properties_destroy(props_);
        SelectFixedCamera({VideoType(PixelFormat::YUY2, 1280, 720, c.cameraInterval)}, "1280x720", c.wanted);
        Modified("frame_interval");
        ASSERT_TRUE(obs_data_has_autoselect_value(settings_, "frame_interval")) << c.wanted;
        EXPECT_EQ(obs_data_get_autoselect_int(settings_, "frame_interval"), c.snapped) << c.wanted;
    }
}

TEST_F(DShowPropertiesTest, AnIntervalOutsideTheTableIsListedDisabledByItsRate) {
    SelectFixedCamera({VideoType(PixelFormat::YUY2, 1280, 720, 400400)}, "1280x720", 400400);
    Modified("frame_interval");
    const std::vector<Item> items = Items(props_, "frame_interval");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "FPS.Matching");
    EXPECT_EQ(items[1].name, "FPS.Highest");
    // Intervals count units of 100 ns, so the name is 10,000,000 / 400400 = 24.975025 frames per
    // second. The item's value stays the exact interval.
    EXPECT_EQ(items[2].name, "24.975025");
    EXPECT_EQ(items[2].number, 400400);
    EXPECT_TRUE(items[2].disabled);
    // After the same event the format list holds the general entry followed by the one format this
    // camera has.
    const std::vector<Item> formats = Items(props_, "video_format");
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].name, "VideoFormat.Any");
    EXPECT_EQ(formats[1].name, "YUY2");
}

}  // namespace
