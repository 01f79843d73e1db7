// The video handle: its video output, its frame pipeline, its information and its callbacks.
#include "avmanager/avhandle/tVideoHandle.h"

#include "common/ObsExt.h"
#include "common/VideoFrameOutput.h"
#include "util/OnairLog.h"

#define LOG_INIT_START "start video init handle. ->type:%d"
#define LOG_ALREADY_INIT "already init handle."
#define LOG_OPEN_FAIL "open video output fail. ->type:%d"
#define LOG_INIT_SUCCESS "video handle init success. ->type:%d"
#define LOG_UNINIT_START "start video unit handle. ->type:%d"
#define LOG_UNINIT_FINISH "video handle unit finish. ->type:%d"
#define LOG_INFO_NULL "get video(t:%d) info. - nullptr !!!"
// Here cx and cy carry the profile's default size and w and h the camera source's own size, so the
// line shows both candidates and not which one was reported.
#define LOG_INFO_CAMERA "get video(t:%d) info. - HW(cx:%d,cy:%d,w:%d,h:%d) # FPS(%d,%d) - c:%p,s:%p"
#define LOG_INFO_OUTPUT "get video(t:%d) info. - HW(w:%d,h:%d) # FPS(%d,%d) - c:%p,s:%p"
#define LOG_SET_CB_FAIL "video handle set cb fail. #device:%p,core:%p,type:%d"
#define LOG_SET_CB_SUCCESS "video handle set cb success. #type:%d"
#define LOG_SET_PRE_FAIL "video handle set video pretreatment cb fail. #device:%p,core:%p,type:%d"
#define LOG_ENCRYPT "invoke video handle encrypt"
#define LOG_ENCRYPT_SUCCESS "video set encryp success. ->type:%d,encrypt:%d"
#define LOG_ENCRYPT_FAIL "video set encryp fail."

namespace avmanager {

namespace {

// Section and key names in the device's profile: the bitrate and default size are read from the
// "Video" section, and the encryption flag is written to "Output". Changing a spelling here
// silently detaches the handle from values stored under the old name.
constexpr char kVideo[] = "Video";
constexpr char kOutput[] = "Output";
constexpr char kVBitrate[] = "VBitrate";
constexpr char kDefaultScaleCX[] = "DefaultScaleCX";
constexpr char kDefaultScaleCY[] = "DefaultScaleCY";
constexpr char kIsEncrypt[] = "is_encrypt";

}  // namespace

// The run flag drops before the wake-up so that a thread roused from its sleep finds it already
// false. After uninit the pipeline is null and this returns at once; otherwise the device and its
// core must still be alive here, because both are dereferenced.
tVideoHandle::~tVideoHandle() {
    if (pipeline_ == nullptr || device_ == nullptr || device_->core == nullptr) return;
    device_->core->video_run.store(false);
    obs_func::video_sleep_wake(device_->core);
    pipeline_.reset();
}

// Opens the output first, then publishes it to the source and the core, and starts the pipeline
// last, so that the frame threads find the device, the output and the run flag in place. A null
// device is logged as kind -1 and refused.
bool tVideoHandle::init(AVDeviceEntry* device) {
    const int kind = device != nullptr ? device->kind : -1;
    ONAIR_LOGI(LOG_INIT_START, kind);
    // An open output is the mark of an initialised handle. A second init is refused without
    // touching the running one; uninit must come first.
    if (output_.output() != nullptr) {
        ONAIR_LOGW(LOG_ALREADY_INIT);
        return false;
    }
    if (device == nullptr || device->core == nullptr || !output_.open(device->core, device->profile)) {
        // Closing after a failed open leaves no half-open output behind, which the check above
        // would otherwise take for an initialised handle on the next try.
        output_.close();
        ONAIR_LOGE(LOG_OPEN_FAIL, kind);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        device_ = device;
    }
    video_t* video = output_.output();
    // setEncrypt reaches the output through this pointer on the source, so a device without a
    // source can run its pipeline but cannot take the encryption flag.
    if (device->source != nullptr && device->source->obsSource() != nullptr)
        device->source->obsSource()->video_output = video;
    device->core->video = video;
    device->core->video_run.store(true);
    pipeline_ = std::make_unique<VideoPipeline>(static_cast<IVideoPipelineHost*>(this), device->core, video);
    pipeline_->start();
    ONAIR_LOGI(LOG_INIT_SUCCESS, kind);
    return true;
}

// Teardown runs in the reverse order of init: end the pipeline, detach the output from source and
// core, then close it. Closing earlier would pull the output from under threads still using it.
// The kind argument serves the log lines alone; the device comes from device_.
void tVideoHandle::uninit(int kind) {
    ONAIR_LOGI(LOG_UNINIT_START, kind);
    AVDeviceEntry* device = device_;
    if (device != nullptr && device->core != nullptr) {
        device->core->video_run.store(false);
        obs_func::video_sleep_wake(device->core);
    }
    // Stopped without holding mutex_, because a frame thread may be inside targetSize waiting for
    // that lock, and holding it here could leave the two waiting for each other.
    if (pipeline_ != nullptr) pipeline_->stop();
    pipeline_.reset();
    if (device != nullptr) {
        if (device->source != nullptr && device->source->obsSource() != nullptr)
            device->source->obsSource()->video_output = nullptr;
        if (device->core != nullptr) device->core->video = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        output_.close();
        device_ = nullptr;
    }
    ONAIR_LOGI(LOG_UNINIT_FINISH, kind);
}

// Takes no lock itself: getVideoInfo and targetSize already hold mutex_, which is not recursive,
// so locking again here would deadlock.
std::optional<HandleVideoInfo> tVideoHandle::readVideoInfo(bool log) {
    const struct video_output_info* info = output_.info();
    if (info == nullptr || device_ == nullptr) {
        if (log) ONAIR_LOGW(LOG_INFO_NULL, device_ != nullptr ? device_->kind : -1);
        return std::nullopt;
    }
    HandleVideoInfo out;
    config_t* profile = device_->profile;
    out.format = static_cast<uint32_t>(output_.outputFormat());
    out.fpsNum = info->fps_num;
    out.fpsDen = info->fps_den;
    // Without a profile the bitrate is reported as 0 and the rest of the record is still filled
    // in.
    out.bitrate = profile != nullptr ? static_cast<uint32_t>(config_get_uint(profile, kVideo, kVBitrate)) : 0;
    obs_func::obs_source_t* source = device_->source != nullptr ? device_->source->obsSource() : nullptr;
    void* context = device_->context.get();
    // A camera reports a size chosen between its source and the profile, while other kinds, and a
    // camera without a source, report the size the output was opened with.
    if (device_->kind == kDeviceCamera && source != nullptr) {
        const uint32_t defaultWidth =
            profile != nullptr ? static_cast<uint32_t>(config_get_uint(profile, kVideo, kDefaultScaleCX)) : 0;
        const uint32_t defaultHeight =
            profile != nullptr ? static_cast<uint32_t>(config_get_uint(profile, kVideo, kDefaultScaleCY)) : 0;
        const uint32_t width = obs_func::obs_source_get_width(source);
        const uint32_t height = obs_func::obs_source_get_height(source);
        // The default pair wins as soon as it is smaller in either dimension, and width and height
        // are taken from the same pair, never mixed. A default of 1280x720 with a 1920x1080 camera
        // gives 1280x720; a default of 1920x1080 with a 640x480 camera gives 640x480.
        const bool useDefault = defaultWidth < width || defaultHeight < height;
        out.width = useDefault ? defaultWidth : width;
        out.height = useDefault ? defaultHeight : height;
        if (log)
            ONAIR_LOGI(LOG_INFO_CAMERA, kDeviceCamera, defaultWidth, defaultHeight, width, height, out.fpsNum,
                       out.fpsDen, context, static_cast<void*>(source));
        return out;
    }
    out.width = info->width;
    out.height = info->height;
    if (log)
        ONAIR_LOGI(LOG_INFO_OUTPUT, device_->kind, out.width, out.height, out.fpsNum, out.fpsDen, context,
                   static_cast<void*>(source));
    return out;
}

std::optional<HandleVideoInfo> tVideoHandle::getVideoInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    return readVideoInfo(true);
}

