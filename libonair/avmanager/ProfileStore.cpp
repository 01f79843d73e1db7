// The engine's profiles and their default settings.
#include "avmanager/ProfileStore.h"

#include <util/platform.h>

#include <cstdlib>

namespace avmanager {

namespace {

using NS_VelkanliveSdk::AV_PARMS;

// Builds one libobs settings object per profile name and hands it out by index, storing each value
// as a libobs default. The first getProfile for an index goes through createProfile, which lays
// the fixed tables and then the stored room parameters into a new object; where two layers write
// the same key, the later one replaces the earlier. Each successful getProfile then lays the
// current definition preset on top, so room parameters and definition mode must be set before the
// call that is to use them. The map profiles_ owns the objects, and callers get plain pointers
// that end with the store.
constexpr char kFolderBasic[] = "vklive-studio/basic";
constexpr char kFolderLogs[] = "vklive-studio/logs";
constexpr char kFolderProfiler[] = "vklive-studio/profiler_data";
constexpr char kFolderCrashes[] = "vklive-studio/crashes";
constexpr char kFolderPluginConfig[] = "vklive-studio/plugin_config";
// The constructor makes this folder and createProfile refuses to work without it, so both go
// through the same constant.
constexpr char kFolderProfiles[] = "vklive-studio/basic/profiles";
constexpr char kFolderScenes[] = "vklive-studio/basic/scenes";
constexpr char kProfileFile[] = "/basic.ini";
// Bounds only what os_get_config_path writes; createProfile appends the profile and file names in
// a std::string, so they do not count against it.
constexpr size_t kPathSize = 512;

// Each name serves three times: as the key in profiles_, as the folder name under kFolderProfiles
// and as the value createProfile branches on.
constexpr char kNameScreen[] = "screen";
constexpr char kNameCamera[] = "camera";
constexpr char kNameWindow[] = "window";
constexpr char kNameMedia[] = "media";

constexpr char kVideo[] = "Video";
constexpr char kAudio[] = "Audio";
constexpr char kMono[] = "Mono";
constexpr char kStereo[] = "Stereo";
constexpr long long kOneChannel = 1;

// One default value of the general layer.
struct Default {
    // Picks the field SetDefaults reads: text for kText, number for kInt and kBool. The other
    // field is filler, a null text or a 0.
    enum Type { kText, kInt, kBool } type;
    const char* section;
    const char* key;
    const char* text;
    long long number;
};

// The bottom layer, written first. Several keys come again in kCommonTail and take their final
// value there: Reconnect is 1 here but ends as 0, RetryDelay goes from 10 to 0 and MaxRetries from
// 5 to 0. Changing such a key here alone has no effect on a finished profile.
constexpr Default kGeneralDefaults[] = {
    {Default::kText, "Output", "Mode", "Simple", 0},
    {Default::kText, "SimpleOutput", "RecFormat", "flv", 0},
    {Default::kInt, "SimpleOutput", "VBitrate", nullptr, 2500},
    {Default::kText, "SimpleOutput", "StreamEncoder", "x264", 0},
    {Default::kInt, "SimpleOutput", "ABitrate", nullptr, 160},
    {Default::kBool, "SimpleOutput", "UseAdvanced", nullptr, 0},
    {Default::kBool, "SimpleOutput", "EnforceBitrate", nullptr, 1},
    {Default::kText, "SimpleOutput", "Preset", "veryfast", 0},
    {Default::kText, "SimpleOutput", "RecQuality", "Stream", 0},
    {Default::kText, "SimpleOutput", "RecEncoder", "x264", 0},
    {Default::kBool, "SimpleOutput", "RecRB", nullptr, 0},
    {Default::kInt, "SimpleOutput", "RecRBTime", nullptr, 20},
    {Default::kInt, "SimpleOutput", "RecRBSize", nullptr, 512},
    {Default::kText, "SimpleOutput", "RecRBPrefix", "Replay", 0},
    {Default::kBool, "AdvOut", "ApplyServiceSettings", nullptr, 1},
    {Default::kBool, "AdvOut", "UseRescale", nullptr, 0},
    {Default::kInt, "AdvOut", "TrackIndex", nullptr, 1},
    {Default::kText, "AdvOut", "Encoder", "obs_x264", 0},
    {Default::kText, "AdvOut", "RecType", "Standard", 0},
    {Default::kText, "AdvOut", "RecFormat", "flv", 0},
    {Default::kBool, "AdvOut", "RecUseRescale", nullptr, 0},
    {Default::kInt, "AdvOut", "RecTracks", nullptr, 1},
    {Default::kText, "AdvOut", "RecEncoder", "none", 0},
    {Default::kBool, "AdvOut", "FFOutputToFile", nullptr, 1},
    {Default::kText, "AdvOut", "FFExtension", "mp4", 0},
    {Default::kInt, "AdvOut", "FFVBitrate", nullptr, 2500},
    {Default::kBool, "AdvOut", "FFUseRescale", nullptr, 0},
    {Default::kInt, "AdvOut", "FFABitrate", nullptr, 160},
    {Default::kInt, "AdvOut", "FFAudioTrack", nullptr, 1},
    {Default::kInt, "AdvOut", "Track1Bitrate", nullptr, 160},
    {Default::kInt, "AdvOut", "Track2Bitrate", nullptr, 160},
    {Default::kInt, "AdvOut", "Track3Bitrate", nullptr, 160},
    {Default::kInt, "AdvOut", "Track4Bitrate", nullptr, 160},
    {Default::kInt, "AdvOut", "Track5Bitrate", nullptr, 160},
    {Default::kInt, "AdvOut", "Track6Bitrate", nullptr, 160},
    {Default::kInt, "Video", "BaseCX", nullptr, 784},
    {Default::kInt, "Video", "BaseCY", nullptr, 592},
    {Default::kText, "Output", "FilenameFormatting", "%CCYY-%MM-%DD %hh-%mm-%ss", 0},
    {Default::kBool, "Output", "DelayEnable", nullptr, 0},
    {Default::kInt, "Output", "DelaySec", nullptr, 20},
    {Default::kBool, "Output", "DelayPreserve", nullptr, 1},
    {Default::kBool, "Output", "Reconnect", nullptr, 1},
    {Default::kInt, "Output", "RetryDelay", nullptr, 10},
    {Default::kInt, "Output", "MaxRetries", nullptr, 5},
    {Default::kText, "Output", "BindIP", "default", 0},
    {Default::kInt, "Video", "OutputCX", nullptr, 784},
    {Default::kInt, "Video", "OutputCY", nullptr, 592},
    {Default::kInt, "Video", "FPSType", nullptr, 0},
    {Default::kText, "Video", "FPSCommon", "15", 0},
    {Default::kInt, "Video", "FPSInt", nullptr, 15},
    {Default::kInt, "Video", "FPSNum", nullptr, 15},
    {Default::kInt, "Video", "FPSDen", nullptr, 1},
    {Default::kText, "Video", "ScaleType", "bicubic", 0},
    {Default::kText, "Video", "ColorFormat", "I420", 0},
    {Default::kText, "Video", "ColorSpace", "601", 0},
    {Default::kText, "Video", "ColorRange", "Partial", 0},
    {Default::kInt, "Audio", "SampleRate", nullptr, 44100},
    {Default::kText, "Audio", "ChannelSetup", "Stereo", 0},
};

// The values every profile sets alike.
constexpr Default kCommonTail[] = {
    {Default::kInt, "Video", "FPSType", nullptr, 0},       {Default::kInt, "Video", "FPSDen", nullptr, 1},
    {Default::kText, "Video", "ScaleType", "bicubic", 0},  {Default::kText, "Video", "ColorSpace", "601", 0},
    {Default::kText, "Video", "ColorRange", "Partial", 0}, {Default::kInt, "Audio", "ABitrate", nullptr, 160},
    {Default::kBool, "Output", "Reconnect", nullptr, 0},   {Default::kInt, "Output", "RetryDelay", nullptr, 0},
    {Default::kInt, "Output", "MaxRetries", nullptr, 0},   {Default::kBool, "Output", "DelayEnable", nullptr, 0},
    {Default::kInt, "Output", "DelaySec", nullptr, 20},    {Default::kBool, "Output", "DelayPreserve", nullptr, 1},
    {Default::kText, "Output", "BindIP", "default", 0},
};

// The audio values of the capture profiles (camera, screen, window).
constexpr Default kCaptureAudio[] = {
    {Default::kInt, "Audio", "SampleRate", nullptr, 44100},
    {Default::kText, "Audio", "ChannelSetup", "Stereo", 0},
};

// Taking the array by reference lets the compiler deduce N, so a row added to a table is applied
// without a count to maintain.
template <size_t N>
void SetDefaults(config_t* profile, const Default (&defaults)[N]) {
    for (const Default& d : defaults) {
        switch (d.type) {
            case Default::kText:
                // Setting a default again for the same section and key replaces the old one, which
                // is what makes the order of the layers matter.
                config_set_default_string(profile, d.section, d.key, d.text);
                break;
            case Default::kInt:
                config_set_default_int(profile, d.section, d.key, d.number);
                break;
            case Default::kBool:
                config_set_default_bool(profile, d.section, d.key, d.number != 0);
                break;
        }
    }
}

// A room parameter as a number (the C library's atoi) or text; an empty text counts as absent.
long long Num(const std::string& field, long long fallback) {
    // Only an empty text gives the fallback. A text that does not start with a number gives 0, and
    // "25fps" gives 25.
    return field.empty() ? fallback : std::atoi(field.c_str());
}

// For a non-empty field the pointer is the string's own buffer, valid only while that string lives
// unchanged. The callers here pass it straight to libobs, which keeps its own copy.
const char* Text(const std::string& field, const char* fallback) { return field.empty() ? fallback : field.c_str(); }

void SetVideoText(config_t* profile, const char* key, const char* value) {
    config_set_default_string(profile, kVideo, key, value);
}

void SetVideoNum(config_t* profile, const char* key, long long value) {
    config_set_default_int(profile, kVideo, key, value);
}

// The frame-rate keys from one rate text.
void SetFps(config_t* profile, const std::string& rate, const char* fallbackText, long long fallback) {
    // The three keys must agree. A rate of "25" gives FPSCommon "25", FPSInt 25 and FPSNum 25;
    // with FPSDen at 1 from the common table that is 25/1.
    SetVideoText(profile, "FPSCommon", Text(rate, fallbackText));
    SetVideoNum(profile, "FPSInt", Num(rate, fallback));
    SetVideoNum(profile, "FPSNum", Num(rate, fallback));
}

// Encoder keys of a capture profile.
void SetEncoderKeys(config_t* profile, const std::string& keyint, long long keyintFallback, const std::string& prof,
                    const std::string& preset, const std::string& colorFormat) {
    // The definition preset does not touch these four keys, so they keep the room values read when
    // the profile was made. The interval's fallback differs by profile: 2 for the camera, 3 for
    // the screen, 1 for a window.
    SetVideoNum(profile, "Keyint_sec", Num(keyint, keyintFallback));
    SetVideoText(profile, "profile", Text(prof, "baseline"));
    SetVideoText(profile, "preset", Text(preset, "veryfast"));
    SetVideoText(profile, "ColorFormat", Text(colorFormat, "I420"));
}

// Runs once, from createProfile. In the same getProfile call the definition preset replaces the
// rate, VBitrate, DefaultScale and Output values written here, falling back on its own numbers and
// not on these. The encoder keys and the base size stay.
void SetCameraValues(config_t* profile, const AV_PARMS::Camera& c) {
    SetFps(profile, c.fps, "20", 20);
    SetEncoderKeys(profile, c.keyinsec, 2, c.profile, c.presetcpu, c.colorformat);
    SetVideoNum(profile, "VBitrate", Num(c.videorate, 900));
    // The base size is fixed and replaces the general 784x592; no room parameter changes it.
    SetVideoNum(profile, "BaseCX", 320);
    SetVideoNum(profile, "BaseCY", 240);
    SetVideoNum(profile, "DefaultScaleCX", Num(c.outputwidth, 960));
    SetVideoNum(profile, "DefaultScaleCY", Num(c.outputheight, 544));
    SetVideoNum(profile, "OutputCX", Num(c.outputwidth, 960));
    SetVideoNum(profile, "OutputCY", Num(c.outputheight, 544));
}

// The room's audio block (camera profile, which the microphone and the speaker share): the push's AAC bitrate, the
// audio output's sample rate and its channels (1 mono, any other count stereo). An absent value, or one that is no
// positive number, keeps the default.
void SetAudioValues(config_t* profile, const AV_PARMS::Camera& c) {
    // The fallback 0 fails the test just as a negative or non-numeric text does, so one comparison
    // covers every unusable value. Nothing is written then, and a value from an earlier call stays
    // in place.
    if (const long long bitrate = Num(c.audiobitrate, 0); bitrate > 0)
        config_set_default_int(profile, kAudio, "ABitrate", bitrate);
    if (const long long rate = Num(c.samplerate, 0); rate > 0)
        config_set_default_int(profile, kAudio, "SampleRate", rate);
    // "1" gives Mono; "2" and "6" both give Stereo.
    if (const long long channels = Num(c.channelsetup, 0); channels > 0)
        config_set_default_string(profile, kAudio, "ChannelSetup", channels == kOneChannel ? kMono : kStereo);
}

// Screen and window: the same keys with their own defaults.
void SetCaptureValues(config_t* profile, const AV_PARMS::Capture& c, const char* fpsText, long long fps,
                      long long keyint, long long vbitrate) {
    // The caller supplies the fallbacks: 10 frames and an interval of 3 for the screen, 15 frames
    // and an interval of 1 for a window.
    SetFps(profile, c.fps, fpsText, fps);
    SetEncoderKeys(profile, c.keyinsec, keyint, c.profile, c.presetcpu, c.colorformat);
    SetVideoNum(profile, "VBitrate", Num(c.videorate, vbitrate));
    // Scale and output size come from the same two parameters, so they start out equal;
    // applyDefinitionMode later changes them in pairs too.
    SetVideoNum(profile, "ScaleCX", Num(c.outputwidth, 1280));
    SetVideoNum(profile, "ScaleCY", Num(c.outputheight, 720));
    SetVideoNum(profile, "OutputCX", Num(c.outputwidth, 1280));
    SetVideoNum(profile, "OutputCY", Num(c.outputheight, 720));
}

// Reads no room parameters. The frame rate stays at the general 15, and the sample rate and
// channels at the general 44100 and Stereo. VBitrate is written again by the definition preset.
void SetMediaValues(config_t* profile) {
    SetVideoNum(profile, "Keyint_sec", 2);
    SetVideoText(profile, "profile", "baseline");
    SetVideoText(profile, "preset", "veryfast");
    SetVideoNum(profile, "VBitrate", 1200);
    SetVideoNum(profile, "BaseCX", 640);
    SetVideoNum(profile, "BaseCY", 480);
    SetVideoNum(profile, "OutputCX", 640);
    SetVideoNum(profile, "OutputCY", 480);
}

// A null name is how getProfile recognises an unknown index, so a new index needs a case here as
// well as its own branches in createProfile and applyDefinitionMode.
const char* ProfileName(int index) {
    switch (index) {
        case ProfileStore::kScreen:
            return kNameScreen;
        case ProfileStore::kCamera:
            return kNameCamera;
        case ProfileStore::kWindow:
            return kNameWindow;
        case ProfileStore::kMedia:
            return kNameMedia;
        default:
            return nullptr;
    }
}

// Makes a folder under the configuration path; false when its path or the folder cannot be made.
bool MakeConfigFolder(const char* relative) {
    char path[kPathSize];
    // os_get_config_path gives the length of the path, so zero or less means there is nothing
    // usable in the buffer.
    if (os_get_config_path(path, sizeof(path), relative) <= 0) return false;
    // A folder that is already there counts as success, so a repeated start passes.
    return os_mkdirs(path) != MKDIR_ERROR;
}

}  // namespace

ProfileStore::ProfileStore() {
    // Each list stops at its first failure, but the second is tried whatever became of the first.
    for (const char* folder : {kFolderBasic, kFolderLogs, kFolderProfiler, kFolderCrashes, kFolderPluginConfig})
        if (!MakeConfigFolder(folder)) break;
    // os_mkdirs also makes missing parents, so these two can succeed even if the "basic" folder
    // failed above.
    for (const char* folder : {kFolderProfiles, kFolderScenes})
        if (!MakeConfigFolder(folder)) break;
}

// Pointers handed out by getProfile dangle from here on, so their users must be finished first.
ProfileStore::~ProfileStore() {
    for (auto& [name, profile] : profiles_) config_close(profile);
    profiles_.clear();
}

// Keeps a copy and changes no profile yet. An existing profile takes up the new audio block and
// definition presets at its next getProfile; the encoder keys were read at creation and stay.
void ProfileStore::setRoomParams(const AV_PARMS& params) { params_ = params; }

// Stores the number unchecked; applyDefinitionMode corrects it when it is next used.
void ProfileStore::setDefinitionMode(int mode) { definitionMode_ = mode; }

config_t* ProfileStore::getProfile(int index) {
    const char* name = ProfileName(index);
    if (name == nullptr) return nullptr;
    auto it = profiles_.find(name);
    // The map is searched by name, so createProfile runs only until it has succeeded once for that
    // name.
    config_t* profile = it != profiles_.end() ? it->second : createProfile(name);
    if (profile == nullptr) return nullptr;
    // Applied on each call and not in createProfile, so audio values that arrive after the profile
    // was made still reach it.
    if (index == kCamera) SetAudioValues(profile, params_.camera);
    applyDefinitionMode(profile, index);
    return profile;
}

config_t* ProfileStore::createProfile(const std::string& name) {
    char path[kPathSize];
    // Only the profile's own folder is made below; its parent has to exist from the constructor.
    if (os_get_config_path(path, sizeof(path), kFolderProfiles) <= 0 || !os_file_exists(path)) return nullptr;
    const std::string folder = std::string(path) + "/" + name;
    if (os_mkdirs(folder.c_str()) == MKDIR_ERROR) return nullptr;
    // config_create starts with an empty file, so settings saved under this name by an earlier run
    // are not read back.
    config_t* profile = config_create((folder + kProfileFile).c_str());
    if (profile == nullptr) return nullptr;

    // From general to specific: both shared tables go first so that the branches below can
    // override them.
    SetDefaults(profile, kGeneralDefaults);
    SetDefaults(profile, kCommonTail);
    if (name == kNameCamera) {
        SetDefaults(profile, kCaptureAudio);
        SetCameraValues(profile, params_.camera);
    } else if (name == kNameScreen) {
        // Writes the general table's audio values once more; the room's audio block goes to the
        // camera profile alone.
        SetDefaults(profile, kCaptureAudio);
        SetCaptureValues(profile, params_.screen, "10", 10, 3, 800);
    } else if (name == kNameWindow) {
        SetDefaults(profile, kCaptureAudio);
        SetCaptureValues(profile, params_.window, "15", 15, 1, 800);
        // Only the window and camera branches and the media values set a base size of their own;
        // the screen keeps 784x592.
        SetVideoNum(profile, "BaseCX", 1600);
        SetVideoNum(profile, "BaseCY", 900);
    } else {
        SetMediaValues(profile);
    }
    // Stored only once it is filled. The failures above return before this, so the next getProfile
    // tries again.
    profiles_[name] = profile;
    // libobs writes explicitly set values to the file and leaves defaults out, so the layers above
    // live in memory only.
    config_save(profile);
    return profile;
}

void ProfileStore::applyDefinitionMode(config_t* profile, int index) {
    // Runs before the preset is chosen and overwrites the member: after a 3, definitionMode()
    // returns 1.
    if (definitionMode_ != 0 && definitionMode_ != 1 && definitionMode_ != 2 && definitionMode_ != 4)
        definitionMode_ = 1;
    // One preset carries three sets of fields, told apart by their last digit: 1 for the camera, 2
    // for a window, 3 for the screen. In mode 2 a window therefore reads
    // highDefinition.videorate2, and gets 800 if that is empty.
    const AV_PARMS::Definition& p = definitionMode_ == 2   ? params_.highDefinition
                                    : definitionMode_ == 4 ? params_.standardDefinition
                                                           : params_.superDefinition;
    switch (index) {
        case kCamera:
            SetFps(profile, p.fps1, "20", 20);
            SetVideoNum(profile, "VBitrate", Num(p.videorate1, 900));
            SetVideoNum(profile, "DefaultScaleCX", Num(p.outputwidth1, 960));
            SetVideoNum(profile, "OutputCX", Num(p.outputwidth1, 960));
            SetVideoNum(profile, "DefaultScaleCY", Num(p.outputheight1, 544));
            SetVideoNum(profile, "OutputCY", Num(p.outputheight1, 544));
            break;
        case kWindow:
            SetFps(profile, p.fps2, "15", 15);
            SetVideoNum(profile, "VBitrate", Num(p.videorate2, 800));
            SetVideoNum(profile, "ScaleCX", Num(p.outputwidth2, 1280));
            SetVideoNum(profile, "OutputCX", Num(p.outputwidth2, 1280));
            SetVideoNum(profile, "ScaleCY", Num(p.outputheight2, 720));
            SetVideoNum(profile, "OutputCY", Num(p.outputheight2, 720));
            break;
        case kScreen:
            // These fallbacks differ from those of createProfile: with empty parameters the screen
            // starts with 10 frames and 800, and leaves getProfile with 15 and 900.
            SetFps(profile, p.fps3, "15", 15);
            SetVideoNum(profile, "VBitrate", Num(p.videorate3, 900));
            SetVideoNum(profile, "ScaleCX", Num(p.outputwidth3, 1280));
            SetVideoNum(profile, "OutputCX", Num(p.outputwidth3, 1280));
            SetVideoNum(profile, "ScaleCY", Num(p.outputheight3, 720));
            SetVideoNum(profile, "OutputCY", Num(p.outputheight3, 720));
            break;
        case kMedia:
            // Media borrows the screen's bitrate field but keeps its own fallback and its fixed
            // 640x480.
            SetVideoNum(profile, "VBitrate", Num(p.videorate3, 1200));
            break;
        default:
            break;
    }
}

}  // namespace avmanager
