// The engine's profiles: folders, the three layers of defaults and the definition presets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "avmanager/ProfileStore.h"
#include "libonair/EngineTestSupport.h"

using avmanager::ProfileStore;
using NS_VelkanliveSdk::AV_PARMS;
using onair_test::ScopedConfigHome;

namespace {

// Checks how the engine's profile store makes its folders and lays layered defaults into libobs
// config objects. The fixture's tests work under a home folder supplied by ScopedConfigHome, so
// files and folders are looked for below that path. A test usually gives the store room
// parameters, a definition mode or both, asks for a profile by index and reads the returned config
// through the small helpers. Several tests depend on a further getProfile call, because that call
// brings later parameters or modes into the object already handed out.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing key comes back as a null pointer, from which no std::string may be built; the
// placeholder turns it into an ordinary failed comparison with a readable text.
std::string Text(config_t* profile, const char* section, const char* key) {
    const char* value = config_get_string(profile, section, key);
    return value != nullptr ? value : "(none)";
}

uint64_t Uint(config_t* profile, const char* key) { return config_get_uint(profile, "Video", key); }

class ProfileStoreTest : public ::testing::Test {
protected:
    // Being a fixture member, it is constructed before the test body runs, so a ProfileStore made
    // in the body already finds this home in place.
    ScopedConfigHome home_;
};

TEST_F(ProfileStoreTest, ConstructionMakesTheEnginesFolders) {
    // The constructor alone has to make the folders; no profile is asked for before they are
    // checked.
    ProfileStore store;
    for (const char* folder :
         {"basic", "logs", "profiler_data", "crashes", "plugin_config", "basic/profiles", "basic/scenes"})
        EXPECT_TRUE(IsFolder(home_.Path() + "/vklive-studio/" + folder)) << folder;
}

TEST_F(ProfileStoreTest, AProfileIsMadeOnceAndWrittenToItsFile) {
    ProfileStore store;
    config_t* camera = store.getProfile(ProfileStore::kCamera);
    ASSERT_NE(camera, nullptr);
    // The store keeps one config object per index, so a caller may hold the pointer and go on
    // seeing later values through it.
    EXPECT_EQ(store.getProfile(ProfileStore::kCamera), camera);
    EXPECT_TRUE(std::ifstream(home_.Path() + "/vklive-studio/basic/profiles/camera/basic.ini").good());
    for (int index : {ProfileStore::kScreen, ProfileStore::kWindow, ProfileStore::kMedia})
        EXPECT_NE(store.getProfile(index), nullptr) << index;
    EXPECT_TRUE(IsFolder(home_.Path() + "/vklive-studio/basic/profiles/media"));
    // An index without a profile answers null, so a caller with a computed index has to test the
    // pointer before reading from it.
    EXPECT_EQ(store.getProfile(0), nullptr);
    EXPECT_EQ(store.getProfile(5), nullptr);
}

TEST_F(ProfileStoreTest, TheThreeLayersApplyInOrder) {
    AV_PARMS params;
    params.screen.fps = "12";  // the profile step's frame rate ...
    params.screen.videorate = "700";
    params.screen.keyinsec = "4";
    params.screen.profile = "main";
    params.superDefinition.fps3 = "8";  // ... which the definition preset replaces
    ProfileStore store;
    // No definition mode is set, so the super definition preset applies. Its fields ending in 3
    // feed the screen, just as those ending in 1 feed the camera and those ending in 2 the window.
    store.setRoomParams(params);
    config_t* screen = store.getProfile(ProfileStore::kScreen);
    ASSERT_NE(screen, nullptr);
    // General layer only.
    EXPECT_EQ(Text(screen, "Output", "Mode"), "Simple");
    EXPECT_EQ(Text(screen, "AdvOut", "Encoder"), "obs_x264");
    EXPECT_EQ(config_get_int(screen, "AdvOut", "Track6Bitrate"), 160);
    EXPECT_EQ(Uint(screen, "BaseCX"), 784u);
    // Profile layer over the general one.
    EXPECT_FALSE(config_get_bool(screen, "Output", "Reconnect"));
    EXPECT_EQ(config_get_int(screen, "Output", "MaxRetries"), 0);
    EXPECT_EQ(config_get_int(screen, "Video", "Keyint_sec"), 4);
    EXPECT_EQ(Text(screen, "Video", "profile"), "main");
    EXPECT_EQ(Text(screen, "Video", "preset"), "veryfast");
    EXPECT_EQ(config_get_int(screen, "Audio", "ABitrate"), 160);
    // Definition layer over both.
    EXPECT_EQ(Text(screen, "Video", "FPSCommon"), "8");
    // The preset writes the frame rate both as text and as a number, so both keys must show 8 and
    // neither may keep the profile step's 12.
    EXPECT_EQ(Uint(screen, "FPSNum"), 8u);
    EXPECT_EQ(Uint(screen, "VBitrate"), 900u) << "the preset's default replaces the room's 700";
}

TEST_F(ProfileStoreTest, WithoutSuperDefinitionThePresetsDefaultsHold) {
    ProfileStore store;
    // Empty parameters leave every preset field unset, so the table's numbers are the fallbacks
    // built into the store for each kind.
    store.setRoomParams(AV_PARMS{});
    struct Case {
        int index;
        const char* fps;
        uint64_t bitrate, width, height;
    };
    const Case cases[] = {
        {ProfileStore::kCamera, "20", 900, 960, 544},
        {ProfileStore::kWindow, "15", 800, 1280, 720},
        {ProfileStore::kScreen, "15", 900, 1280, 720},
        {ProfileStore::kMedia, "15", 1200, 640, 480},
    };
    for (const Case& c : cases) {
        config_t* profile = store.getProfile(c.index);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(Text(profile, "Video", "FPSCommon"), c.fps) << c.index;
        EXPECT_EQ(Uint(profile, "VBitrate"), c.bitrate) << c.index;
        EXPECT_EQ(Uint(profile, "OutputCX"), c.width) << c.index;
        EXPECT_EQ(Uint(profile, "OutputCY"), c.height) << c.index;
    }
    config_t* camera = store.getProfile(ProfileStore::kCamera);
    // The scale key differs by kind: the camera uses DefaultScaleCX and the window ScaleCX. Each
    // equals the kind's output width, 960 and 1280, while the base size is a value of its own.
    EXPECT_EQ(Uint(camera, "DefaultScaleCX"), 960u);
    EXPECT_EQ(Uint(camera, "BaseCX"), 320u);
    EXPECT_EQ(Text(camera, "Audio", "ChannelSetup"), "Stereo");
    config_t* window = store.getProfile(ProfileStore::kWindow);
    EXPECT_EQ(Uint(window, "ScaleCX"), 1280u);
    EXPECT_EQ(Uint(window, "BaseCY"), 900u);
    EXPECT_EQ(config_get_int(window, "Video", "Keyint_sec"), 1);
}

TEST_F(ProfileStoreTest, TheRoomsAudioBlockReachesTheCameraProfile) {
    const struct {
        const char *bitrate, *rate, *channels;
        long long wantBitrate, wantRate;
        const char* wantSetup;
    } cases[] = {
        {"128", "48000", "1", 128, 48000, "Mono"},
        {"64", "44100", "2", 64, 44100, "Stereo"},
        {"", "", "", 160, 44100, "Stereo"},        // absent: the defaults
        {"abc", "0", "-1", 160, 44100, "Stereo"},  // no positive number: the defaults
    };
    for (const auto& c : cases) {
        // Each case gets its own home inside the fixture's, so a basic.ini written in the round
        // before cannot be read back. It is declared before the store and therefore outlives it.
        ScopedConfigHome home;
        AV_PARMS params;
        params.camera.audiobitrate = c.bitrate;
        params.camera.samplerate = c.rate;
        params.camera.channelsetup = c.channels;
        ProfileStore store;
        store.setRoomParams(params);
        config_t* camera = store.getProfile(ProfileStore::kCamera);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(config_get_int(camera, "Audio", "ABitrate"), c.wantBitrate) << c.bitrate;
        EXPECT_EQ(config_get_int(camera, "Audio", "SampleRate"), c.wantRate) << c.rate;
        EXPECT_EQ(Text(camera, "Audio", "ChannelSetup"), c.wantSetup) << c.channels;
        EXPECT_EQ(config_get_int(store.getProfile(ProfileStore::kScreen), "Audio", "ABitrate"), 160)
            << "the block is the camera's (and its microphone's)";
    }
    // Parameters that come after the profile was made reach it at its next use.
    AV_PARMS later;
    later.camera.audiobitrate = "96";
    ProfileStore store;
    config_t* camera = store.getProfile(ProfileStore::kCamera);
    store.setRoomParams(later);
    // This repeated call is what applies the parameters. The object stays the same, so the 96 can
    // be read through the pointer taken before setRoomParams.
    EXPECT_EQ(store.getProfile(ProfileStore::kCamera), camera);
    EXPECT_EQ(config_get_int(camera, "Audio", "ABitrate"), 96);
}

TEST_F(ProfileStoreTest, DefinitionModesReapplyToTheSameSettingsObject) {
    AV_PARMS params;
    // The three blocks carry different camera frame rates, 25, 18 and 10, so the value read back
    // tells which block was applied.
    params.superDefinition.fps1 = "25";
    params.highDefinition.fps1 = "18";
    params.highDefinition.videorate1 = "700";
    params.highDefinition.outputwidth1 = "640";
    params.highDefinition.outputheight1 = "360";
    params.standardDefinition.fps1 = "10";
    params.standardDefinition.videorate1 = "400";
    params.standardDefinition.outputwidth1 = "320";
    params.standardDefinition.outputheight1 = "180";
    ProfileStore store;
    store.setRoomParams(params);
    // Mode 4 picks the standard definition block. It is set before the profile exists, so the
    // first getProfile already builds with it.
    store.setDefinitionMode(4);
    config_t* camera = store.getProfile(ProfileStore::kCamera);
    EXPECT_EQ(Text(camera, "Video", "FPSCommon"), "10");
    EXPECT_EQ(Uint(camera, "VBitrate"), 400u);
    EXPECT_EQ(Uint(camera, "OutputCX"), 320u);
    EXPECT_EQ(Uint(camera, "DefaultScaleCY"), 180u);
    // Mode 2 picks the high definition block, and the next getProfile must overwrite all that mode
    // 4 left behind, such as 400 by 700 for the bitrate.
    store.setDefinitionMode(2);
    EXPECT_EQ(store.getProfile(ProfileStore::kCamera), camera);
    EXPECT_EQ(Text(camera, "Video", "FPSCommon"), "18");
    EXPECT_EQ(Uint(camera, "FPSInt"), 18u);
    EXPECT_EQ(Uint(camera, "VBitrate"), 700u);
    EXPECT_EQ(Uint(camera, "OutputCY"), 360u);
    store.setDefinitionMode(0);
    // Called for its effect alone: it writes the values of mode 0, the super definition block,
    // into the object that camera already points to.
    store.getProfile(ProfileStore::kCamera);
    EXPECT_EQ(Uint(camera, "FPSNum"), 25u);
}

TEST_F(ProfileStoreTest, AnUnknownModeActsAndIsKeptAsSuperDefinition) {
    AV_PARMS params;
    params.superDefinition.videorate2 = "1500";
    params.highDefinition.videorate2 = "600";
    ProfileStore store;
    store.setRoomParams(params);
    store.setDefinitionMode(3);
    // The setter stores the number as given; getProfile is what replaces it with 1. Reading the
    // mode before and after that call therefore gives 3 and then 1.
    EXPECT_EQ(store.definitionMode(), 3);
    config_t* window = store.getProfile(ProfileStore::kWindow);
    EXPECT_EQ(store.definitionMode(), 1);
    // The two blocks differ in the window's bitrate, so 1500 shows the super definition block at
    // work where 600 would show the high definition one.
    EXPECT_EQ(Uint(window, "VBitrate"), 1500u);
}

TEST_F(ProfileStoreTest, AValueSetInTheProfileWinsOverEveryDefault) {
    ProfileStore store;
    config_t* camera = store.getProfile(ProfileStore::kCamera);
    // These calls write set values, which libobs keeps apart from defaults and prefers when
    // reading. The store writes its layers as defaults, so applying mode 2 afterwards leaves 333
    // and 7 visible.
    config_set_uint(camera, "Video", "VBitrate", 333);
    config_set_string(camera, "Video", "FPSCommon", "7");
    store.setDefinitionMode(2);
    store.getProfile(ProfileStore::kCamera);
    EXPECT_EQ(Uint(camera, "VBitrate"), 333u);
    EXPECT_EQ(Text(camera, "Video", "FPSCommon"), "7");
}

TEST_F(ProfileStoreTest, AProfileWhoseFolderCannotBeMadeIsNull) {
    {
        // The store comes first because its constructor makes basic/profiles, without which the
        // stream below could not create its file. The camera's own folder is made only when its
        // profile is asked for, and by then the file holds the name.
        ProfileStore store;
        // A file where the camera's folder belongs.
        std::ofstream(home_.Path() + "/vklive-studio/basic/profiles/camera") << "in the way";
        EXPECT_EQ(store.getProfile(ProfileStore::kCamera), nullptr);
        // The failure stays with the one profile; the others can still be made.
        EXPECT_NE(store.getProfile(ProfileStore::kScreen), nullptr);
    }
    ScopedConfigHome blocked;
    // Here the file takes the name of the root folder itself, before the store is constructed, so
    // no folder below it can exist and no profile can be made.
    std::ofstream(blocked.Path() + "/vklive-studio") << "in the way";
    ProfileStore store;  // makes no folder, says nothing
    EXPECT_FALSE(IsFolder(blocked.Path() + "/vklive-studio/basic/profiles"));
    EXPECT_EQ(store.getProfile(ProfileStore::kScreen), nullptr);
}

}  // namespace
