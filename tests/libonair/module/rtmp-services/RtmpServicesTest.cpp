// The two streaming services and the catalogue: lists, recommended encoder settings, authentication fields.
#include <gtest/gtest.h>
#include <obs.h>

#include <string>

#include "common/KeyValueStore.h"
#include "libonair/LogCapture.h"
#include "module/rtmp-services/RtmpCommon.h"
#include "module/rtmp-services/RtmpCustom.h"
#include "module/rtmp-services/ServiceCatalog.h"
#include "support/TempDir.h"

namespace {

// Drives the two streaming services through their info structs, the way libobs would, with small
// JSON catalogues written to a temporary directory. UseCatalogue stores the file's path in the
// shared settings, so it is called before a Common is created. Common then holds one service
// instance with its settings, and Encoders holds the video and audio settings that the service may
// adjust. The tests trigger property callbacks and read back lists, changed values and log lines.
// This catalogue mixes usable entries with ones that have to be skipped.
constexpr char kCatalogue[] = R"({
  "format_version": 1,
  "services": [
    {"name": "Alpha", "common": true, "servers": [{"name": "Main", "url": "rtmp://a.example/live"},
                                                  {"name": "No url"}],
     "recommended": {"keyint": 2, "profile": "main", "max video bitrate": 2500, "max audio bitrate": 128,
                     "x264opts": "scenecut=0"}},
    {"name": "Beta", "servers": [{"name": "B", "url": "rtmp://b.example/live"}]},
    {"name": "Gamma", "common": true},
    "not an object",
    {"common": true, "servers": []}
  ]
})";

class RtmpServicesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = std::make_unique<vktest::TempDir>("services"); }
    // The path lives in settings shared by the process. The test that runs without a catalogue
    // relies on it being gone.
    void TearDown() override { VKLIVE_COMMON::Settings().Remove(rtmp_services::kServicesFileKey); }

    void UseCatalogue(const std::string& text) {
        VKLIVE_COMMON::Settings().Set(rtmp_services::kServicesFileKey, dir_->Write("services.json", text));
    }

    std::unique_ptr<vktest::TempDir> dir_;
};

std::vector<std::string> Items(obs_property_t* list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < obs_property_list_item_count(list); ++i) {
        // Takes the item's value rather than its display name, so a server list comes back as
        // addresses.
        out.push_back(obs_property_list_item_string(list, i));
    }
    return out;
}

// Owns one service instance and its settings for a scope. It must not be copied, since both copies
// would destroy the same instance.
struct Common {
    explicit Common(const char* service) {
        info = rtmp_services::RtmpCommon::FillInfo();
        settings = obs_data_create();
        // The service name is stored before create, which gets these settings as its starting
        // state.
        obs_data_set_string(settings, "service", service);
        data = info.create(settings, nullptr);
    }
    ~Common() {
        // The instance goes first, while the settings it was created with are still held.
        info.destroy(data);
        obs_data_release(settings);
    }
    obs_service_info info;
    obs_data_t* settings;
    void* data;
};

// Owns a pair of encoder settings. Applying a service changes them in place, so each case builds a
// new pair.
struct Encoders {
    Encoders(long long videoBitrate, const char* x264opts, long long audioBitrate) {
        video = obs_data_create();
        audio = obs_data_create();
        obs_data_set_int(video, "bitrate", videoBitrate);
        // A value that no recommendation in these tests produces: reading 9999 back means the
        // buffer size was left alone.
        obs_data_set_int(video, "buffer_size", 9999);
        obs_data_set_string(video, "x264opts", x264opts);
        obs_data_set_int(audio, "bitrate", audioBitrate);
    }
    ~Encoders() {
        obs_data_release(video);
        obs_data_release(audio);
    }
    obs_data_t* video;
    obs_data_t* audio;
};

}  // namespace

TEST_F(RtmpServicesTest, ServiceListShowsCommonServicesAndTheCurrentOne) {
    UseCatalogue(kCatalogue);
    Common common("Beta");
    obs_properties_t* props = common.info.get_properties(common.data);
    obs_property_t* services = obs_properties_get(props, "service");
    obs_property_t* servers = obs_properties_get(props, "server");
    // Capturing starts after the properties are built, so the three messages below must come from
    // refilling the list when show_all changes.
    onair_test::LogCapture log;
    obs_data_set_bool(common.settings, "show_all", false);
    obs_property_modified(obs_properties_get(props, "show_all"), common.settings);
    // Alpha is listed as common and Beta because it is selected. Gamma is common too but has no
    // servers, and the last two entries are no usable services.
    EXPECT_EQ(Items(services), (std::vector<std::string>{"Alpha", "Beta"})) << "Beta is current though not common";
    EXPECT_TRUE(log.Contains("rtmp-common: [add_service] service 'Gamma' has no servers"));
    EXPECT_TRUE(log.Contains("rtmp-common: [add_service] service is not an object"));
    EXPECT_TRUE(log.Contains("rtmp-common: [add_service] service has no name"));

    obs_data_set_string(common.settings, "service", "Alpha");
    obs_property_modified(services, common.settings);
    // Alpha's second server has no url and is left out.
    EXPECT_EQ(Items(servers), (std::vector<std::string>{"rtmp://a.example/live"}));
    obs_data_set_string(common.settings, "service", "Nobody");
    // False tells the caller that nothing changed; the list still holds Alpha's one server.
    EXPECT_FALSE(obs_property_modified(services, common.settings));
    EXPECT_EQ(obs_property_list_item_count(servers), 1u) << "an unknown service leaves the servers";
    obs_properties_destroy(props);
}