// Called by the pipeline to learn the frame size to produce; it gives the same answer as
// getVideoInfo. On false, width and height are left untouched, so the caller must not read them.
bool tVideoHandle::targetSize(uint32_t* width, uint32_t* height) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::optional<HandleVideoInfo> info = readVideoInfo(true);
    if (!info) return false;
    *width = info->width;
    *height = info->height;
    return true;
}

// Hands out the pointer held by output_ without taking mutex_. uninit closes that output, so a
// caller must not keep the pointer beyond it.
video_t* tVideoHandle::videoOutput() { return output_.output(); }

bool tVideoHandle::setCallback(const AVHandleCallback& callback) {
    obs_func::CoreData* core = device_ != nullptr ? device_->core : nullptr;
    if (core == nullptr) {
        ONAIR_LOGI(LOG_SET_CB_FAIL, static_cast<void*>(device_), static_cast<void*>(core), callback.type);
        return false;
    }
    {
        // Function and user data change under one lock, so a frame thread cannot pair the new
        // function with the old user data. Both live in the core, which is why a handle without a
        // device refuses the registration.
        std::lock_guard<std::mutex> lock(core->video_callback_mutex);
        core->video_callback = callback.callback;
        core->video_param = callback.userData;
    }
    ONAIR_LOGI(LOG_SET_CB_SUCCESS, callback.type);
    return true;
}

bool tVideoHandle::setPretreatmentCallback(const AVHandleCallback& callback) {
    obs_func::CoreData* core = device_ != nullptr ? device_->core : nullptr;
    if (core == nullptr) {
        ONAIR_LOGI(LOG_SET_PRE_FAIL, static_cast<void*>(device_), static_cast<void*>(core), callback.type);
        return false;
    }
    // The same lock as for the frame callback, but separate slots, so setting one callback leaves
    // the other in place.
    std::lock_guard<std::mutex> lock(core->video_callback_mutex);
    core->pretreatment_callback = callback.callback;
    core->pretreatment_param = callback.userData;
    return true;
}

void tVideoHandle::setEncrypt(bool encrypt) {
    ONAIR_LOGI(LOG_ENCRYPT);
    obs_func::obs_source_t* source =
        device_ != nullptr && device_->source != nullptr ? device_->source->obsSource() : nullptr;
    // The source's output pointer is set by init and cleared by uninit, so outside that span the
    // call logs a failure and changes nothing, the profile included.
    if (source == nullptr || source->video_output == nullptr) {
        ONAIR_LOGI(LOG_ENCRYPT_FAIL);
        return;
    }
    video_output_set_encrypt(source->video_output, encrypt);
    if (device_->profile != nullptr) config_set_bool(device_->profile, kOutput, kIsEncrypt, encrypt);
    ONAIR_LOGI(LOG_ENCRYPT_SUCCESS, device_->kind, encrypt ? 1 : 0);
}

}  // namespace avmanager
