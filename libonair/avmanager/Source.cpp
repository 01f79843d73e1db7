// A device's capture source in its private core context, and the registrations of the engine's compiled-in kinds.
#include "avmanager/Source.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/ModuleTable.h"
#include "common/ObsSource.h"

namespace avmanager {

namespace {

// Registers the compiled-in source, output and encoder kinds, then runs a single capture source
// inside the given core context. The constructor registers the kinds, since create can only make a
// source the context knows. After create, the setters write into the source's settings and apply
// them through ChangeSettings, with sizes and rates taken from the profile; the sound-carrying
// kinds are also bound to an output channel. The members source_ and kind_ link the steps: without
// a source the setters return false, and release undoes the binding before it gives the source
// back.
constexpr char kVideo[] = "Video";
constexpr char kScaleCX[] = "ScaleCX";
constexpr char kScaleCY[] = "ScaleCY";
constexpr char kOutputCX[] = "OutputCX";
constexpr char kOutputCY[] = "OutputCY";
constexpr char kFpsNum[] = "FPSNum";
constexpr char kFpsInt[] = "FPSInt";
constexpr char kFpsCommon[] = "FPSCommon";

constexpr char kActive[] = "active";
constexpr char kScaleWidth[] = "scalewidth";
constexpr char kScaleHeight[] = "scaleheight";
constexpr char kLeft[] = "left";
constexpr char kTop[] = "top";
constexpr char kRight[] = "right";
constexpr char kBottom[] = "bottom";
constexpr char kHandle[] = "handle";
constexpr char kFps[] = "fps";
constexpr char kCaptureStyle[] = "capturewtyle";
constexpr char kLooping[] = "looping";
constexpr char kIsLocalFile[] = "is_local_file";
constexpr char kAdvanced[] = "advanced";
constexpr char kLocalFile[] = "local_file";
constexpr char kResType[] = "res_type";
constexpr char kResolution[] = "resolution";
constexpr char kVideoDeviceId[] = "video_device_id";
constexpr char kRealFps[] = "realfps";
constexpr char kDeviceId[] = "device_id";

constexpr char kX264[] = "obs_x264";
constexpr char kH264[] = "h264";
constexpr char kFdkAac[] = "libfdk_aac";
constexpr char kAac[] = "AAC";

// Each sound-carrying kind has its own channel, so one does not displace another. The setters bind
// a channel and release clears it, so both must use the same number.
constexpr uint32_t kMicrophoneChannel = 0;
constexpr uint32_t kSpeakerChannel = 1;
constexpr uint32_t kMediaChannel = 2;

// The callbacks a registration takes from a module's row.
enum Member : uint32_t {
    // One bit per callback, so that a row can list its callbacks as a single mask.
    kName = 1u << 0,
    kCreate = 1u << 1,
    kDestroy = 1u << 2,
    kWidth = 1u << 3,
    kHeight = 1u << 4,
    kDefaults = 1u << 5,
    kProperties = 1u << 6,
    kUpdate = 1u << 7,
    kShow = 1u << 8,
    kHide = 1u << 9,
    kActivate = 1u << 10,
    kDeactivate = 1u << 11,
    kTick = 1u << 12,
};

// Describes what a kind registers with: its id, flags and choice of callbacks come from here, the
// callback pointers from the module's row.
struct SourceKindRow {
    const char* id;
    uint32_t flags;  // libobs output flags
    // A mask of Member bits. A callback the module offers but this mask leaves out is not
    // registered.
    uint32_t members;
};

// Sound has no picture, so the size and tick callbacks are left out.
constexpr uint32_t kAudioMembers = kName | kCreate | kDestroy | kDefaults | kProperties | kUpdate;
constexpr uint32_t kCaptureMembers =
    kName | kCreate | kDestroy | kUpdate | kTick | kWidth | kHeight | kDefaults | kProperties;

// 135: video, audio, asynchronous, do-not-duplicate; 642: audio, do-not-duplicate, do-not-self-monitor;
// 141: video, asynchronous, custom-draw, do-not-duplicate; 13: video, asynchronous, custom-draw.
constexpr SourceKindRow kSourceKinds[] = {
    {"dshow_input", 135,
     kName | kCreate | kDestroy | kWidth | kHeight | kDefaults | kProperties | kUpdate | kShow | kHide},
    {"wasapi_input_capture", 642, kAudioMembers},
    {"wasapi_output_capture", 642, kAudioMembers},
    {"waveaudio_input_capture", 642, kAudioMembers},
    {"monitor_capture", 141, kCaptureMembers},
    {"window_capture", 13, kCaptureMembers},
    {"ffmpeg_source", 135, kName | kCreate | kDestroy | kUpdate | kActivate | kDeactivate | kDefaults | kProperties},
};

// Kind id and source name by kind index.
struct CreateRow {
    const char* id;
    const char* name;
};
// Indexed directly by kind, so the order of the rows is fixed. Row 0 is a filler because kinds
// start at 1; index 4 gives "waveaudio_input_capture" with the name "audio".
constexpr CreateRow kCreateRows[] = {
    {nullptr, nullptr},
    {"dshow_input", "video"},
    {"window_capture", "video"},
    {"monitor_capture", "video"},
    {"waveaudio_input_capture", "audio"},
    {"wasapi_output_capture", "audio"},
    {"ffmpeg_source", "media"},
};

// Starts from a zeroed record and copies only what the mask allows, so a callback that was not
// chosen stays null.
obs_func::obs_source_info SourceInfoFromRow(const SourceKindRow& kind, const obs_func::obs_source_info& row) {
    obs_func::obs_source_info info{};
    // Id and flags come from the table above, not from the module's row, so a change to the
    // module's own flags has no effect here.
    info.id = kind.id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = kind.flags;
    const uint32_t m = kind.members;
    if (m & kName) info.get_name = row.get_name;
    if (m & kCreate) info.create = row.create;
    if (m & kDestroy) info.destroy = row.destroy;
    if (m & kWidth) info.get_width = row.get_width;
    if (m & kHeight) info.get_height = row.get_height;
    if (m & kDefaults) info.get_defaults = row.get_defaults;
    if (m & kProperties) info.get_properties = row.get_properties;
    if (m & kUpdate) info.update = row.update;
    if (m & kShow) info.show = row.show;
    if (m & kHide) info.hide = row.hide;
    if (m & kActivate) info.activate = row.activate;
    if (m & kDeactivate) info.deactivate = row.deactivate;
    if (m & kTick) info.video_tick = row.video_tick;
    // The pointer is shared with the module's row, not duplicated.
    info.type_data = row.type_data;
    return info;
}

// This output takes raw frames, hence raw_video and raw_audio and no encoded_packet.
struct obs_output_info RawOutputFromRow(const struct obs_output_info& row) {
    struct obs_output_info info {};
    info.id = "ffmpeg_output";
    info.flags = OBS_OUTPUT_VIDEO | OBS_OUTPUT_AUDIO;  // 3
    info.get_name = row.get_name;
    info.create = row.create;
    info.destroy = row.destroy;
    info.start = row.start;
    info.stop = row.stop;
    info.raw_video = row.raw_video;
    info.raw_audio = row.raw_audio;
    info.type_data = row.type_data;
    return info;
}

// Takes packets that are already encoded, hence encoded_packet in place of the two raw callbacks.
struct obs_output_info MuxerOutputFromRow(const struct obs_output_info& row) {
    struct obs_output_info info {};
    info.id = "ffmpeg_muxer";
    info.flags = OBS_OUTPUT_VIDEO | OBS_OUTPUT_AUDIO | OBS_OUTPUT_ENCODED | OBS_OUTPUT_MULTI_TRACK;  // 23
    info.get_name = row.get_name;
    info.create = row.create;
    info.destroy = row.destroy;
    info.start = row.start;
    info.stop = row.stop;
    info.encoded_packet = row.encoded_packet;
    info.get_properties = row.get_properties;
    info.type_data = row.type_data;
    return info;
}

void RegisterEncoder(const char* id, enum obs_encoder_type type, const char* codec) {
    struct obs_encoder_info info {};
    // An encoder whose module is not in the table is skipped without an error.
    if (!obs_func::ModuleTable::Encoder(id, &info)) return;
    // The rest of the row is kept as it is; only the id, the type, the codec and the type data's
    // free callback are replaced.
    info.id = id;
    info.type = type;
    info.codec = codec;
    info.free_type_data = nullptr;  // the row keeps its type data; libobs frees it on every refused repeat
    obs_register_encoder_s(&info, sizeof(info));
}

// Without a profile each value reads as 0. With one, an explicitly set value wins over the
// default.
uint64_t ProfileUint(config_t* profile, const char* key) {
    return profile != nullptr ? config_get_uint(profile, kVideo, key) : 0;
}

// Fetches the source's settings, lets `change` write them and applies them; false without a source or settings.
bool ChangeSettings(obs_func::obs_source_t* source, const std::function<void(obs_data_t*)>& change) {
    // This test covers the time before create and after release, so the setters need no check of
    // their own.
    if (source == nullptr) return false;
    obs_data_t* settings = obs_func::obs_source_get_settings(source);
    if (settings == nullptr) return false;
    change(settings);
    // The update has to come before the release, while this function still holds its reference to
    // the settings.
    obs_func::obs_source_update(source, settings);
    obs_data_release(settings);
    return true;
}

}  // namespace

// Keeps both pointers as given. Either may be null: without a context no source can be made, and
// without a profile sizes read as 0.
Source::Source(obs_func::CoreContext* context, config_t* profile) : context_(context), profile_(profile) {
    registerKinds();
}

void Source::registerKinds() {
    if (context_ != nullptr) {
        for (const SourceKindRow& kind : kSourceKinds) {
            obs_func::obs_source_info row{};
            // A kind without a module row is passed over and the others still register; create can
            // then fail for that kind alone.
            if (!obs_func::ModuleTable::Source(kind.id, &row)) continue;
            const obs_func::obs_source_info info = SourceInfoFromRow(kind, row);
            context_->registerSource(&info, sizeof(info));
        }
        // Serves both lookups in turn, and is read only after the lookup that filled it has
        // succeeded.
        struct obs_output_info row {};
        if (obs_func::ModuleTable::Output("ffmpeg_output", &row)) {
            const struct obs_output_info info = RawOutputFromRow(row);
            context_->registerOutput(&info, sizeof(info));
        }
        if (obs_func::ModuleTable::Output("ffmpeg_muxer", &row)) {
            const struct obs_output_info info = MuxerOutputFromRow(row);
            context_->registerOutput(&info, sizeof(info));
        }
    }
    // libobs registers encoders only into a running global core; repeats it refuses with its own warning.
    if (!obs_initialized()) return;
    // These two go to the global libobs core and not to the private context, so they are tried
    // even when context_ is null.
    RegisterEncoder(kX264, OBS_ENCODER_VIDEO, kH264);
    RegisterEncoder(kFdkAac, OBS_ENCODER_AUDIO, kAac);
}

obs_func::obs_source_t* Source::create(int kindIndex) {
    // One object holds one source at a time; a second create returns null until release has run.
    if (context_ == nullptr || source_ != nullptr) return nullptr;
    // Must come before the table lookup: it keeps the index within 1 to 6, and so off the filler
    // row and inside the array.
    if (kindIndex < kSourceCamera || kindIndex > kSourceMedia) return nullptr;
    const CreateRow& row = kCreateRows[kindIndex];
    obs_func::obs_source_t* source = context_->createSource(row.id, row.name, nullptr, nullptr);
    if (source == nullptr) return nullptr;
    // A capture kind whose module is not installed (or whose module made nothing) would capture nothing: the
    // context's error lines say why, and the device does not open. A media file is played by its handle; its source
    // only stands in the context.
    if (source->data == nullptr && kindIndex != kSourceMedia) {
        // Nothing has been stored in the members yet, so after this the object is as before and
        // create may be called again.
        context_->releaseSource(source);
        return nullptr;
    }
    // Set only after the last check. release and setDevice both choose their path by this value.
    kind_ = kindIndex;
    source_ = source;
    source->kind_index = kindIndex;
    // The fields from here on are cleared so that a new source starts with no outputs attached and
    // zero counts.
    source->video_output = nullptr;
    source->audio_output = nullptr;
    std::fill(std::begin(source->counters), std::end(source->counters), 0);
    std::fill(std::begin(source->words), std::end(source->words), 0);
    return source;
}

// Does nothing without a source, so a second call is harmless.
void Source::release() {
    if (context_ == nullptr || source_ == nullptr) return;
    // The channel is emptied before the source goes, so that it does not still refer to a released
    // source. Camera, window and screen have no channel to clear.
    if (kind_ == kSourceMicrophone) context_->setOutputSource(kMicrophoneChannel, nullptr);
    if (kind_ == kSourceSpeaker) context_->setOutputSource(kSpeakerChannel, nullptr);
    if (kind_ == kSourceMedia) context_->setOutputSource(kMediaChannel, nullptr);
    context_->releaseSource(source_);
    // Makes later setter calls return false and lets create run again.
    source_ = nullptr;
}

// The rectangle is passed on unchanged; only the target size comes from the profile. A screen
// profile with no sizes from the room gives 1280x720. The "active" setting is left as it was.
bool Source::setScale(int left, int top, int right, int bottom) {
    return ChangeSettings(source_, [&](obs_data_t* settings) {
        obs_data_set_int(settings, kScaleWidth, static_cast<long long>(ProfileUint(profile_, kScaleCX)));
        obs_data_set_int(settings, kScaleHeight, static_cast<long long>(ProfileUint(profile_, kScaleCY)));
        obs_data_set_int(settings, kLeft, left);
        obs_data_set_int(settings, kTop, top);
        obs_data_set_int(settings, kRight, right);
        obs_data_set_int(settings, kBottom, bottom);
    });
}

bool Source::setWindow(intptr_t window, int fps, int captureStyle) {
    return ChangeSettings(source_, [&](obs_data_t* settings) {
        obs_data_set_bool(settings, kActive, true);
        // Settings hold numbers and not pointers, so the window handle travels as a 64-bit
        // integer.
        obs_data_set_int(settings, kHandle, static_cast<long long>(window));
        // Written here as well as in setScale, so a window gets its target size without a separate
        // setScale call.
        obs_data_set_int(settings, kScaleWidth, static_cast<long long>(ProfileUint(profile_, kScaleCX)));
        obs_data_set_int(settings, kScaleHeight, static_cast<long long>(ProfileUint(profile_, kScaleCY)));
        obs_data_set_int(settings, kFps, fps);
        obs_data_set_int(settings, kCaptureStyle, captureStyle);
    });
}

bool Source::setMediaFile(const std::string& path, bool looping) {
    const bool written = ChangeSettings(source_, [&](obs_data_t* settings) {
        obs_data_set_bool(settings, kActive, true);
        obs_data_set_bool(settings, kLooping, looping);
        obs_data_set_bool(settings, kIsLocalFile, true);
        obs_data_set_bool(settings, kAdvanced, false);
        obs_data_set_string(settings, kLocalFile, path.c_str());
    });
    // Bound only once the file is in the settings. A successful write implies a source, and create
    // makes one only with a context, so context_ needs no test.
    if (written) context_->setOutputSource(kMediaChannel, source_);
    return written;
}

// The meaning of the text depends on the kind: a device id for camera, microphone and speaker, a
// file path for media.
bool Source::setDevice(const std::string& deviceId) {
    switch (kind_) {
        case kSourceCamera: {
            long long realFps = 0;
            const bool written = ChangeSettings(source_, [&](obs_data_t* settings) {
                // Two int values, the "x" and the end mark take at most 24 characters, so 64 is
                // ample. An output size of 960 by 544 gives "960x544".
                char resolution[64];
                std::snprintf(resolution, sizeof(resolution), "%dx%d",
                              static_cast<int>(ProfileUint(profile_, kOutputCX)),
                              static_cast<int>(ProfileUint(profile_, kOutputCY)));
                obs_data_set_int(settings, kResType, 1);
                obs_data_set_string(settings, kResolution, resolution);
                obs_data_set_string(settings, kVideoDeviceId, deviceId.c_str());
                obs_data_set_bool(settings, kActive, true);
            });
            if (!written) return false;
            // Fetched again after the update, so that the rate read is the one present once the
            // new device has been applied.
            obs_data_t* settings = obs_func::obs_source_get_settings(source_);
            realFps = obs_data_get_int(settings, kRealFps);
            obs_data_release(settings);
            if (profile_ == nullptr) return true;
            // The lower rate wins: a device at 15 under a profile at 20 gives 15, and a device at
            // 30 gives 20. The result goes back into FPSNum, so it is also the ceiling for the
            // next call until the profile's rate is set anew.
            const long long fps = std::min(realFps, static_cast<long long>(ProfileUint(profile_, kFpsNum)));
            // All three rate keys change together to stay in step. They are written as defaults,
            // so an explicitly set rate still wins.
            config_set_default_string(profile_, kVideo, kFpsCommon, std::to_string(fps).c_str());
            config_set_default_uint(profile_, kVideo, kFpsInt, static_cast<uint64_t>(fps));
            config_set_default_uint(profile_, kVideo, kFpsNum, static_cast<uint64_t>(fps));
            return true;
        }
        case kSourceMicrophone:
        case kSourceSpeaker: {
            const bool written = ChangeSettings(source_, [&](obs_data_t* settings) {
                obs_data_set_string(settings, kDeviceId, deviceId.c_str());
                obs_data_set_bool(settings, kActive, true);
            });
            // The channel is bound only after the device id has been applied; a failed write
            // leaves the channel as it was.
            if (written)
                context_->setOutputSource(kind_ == kSourceMicrophone ? kMicrophoneChannel : kSpeakerChannel, source_);
            return written;
        }
        case kSourceMedia:
            // A file opened this way always loops; setMediaFile lets the caller choose.
            return setMediaFile(deviceId, true);
        default:
            // Windows and screens end up here, as they are not chosen by a device id; a window is
            // given through setWindow.
            return false;
    }
}

}  // namespace avmanager