TEST_F(RtmpServicesTest, RecommendedSettingsCapBitratesAndJoinX264Options) {
    UseCatalogue(kCatalogue);
    struct Case {
        long long videoBitrate;
        const char* x264opts;
        long long audioBitrate;
        long long wantVideo;
        long long wantBuffer;
        const char* wantOpts;
        long long wantAudio;
    };
    // In the first case 3000 is capped to 2500, the buffer follows the new bitrate, 160 becomes
    // 128 and the options are joined with a space. In the second both bitrates are below their
    // caps, so they and the buffer stay, and empty options gain no leading space.
    const Case cases[] = {
        {3000, "bframes=0", 160, 2500, 2500, "bframes=0 scenecut=0", 128},
        {2000, "", 96, 2000, 9999, "scenecut=0", 96},
    };
    Common common("Alpha");
    for (const Case& c : cases) {
        Encoders enc(c.videoBitrate, c.x264opts, c.audioBitrate);
        common.info.apply_encoder_settings(common.data, enc.video, enc.audio);
        EXPECT_EQ(obs_data_get_int(enc.video, "bitrate"), c.wantVideo);
        EXPECT_EQ(obs_data_get_int(enc.video, "buffer_size"), c.wantBuffer);
        EXPECT_STREQ(obs_data_get_string(enc.video, "x264opts"), c.wantOpts);
        // The key interval, rate control and profile are set in both cases, whether or not a
        // bitrate was capped.
        EXPECT_EQ(obs_data_get_int(enc.video, "keyint_sec"), 2);
        EXPECT_STREQ(obs_data_get_string(enc.video, "rate_control"), "CBR");
        EXPECT_STREQ(obs_data_get_string(enc.video, "profile"), "main");
        EXPECT_EQ(obs_data_get_int(enc.audio, "bitrate"), c.wantAudio);
    }
}

// Recommended values outside their range are ignored (the encoder keeps its own), and only rtmp addresses are listed.
TEST_F(RtmpServicesTest, RecommendedValuesOutOfRangeAndNonRtmpServersAreIgnored) {
    // The recommended member is a fragment of JSON members without braces; the loop puts it inside
    // a catalogue.
    struct Case {
        const char* recommended;
        long long wantVideo;
        long long wantBuffer;
        long long wantAudio;
        long long wantKeyint;  // -1: not set
    };
    // Besides negative and zero values, the third row tries a key interval just above 20, a number
    // written as text and a fraction. The fourth has the smallest accepted values. The last shows
    // that values are judged one by one: the huge video bitrate is dropped while 20 and 64 are
    // still applied.
    const Case cases[] = {
        {R"("keyint": -2, "max video bitrate": -500, "max audio bitrate": 0)", 3000, 9999, 160, -1},
        {R"("keyint": 0, "max video bitrate": 0, "max audio bitrate": -1)", 3000, 9999, 160, -1},
        {R"("keyint": 21, "max video bitrate": "100", "max audio bitrate": 1.5)", 3000, 9999, 160, -1},
        {R"("keyint": 1, "max video bitrate": 1, "max audio bitrate": 1)", 1, 1, 1, 1},
        {R"("keyint": 20, "max video bitrate": 99999999999, "max audio bitrate": 64)", 3000, 9999, 64, 20},
    };
    for (const Case& c : cases) {
        // Of the four servers just the last has an rtmp address. Its upper-case scheme is
        // accepted, and the address is listed as it was written.
        UseCatalogue(std::string(R"({"format_version": 1, "services": [{"name": "Delta", "common": true,
            "servers": [{"name": "Web", "url": "http://d.example/live"}, {"name": "File", "url": "file:///etc/passwd"},
                        {"name": "Secure", "url": "https://d.example/"}, {"name": "Ok", "url": "RTMP://d.example/live"}],
            "recommended": {)") +
                     c.recommended + "}}]}");
        onair_test::LogCapture log;
        Common common("Delta");
        Encoders enc(3000, "", 160);
        common.info.apply_encoder_settings(common.data, enc.video, enc.audio);
        EXPECT_EQ(obs_data_get_int(enc.video, "bitrate"), c.wantVideo) << c.recommended;
        EXPECT_EQ(obs_data_get_int(enc.video, "buffer_size"), c.wantBuffer) << c.recommended;
        EXPECT_EQ(obs_data_get_int(enc.audio, "bitrate"), c.wantAudio) << c.recommended;
        if (c.wantKeyint < 0) {
            // Reading a missing int gives 0, which would look like a stored 0, so the test asks
            // whether a value was set at all.
            EXPECT_FALSE(obs_data_has_user_value(enc.video, "keyint_sec")) << c.recommended;
        } else {
            EXPECT_EQ(obs_data_get_int(enc.video, "keyint_sec"), c.wantKeyint) << c.recommended;
        }

        obs_properties_t* props = common.info.get_properties(common.data);
        // The server list is filled by the service property's callback, from the service named in
        // the settings.
        obs_property_modified(obs_properties_get(props, "service"), common.settings);
        EXPECT_EQ(Items(obs_properties_get(props, "server")), (std::vector<std::string>{"RTMP://d.example/live"}));
        EXPECT_TRUE(log.Contains("server 'File' of service 'Delta' is no rtmp address"));
        obs_properties_destroy(props);
    }
}

TEST_F(RtmpServicesTest, UnusableCataloguesGiveEmptyListsAndNoChanges) {
    struct Case {
        const char* what;
        std::string text;
        const char* logLine;
    };
    // Each text fails at a different step: the version check, the parser's refusal of duplicate
    // keys, the missing list, and text that ends after a comma.
    const Case cases[] = {
        {"version 2", R"({"format_version": 2, "services": [{"name": "Alpha", "common": true, "servers": []}]})",
         "rtmp-common: [open_json_file] Wrong format version (2), expected 1"},
        {"duplicate keys", R"({"format_version": 1, "format_version": 1, "services": []})",
         "rtmp-common: [open_json_file] Error reading JSON file (1): duplicate object key"},
        {"no services", R"({"format_version": 1})", "rtmp-common: [open_json_file] No services list"},
        {"malformed", "{\"format_version\": 1, ", "rtmp-common: [open_json_file] Error reading JSON file"},
    };
    for (const Case& c : cases) {
        UseCatalogue(c.text);
        onair_test::LogCapture log;
        Common common("Alpha");
        obs_properties_t* props = common.info.get_properties(common.data);
        // With show_all on, an empty list can't be explained by the filter for common services.
        obs_data_set_bool(common.settings, "show_all", true);
        obs_property_modified(obs_properties_get(props, "show_all"), common.settings);
        EXPECT_EQ(obs_property_list_item_count(obs_properties_get(props, "service")), 0u) << c.what;
        Encoders enc(3000, "x", 160);
        common.info.apply_encoder_settings(common.data, enc.video, enc.audio);
        EXPECT_EQ(obs_data_get_int(enc.video, "bitrate"), 3000) << c.what;
        // A service that was found would have set CBR, so a missing value shows that applying
        // stopped at the failed lookup.
        EXPECT_FALSE(obs_data_has_user_value(enc.video, "rate_control")) << c.what;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.what;
        EXPECT_TRUE(log.Contains("rtmp-common: [initialize_output] Could not find service 'Alpha'")) << c.what;
        obs_properties_destroy(props);
    }
}

TEST_F(RtmpServicesTest, WithoutACatalogueFileTheCommonServiceListsNothing) {
    // No catalogue is set up here, so creating the service and running its callbacks has to work
    // with the path setting absent.
    Common common("Alpha");
    obs_properties_t* props = common.info.get_properties(common.data);
    obs_property_modified(obs_properties_get(props, "show_all"), common.settings);
    EXPECT_EQ(obs_property_list_item_count(obs_properties_get(props, "service")), 0u);
    EXPECT_STREQ(common.info.get_name(nullptr), "StreamingServices") << "texts are their keys";
    obs_properties_destroy(props);
}

TEST_F(RtmpServicesTest, CustomServiceHidesCredentialsWithoutUseAuth) {
    obs_service_info info = rtmp_services::RtmpCustom::FillInfo();
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "server", "rtmp://127.0.0.1/live");
    obs_data_set_string(settings, "key", "stream");
    obs_data_set_string(settings, "username", "user");
    obs_data_set_string(settings, "password", "secret");
    void* data = info.create(settings, nullptr);
    EXPECT_STREQ(info.get_url(data), "rtmp://127.0.0.1/live");
    EXPECT_STREQ(info.get_key(data), "stream");
    // Without use_auth the stored credentials are held back, and the answer is a null pointer
    // rather than an empty string.
    EXPECT_EQ(info.get_username(data), nullptr);
    EXPECT_EQ(info.get_password(data), nullptr);

    obs_data_set_bool(settings, "use_auth", true);
    // The changed setting is handed over through update before the getters are asked again.
    info.update(data, settings);
    EXPECT_STREQ(info.get_username(data), "user");
    EXPECT_STREQ(info.get_password(data), "secret");

    obs_properties_t* props = info.get_properties(data);
    // The service was last updated with use_auth on, so the fields are hidden because of the
    // settings given to the callback, not because of the service's own state.
    obs_data_set_bool(settings, "use_auth", false);
    obs_property_modified(obs_properties_get(props, "use_auth"), settings);
    EXPECT_FALSE(obs_property_visible(obs_properties_get(props, "username")));
    EXPECT_FALSE(obs_property_visible(obs_properties_get(props, "password")));
    EXPECT_STREQ(obs_property_description(obs_properties_get(props, "server")), "URL");
    obs_properties_destroy(props);
    info.destroy(data);
    obs_data_release(settings);
}
