// The camera source: configuration from settings, the size guess, the action thread and frame and audio delivery.
#include "module/win-dshow/DShowInput.h"

#include <media-io/video-io.h>
#include <util/dstr.h>
#include <util/platform.h>
#include <util/threading.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "avcore/CaptureCalls.h"
#include "base/TextConv.h"
#include "common/EngineFormats.h"
#include "common/ModuleTable.h"
#include "module/win-dshow/CaptureMatch.h"
#include "module/win-dshow/DShowProperties.h"
#include "win/Com.h"
#include "win/Message.h"

namespace win_dshow {

namespace {

// Runs a camera as an asynchronous source: settings choose and start a device, and the device's
// callbacks push frames and audio to libobs. Activate does the whole start under deviceMutex_,
// called either directly from Update or on the action thread, which takes queued actions in order.
// Show, Hide and SetActiveState only queue actions. DeliverVideo and DeliverAudio wrap the
// device's buffers in frame_ and audio_ without copying them. The destructor queues Shutdown and
// waits for the action thread to end.
constexpr char kFile[] = "DShowInput.cpp";
constexpr char kId[] = "dshow_input";
constexpr char kDisplayName[] = "VideoCaptureDevice";
constexpr char kThreadName[] = "win-dshow: DShowThread";
// Asynchronous, because frames are pushed when the device delivers them and not drawn on request.
constexpr uint32_t kFlags = OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_ASYNC | OBS_SOURCE_DO_NOT_DUPLICATE;

constexpr char kVideoDeviceId[] = "video_device_id";
constexpr char kResType[] = "res_type";
constexpr char kResolution[] = "resolution";
constexpr char kFrameInterval[] = "frame_interval";
constexpr char kVideoFormat[] = "video_format";
constexpr char kBuffering[] = "buffering";
constexpr char kFlip[] = "flip_vertically";
constexpr char kAudioOutputMode[] = "audio_output_mode";
constexpr char kUseCustomAudio[] = "use_custom_audio_device";
constexpr char kAudioDeviceId[] = "audio_device_id";
constexpr char kColorSpace[] = "color_space";
constexpr char kColorRange[] = "color_range";
constexpr char kDeactivateWhenNotShowing[] = "deactivate_when_not_showing";
constexpr char kActive[] = "active";
constexpr char kRealFps[] = "realfps";

constexpr char kCreateFailed[] = "[f:%s:%d][ERROR] Could not create device '%s': %s";
constexpr char kDecodeFailed[] = "[f:%s:%d][WARN] %s: DecodeDeviceId failed";
constexpr char kEnumStart[] = "[f:%s:%d][INFO] 1/4 ds Enum Video Devices config.video_device_id:'%s'";
constexpr char kEnumDevice[] = "[f:%s:%d][INFO] 1/4 ds Enum Video Devices config.device name:'%s', path:'%s'";
constexpr char kEnumCap[] =
    "[f:%s:%d][INFO] 1/4_BUG ds update config. idx:%2d f:%3d(%s) minXY:%dx%d=%.4f maxXY:%dx%d=%.4f   "
    "Interval:%lld,%lld ";
constexpr char kGetDeviceFailed[] = "[f:%s:%d][WARN] %s: data.GetDevice failed";
constexpr char kResolutionInvalid[] = "[f:%s:%d][WARN] %s: ResolutionValid failed";
constexpr char kCustomSize[] = "[f:%s:%d][INFO] 1/4_BUG ds custom config: size(%s) -> %dx%d";
constexpr char kCustomIntervalAuto[] = "[f:%s:%d][INFO] 1/4_BUG ds custom config: interval:%d/%d";
constexpr char kCustomInterval[] = "[f:%s:%d][INFO] 1/4_BUG ds custom config: interval:%d";
constexpr char kCustomMatch[] = "[f:%s:%d][INFO] 1/4_BUG ds custom config: format:%d match:%d";
constexpr char kGuessSuccess[] = "[f:%s:%d][INFO] Guess Video Config success w:%d, h:%d, inter:%ld, format:%d";
constexpr char kGuessError[] = "[f:%s:%d][ERROR] Guess Video Config err";
constexpr char kSetVideoFailed[] = "[f:%s:%d][WARN] %s: device.SetVideoConfig failed";
constexpr char kSetVideoXrgbFailed[] = "[f:%s:%d][WARN] %s: device.SetVideoConfig (XRGB) failed";
constexpr char kRule[] = "[f:%s:%d][INFO] ---------------------------------";
constexpr char kSettingsUpdated[] =
    "[f:%s:%d][INFO] [DShow Device: '%s'] settings updated: \n\tvideo device: %s\n\tvideo path: %s\n\tresolution: "
    "%dx%d\n\tfps: %0.2f (interval: %lld)\n\tformat: %d/%d/%s";
constexpr char kUsingDeviceAudio[] = "[f:%s:%d][INFO] \tusing video device audio: %s";
constexpr char kAudioDevice[] = "[f:%s:%d][INFO] \taudio device: %s";
constexpr char kAudioFormat[] = "[f:%s:%d][INFO] \tsample rate: %d\n\tchannels: %d\n\taudio type: %s";
constexpr char kResetFailed[] = "[f:%s:%d][INFO] 1/4_BUG device resetGraph. failed";
constexpr char kVideoFailed[] = "[f:%s:%d][WARN] %s: Video configuration failed";
constexpr char kAudioFailed[] = "[f:%s:%d][WARN] %s: Audio configuration failed, ignoring audio";
constexpr char kConnectFailed[] = "[f:%s:%d][INFO] 1/4_BUG device ConnectFilters. failed";
constexpr char kStartFailed[] = "[f:%s:%d][INFO] 1/4_BUG device Start. failed";
constexpr char kParametersFailed[] = "[f:%s:%d][ERROR] Failed to get video format parameters for video format %u";
constexpr char kActivated[] =
    "[f:%s:%d][INFO] ds Activate format. args color:%d range:%d WxH:%ux%u matrix:%.2f/%.2f/%.2f "
    "r_min:%.2f/%.2f/%.2f r_max:%.2f/%.2f/%.2f";
constexpr char kSrcConfig[] = "[f:%s:%d][INFO] 1/4_BUG ds capture data src config. WxH:%dx%d range:%d format:%d";
constexpr char kDecConfig[] = "[f:%s:%d][INFO] 1/4_BUG ds capture data dec config. WxH:%dx%d fps:%lld format:%d/%d";
constexpr char kFrameCount[] = "[f:%s:%d][INFO] capture camera frames:%d";

// Device times and intervals count in 100 ns units, so an interval of 333333 is about 30 frames
// per second.
constexpr int64_t kUnitsPerSecond = 10000000;
// Ten seconds in nanoseconds, the unit of os_gettime_ns.
constexpr uint64_t kFrameCountPeriodNs = 10000000000ull;
constexpr uint32_t kUnbufferedFlag = 1;  // the source flag "unbuffered"

struct GuessStep {
    bool parsed;  // the parsed size, else the fixed one
    int width;
    int height;
    int minRate;
};
// Tried from top to bottom until one fits: the size from the settings first, then fixed sizes,
// each at 15 frames per second or more before settling for 10.
constexpr GuessStep kGuessSteps[] = {
    {true, 0, 0, 15},      {true, 0, 0, 10},      {false, 960, 540, 15}, {false, 960, 540, 10},
    {false, 640, 360, 15}, {false, 640, 360, 10}, {false, 640, 480, 15}, {false, 640, 480, 10},
};

using DShow::AudioFormat;
using DShow::VideoFormat;

std::string Text(obs_data_t* settings, const char* key) {
    const char* value = obs_data_get_string(settings, key);
    // Building a std::string from a null pointer is undefined, so null becomes an empty text.
    return value != nullptr ? value : "";
}

bool EqualsIgnoringCase(const std::string& a, const char* b) { return astrcmpi(a.c_str(), b) == 0; }

// Only the text is lowered; the part must be passed in lower case or it cannot match.
bool ContainsIgnoringCase(const std::wstring& text, const wchar_t* part) {
    std::wstring lower = text;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower.find(part) != std::wstring::npos;
}

// Decides the automatic buffering mode from the delivered format and the device name, so the
// configuration must be complete before it is asked.
bool IsBufferingDevice(const DShow::VideoConfig& config) {
    if (config.format == VideoFormat::MJPEG || config.format == VideoFormat::H264) return true;
    return ContainsIgnoringCase(config.name, L"elgato") || ContainsIgnoringCase(config.name, L"stream engine");
}

const char* AudioModeName(DShow::AudioOutputMode mode) {
    switch (mode) {
        case DShow::AudioOutputMode::Capture:
            return "Capture";
        case DShow::AudioOutputMode::DirectSound:
            return "DirectSound";
        case DShow::AudioOutputMode::WaveOut:
            return "WaveOut";
    }
    // Reached when the mode, which is cast from an integer setting, is none of the named values.
    return "";
}

// Bytes the plane layout of `format` reads for a w x h frame; 0 for a format delivered without a layout.
uint64_t LayoutBytes(VideoFormat format, uint64_t w, uint64_t h) {
    switch (format) {
        case VideoFormat::ARGB:
        case VideoFormat::XRGB:
            return w * h * 4;
        case VideoFormat::I420:
        case VideoFormat::YV12:
            // Two chroma planes of a quarter of the area each: 640x480 needs 307200 + 2 * 76800 =
            // 460800 bytes. The 64-bit arguments keep large sizes from overflowing.
            return w * h + 2 * ((w * h) / 4);
        case VideoFormat::NV12:
            return w * h + w * (h / 2);
        case VideoFormat::Y800:
            return w * h;
        case VideoFormat::YVYU:
        case VideoFormat::YUY2:
        case VideoFormat::UYVY:
        case VideoFormat::HDYC:
            return w * h * 2;
        default:
            return 0;
    }
}

const char* GetDShowInputName(void*) { return kDisplayName; }

void* CreateDShowInput(obs_data_t* settings, obs_func::obs_source_t* source) {
    // Exceptions stop here instead of passing into the library that called back. A null result
    // reports the failure, and the callbacks below that take the record test for it.
    try {
        return new DShowInput(settings, source);
    } catch (const std::exception& e) {
        blog(LOG_ERROR, kCreateFailed, kFile, __LINE__, obs_func::obs_source_get_name(source), e.what());
        return nullptr;
    }
}

// Blocks until the action thread has finished, because the destructor joins it.
void DestroyDShowInput(void* data) { delete static_cast<DShowInput*>(data); }

void UpdateDShowInput(void* data, obs_data_t* settings) {
    if (data != nullptr) static_cast<DShowInput*>(data)->Update(settings);
}

void ShowDShowInput(void* data) {
    if (data != nullptr) static_cast<DShowInput*>(data)->Show();
}

void HideDShowInput(void* data) {
    if (data != nullptr) static_cast<DShowInput*>(data)->Hide();
}

uint32_t WidthDShowInput(void* data) { return data != nullptr ? static_cast<DShowInput*>(data)->Width() : 0; }

uint32_t HeightDShowInput(void* data) { return data != nullptr ? static_cast<DShowInput*>(data)->Height() : 0; }

void GetDShowDefaults(obs_data_t* settings) {
    // The value -1 stands for the engine's own frame interval and is resolved in
    // ApplyVideoSettings.
    obs_data_set_default_int(settings, kFrameInterval, -1);
    obs_data_set_default_int(settings, kResType, 0);
    obs_data_set_default_int(settings, kVideoFormat, 0);
    obs_data_set_default_bool(settings, kActive, true);
    // Being neither "709" nor "601", this leaves the choice to the HDYC rule in Activate.
    obs_data_set_default_string(settings, kColorSpace, "default");
    obs_data_set_default_string(settings, kColorRange, "partial");
    obs_data_set_default_int(settings, kAudioOutputMode, 0);
}

obs_properties_t* GetProperties(void* data) { return GetDShowProperties(static_cast<DShowInput*>(data)); }

}  // namespace

DShowInput::DShowInput(obs_data_t* settings, obs_func::obs_source_t* source) : source_(source) {
    // Both callbacks are in place before the thread starts, since that thread may start the
    // device. They capture this, so the object must stay at one address.
    videoConfig_.callback = [this](const DShow::VideoConfig& config, unsigned char* data, uint32_t size, int64_t start,
                                   int64_t) { DeliverVideo(config, data, size, start); };
    audioConfig_.callback = [this](const DShow::AudioConfig& config, unsigned char* data, uint32_t size, int64_t start,
                                   int64_t) { DeliverAudio(config, data, size, start); };
    try {
        thread_ = std::thread([this] { ActionLoop(); });
    } catch (const std::exception&) {
        // Gives the failure a plain message, which CreateDShowInput catches and logs.
        throw std::runtime_error("Failed to create thread");
    }
    // Only records the wish; no device is started here. The first Update or queued Activate does
    // that.
    active_ = obs_data_get_bool(settings, kActive);
}

// Drops actions that have not begun, so Shutdown is the next one taken; an action already running
// is finished first.
DShowInput::~DShowInput() {
    {
        std::lock_guard<std::mutex> lock(actionsMutex_);
        actions_.clear();
        actions_.push_back(Action::Shutdown);
        pending_.Set();
    }
    // The join is outside the lock because ActionLoop needs actionsMutex_ to fetch Shutdown;
    // holding it here would deadlock.
    if (thread_.joinable()) thread_.join();
}

uint64_t DShowInput::EngineFrameInterval() const {
    obs_func::obs_video_info info{};
    if (!obs_func::obs_get_video_info(source_, &info) || info.fps_num == 0) return 0;
    // Multiplies before dividing to keep precision: 30000/1001 frames per second gives 10000000 *
    // 1001 / 30000 = 333666. The zero numerator is ruled out above.
    return static_cast<uint64_t>(kUnitsPerSecond) * info.fps_den / info.fps_num;
}

const char* DShowInput::Name() const {
    const char* name = obs_func::obs_source_get_name(source_);
    // The result goes to %s in log formats, which must not get a null pointer.
    return name != nullptr ? name : "";
}

// Pushing and signalling under one lock pairs with ActionLoop, which resets the event under the
// same lock. A new action therefore cannot slip in between its empty check and its reset and go
// unnoticed.
void DShowInput::PostAction(Action action) {
    std::lock_guard<std::mutex> lock(actionsMutex_);
    actions_.push_back(action);
    pending_.Set();
}

// The device work happens later on the action thread, while the setting and the flag change at
// once. The settings reference taken here is released again.
void DShowInput::SetActiveState(bool active) {
    PostAction(active ? Action::Activate : Action::Deactivate);
    obs_data_t* settings = obs_func::obs_source_get_settings(source_);
    if (settings != nullptr) {
        obs_data_set_bool(settings, kActive, active);
        obs_data_release(settings);
    }
    active_ = active;
}

// While inactive nothing is applied; a later Activate action reads the source's settings afresh.
// When active, the device is restarted on the calling thread, and deviceMutex_ keeps that apart
// from the action thread.
void DShowInput::Update(obs_data_t* settings) {
    if (active_) ActivateOrClear(settings);
}

void DShowInput::Show() {
    if (deactivateWhenNotShowing_ && active_) PostAction(Action::Activate);
}

void DShowInput::Hide() {
    // active_ stays true while hidden, which is how Show knows to start the device again.
    if (deactivateWhenNotShowing_ && active_) PostAction(Action::Deactivate);
}

void DShowInput::ActivateOrClear(obs_data_t* settings) {
    // Sending a null frame removes the last picture, so a failed start does not leave an old image
    // standing.
    if (!Activate(settings)) obs_func::obs_source_output_video(source_, nullptr);
}

// The body of the action thread. It handles window messages as well as actions, because COM
// objects and dialogs living on this thread depend on its message queue being served.
void DShowInput::ActionLoop() {
    os_set_thread_name(kThreadName);
    win::EnsureThreadQueue();
    // COM is set up per thread. The result is kept so that CoUninitialize is called only after a
    // successful start.
    const bool com = win::SUCCEEDED(win::CoInitialize(nullptr));
    for (;;) {
        const uint32_t wait = win::MsgWaitForEvent(pending_, win::INFINITE);
        if (wait == win::WAIT_INPUT) {
            win::MSG msg;
            // Empties the whole queue before waiting again, since a wait may not wake for messages
            // that were already there.
            while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
                win::TranslateMessage(&msg);
                win::DispatchMessage(&msg);
            }
            continue;
        }
        // Any result other than a message or the event ends the thread instead of spinning on a
        // failing wait.
        if (wait != win::WAIT_OBJECT_0) break;
        Action action = Action::None;
        {
            std::lock_guard<std::mutex> lock(actionsMutex_);
            if (!actions_.empty()) {
                action = actions_.front();
                actions_.pop_front();
            }
            // One action is taken per wakeup. With two queued, the event stays set after the
            // first, so the next wait returns at once; it is reset only when the queue is empty.
            if (actions_.empty()) pending_.Reset();
        }
        // Runs without actionsMutex_, so posting an action does not have to wait for slow device
        // work.
        if (!Perform(action)) break;
    }
    if (com) win::CoUninitialize();
}

// Returns false for Shutdown alone, which ends ActionLoop.
bool DShowInput::Perform(Action action) {
    switch (action) {
        case Action::Activate: {
            obs_data_t* settings = obs_func::obs_source_get_settings(source_);
            // No lock is taken here because Activate locks deviceMutex_ itself, and a std::mutex
            // must not be locked twice by one thread.
            ActivateOrClear(settings);
            obs_data_release(settings);
            return true;
        }
        case Action::Deactivate: {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            device_.ResetGraph();
            // Clears the picture once the graph has been reset, so the last frame does not stay on
            // view.
            obs_func::obs_source_output_video(source_, nullptr);
            return true;
        }
        case Action::Shutdown: {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            // The graph is taken down on the action thread before that thread ends and before the
            // destructor's join returns.
            device_.ClearGraph();
            return false;
        }
        case Action::ConfigureVideo:
        case Action::ConfigureAudio:
        case Action::ConfigureCrossbar:
        case Action::ConfigureUpstreamCrossbar: {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            // The dialog type is the distance from ConfigureVideo, which itself gives 0, so the
            // order of the Configure actions must match DialogType.
            const int type = static_cast<int>(action) - static_cast<int>(Action::ConfigureVideo);
            device_.OpenDialog(0, static_cast<DShow::DialogType>(type));
            return true;
        }
        case Action::None:
            return true;
    }
    return true;
}

// Picks the device, settles size, interval and format, and configures the device. Activate calls
// it with deviceMutex_ held and the graph reset. Failures before the videoConfig_ assignments
// leave the previous video configuration in place.
bool DShowInput::ApplyVideoSettings(obs_data_t* settings) {
    const std::string idText = Text(settings, kVideoDeviceId);
    // Stored before the device is looked up, so the show and flip settings take effect even if the
    // lookup fails.
    deactivateWhenNotShowing_ = obs_data_get_bool(settings, kDeactivateWhenNotShowing);
    flip_ = obs_data_get_bool(settings, kFlip);

    DShow::DeviceId id;
    if (!DecodeDeviceId(idText, id)) {
        blog(LOG_WARNING, kDecodeFailed, kFile, __LINE__, Name());
        return false;
    }

    std::vector<DShow::VideoDevice> devices;
    DShow::Device::EnumVideoDevices(devices);
    blog(LOG_INFO, kEnumStart, kFile, __LINE__, idText.c_str());
    const DShow::VideoDevice* selected = nullptr;
    // Goes through the whole list even after a match, so that each device is logged.
    for (const DShow::VideoDevice& device : devices) {
        blog(LOG_INFO, kEnumDevice, kFile, __LINE__, base::WideToUtf8(device.name).c_str(),
             base::WideToUtf8(device.path).c_str());
        for (size_t index = 0; index < device.caps.size(); ++index) {
            const DShow::VideoCapability& cap = device.caps[index];
            const double minRatio = cap.minHeight != 0 ? static_cast<double>(cap.minWidth) / cap.minHeight : 0.0;
            const double maxRatio = cap.maxHeight != 0 ? static_cast<double>(cap.maxWidth) / cap.maxHeight : 0.0;
            blog(LOG_INFO, kEnumCap, kFile, __LINE__, static_cast<int>(index), static_cast<int>(cap.format),
                 VideoFormatName(cap.format), cap.minWidth, cap.minHeight, minRatio, cap.maxWidth, cap.maxHeight,
                 maxRatio, static_cast<long long>(cap.minInterval), static_cast<long long>(cap.maxInterval));
        }
        // Name and path must both match, and the first match wins. The pointer refers into
        // devices, which must not be changed while it is in use.
        if (selected == nullptr && device.name == id.name && device.path == id.path) selected = &device;
    }
    if (selected == nullptr) {
        blog(LOG_WARNING, kGetDeviceFailed, kFile, __LINE__, Name());
        return false;
    }

    int width = 0;
    int height = 0;
    int64_t interval = 0;
    VideoFormat format = VideoFormat::Any;
    const bool custom = obs_data_get_int(settings, kResType) == 1;
    if (custom) {
        const std::string resolution = Text(settings, kResolution);
        if (!ParseResolution(resolution, width, height)) {
            blog(LOG_WARNING, kResolutionInvalid, kFile, __LINE__, Name());
            return false;
        }
        blog(LOG_INFO, kCustomSize, kFile, __LINE__, resolution.c_str(), width, height);
        const bool autoselect = obs_data_has_autoselect_value(settings, kFrameInterval);
        interval = autoselect ? obs_data_get_autoselect_int(settings, kFrameInterval)
                              : obs_data_get_int(settings, kFrameInterval);
        blog(LOG_INFO, kCustomIntervalAuto, kFile, __LINE__, autoselect ? 1 : 0, static_cast<int>(interval));
        // At 30 frames per second this gives 333333. If the engine's rate is unknown it gives 0,
        // and matching then takes a capability's shortest interval.
        if (interval == -1) interval = static_cast<int64_t>(EngineFrameInterval());
        blog(LOG_INFO, kCustomInterval, kFile, __LINE__, static_cast<int>(interval));
        format = static_cast<VideoFormat>(obs_data_get_int(settings, kVideoFormat));
        MatchState state;
        // This result is only logged; the guess below decides the size and interval.
        const bool match = MatchCapabilities(selected->caps, width, height, format, interval, &state);
        blog(LOG_INFO, kCustomMatch, kFile, __LINE__, static_cast<int>(format), match ? 1 : 0);

        bool guessed = false;
        for (const GuessStep& step : kGuessSteps) {
            // Each step starts again from the wanted interval. For "1280x720" on a camera that
            // offers it at an interval of 1000000 only, the first step fails with 10 < 15 and the
            // second accepts it.
            int64_t guessInterval = interval;
            int guessWidth = 0;
            int guessHeight = 0;
            const int wantWidth = step.parsed ? width : step.width;
            const int wantHeight = step.parsed ? height : step.height;
            if (!GuessVideoConfig(*selected, format, wantWidth, wantHeight, guessInterval, step.minRate, guessWidth,
                                  guessHeight)) {
                continue;
            }
            width = guessWidth;
            height = guessHeight;
            interval = guessInterval;
            guessed = true;
            blog(LOG_INFO, kGuessSuccess, kFile, __LINE__, width, height, static_cast<long>(interval),
                 static_cast<int>(format));
            break;
        }
        // With no fitting step, the parsed size and the wanted interval go to the device
        // unchanged, and the device may still refuse them.
        if (!guessed) blog(LOG_ERROR, kGuessError, kFile, __LINE__);
    }

    videoConfig_.name = id.name;
    videoConfig_.path = id.path;
    videoConfig_.deviceFormat = format;
    // In this mode the local size and interval are still 0 and the format is Any.
    videoConfig_.useDeviceDefault = obs_data_get_int(settings, kResType) == 0;
    videoConfig_.width = width;
    videoConfig_.height = height;
    videoConfig_.frameInterval = interval;
    frameCount_ = 0;
    lastCountLog_ = os_gettime_ns();
    // Kept for ApplyAudioSettings, which runs next, when the device list is gone.
    deviceHasAudio_ = selected->audioAttached;
    if (videoConfig_.deviceFormat != VideoFormat::MJPEG) videoConfig_.format = videoConfig_.deviceFormat;

    if (!device_.SetVideoConfig(&videoConfig_)) {
        blog(LOG_WARNING, kSetVideoFailed, kFile, __LINE__, Name());
        return false;
    }
    // MJPEG takes two calls: the first sets the device's compressed format, the second asks for
    // XRGB as the delivered format. DeliverVideo drops frames while the delivered format is MJPEG.
    if (videoConfig_.deviceFormat == VideoFormat::MJPEG) {
        videoConfig_.format = VideoFormat::XRGB;
        if (!device_.SetVideoConfig(&videoConfig_)) {
            blog(LOG_WARNING, kSetVideoXrgbFailed, kFile, __LINE__, Name());
            return false;
        }
    }

    // Read from the configuration after SetVideoConfig and not from the locals, which stay 0 in
    // device-default mode. An interval of 333333 stores 30 in the settings, since the fraction is
    // cut off.
    const double fps = videoConfig_.frameInterval != 0
                           ? static_cast<double>(kUnitsPerSecond) / static_cast<double>(videoConfig_.frameInterval)
                           : 0.0;
    obs_data_set_int(settings, kRealFps, static_cast<long long>(fps));
    // The sign is dropped because a negative bitmap height only states the row order.
    width_ = static_cast<uint32_t>(std::abs(videoConfig_.width));
    height_ = static_cast<uint32_t>(std::abs(videoConfig_.height));

    blog(LOG_INFO, kRule, kFile, __LINE__);
    blog(LOG_INFO, kSettingsUpdated, kFile, __LINE__, Name(), base::WideToUtf8(videoConfig_.name).c_str(),
         base::WideToUtf8(videoConfig_.path).c_str(), videoConfig_.width, videoConfig_.height, fps,
         static_cast<long long>(videoConfig_.frameInterval), static_cast<int>(videoConfig_.deviceFormat),
         static_cast<int>(videoConfig_.format), VideoFormatName(videoConfig_.deviceFormat));
    // Comes last because the automatic mode looks at the final format and name.
    ApplyBuffering(settings);
    return true;
}

// Runs after ApplyVideoSettings, whose deviceHasAudio_ it reads. A false result does not stop the
// video.
bool DShowInput::ApplyAudioSettings(obs_data_t* settings) {
    const bool custom = obs_data_get_bool(settings, kUseCustomAudio);
    if (custom) {
        DShow::DeviceId id;
        if (!DecodeDeviceId(Text(settings, kAudioDeviceId), id)) return false;
        audioConfig_.name = id.name;
        audioConfig_.path = id.path;
    } else if (!deviceHasAudio_) {
        // A camera without sound and no custom device is a normal case, not a failure.
        return true;
    }
    audioConfig_.fromVideoDevice = !custom;
    audioConfig_.mode = static_cast<DShow::AudioOutputMode>(obs_data_get_int(settings, kAudioOutputMode));
    if (!device_.SetAudioConfig(&audioConfig_)) return false;

    blog(LOG_INFO, kUsingDeviceAudio, kFile, __LINE__, audioConfig_.fromVideoDevice ? "yes" : "no");
    if (!audioConfig_.fromVideoDevice) {
        blog(LOG_INFO, kAudioDevice, kFile, __LINE__, base::WideToUtf8(audioConfig_.name).c_str());
    }
    blog(LOG_INFO, kAudioFormat, kFile, __LINE__, audioConfig_.sampleRate, audioConfig_.channels,
         AudioModeName(audioConfig_.mode));
    return true;
}

void DShowInput::ApplyBuffering(obs_data_t* settings) {
    const int64_t buffering = obs_data_get_int(settings, kBuffering);
    // 0 means automatic, 1 on, and other values off.
    const bool buffer = buffering == 0 ? IsBufferingDevice(videoConfig_) : buffering == 1;
    uint32_t flags = obs_func::obs_source_get_flags(source_);
    // Changes the one bit and keeps the rest: flags of 5 become 4 with buffering, and 4 become 5
    // without.
    flags = buffer ? (flags & ~kUnbufferedFlag) : (flags | kUnbufferedFlag);
    obs_func::obs_source_set_flags(source_, flags);
}

// The order matters: the old graph is reset, video and audio are configured, the filters are
// connected, the colour data is filled in, and only then does the device start. The lock is held
// throughout, so a start from Update and an action cannot mix.
bool DShowInput::Activate(obs_data_t* settings) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (!device_.ResetGraph()) {
        blog(LOG_INFO, kResetFailed, kFile, __LINE__);
        return false;
    }
    if (!ApplyVideoSettings(settings)) {
        blog(LOG_WARNING, kVideoFailed, kFile, __LINE__, Name());
        return false;
    }
    // A failure here is logged and the camera starts without sound.
    if (!ApplyAudioSettings(settings)) blog(LOG_WARNING, kAudioFailed, kFile, __LINE__, Name());
    if (!device_.ConnectFilters()) {
        blog(LOG_INFO, kConnectFailed, kFile, __LINE__);
        return false;
    }

    const std::string space = Text(settings, kColorSpace);
    video_colorspace cs = VIDEO_CS_601;
    if (EqualsIgnoringCase(space, "709")) {
        cs = VIDEO_CS_709;
    } else if (!EqualsIgnoringCase(space, "601") && videoConfig_.format == VideoFormat::HDYC) {
        cs = VIDEO_CS_709;
    }
    const video_range_type range =
        EqualsIgnoringCase(Text(settings, kColorRange), "full") ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
    frame_.full_range = range == VIDEO_RANGE_FULL;
    // The frame record is the streaming thread's once the device starts: fill it first, and log from a copy.
    const bool parameters =
        video_format_get_parameters(cs, range, frame_.color_matrix, frame_.color_range_min, frame_.color_range_max);
    const auto shown = frame_;

    // On failure ActivateOrClear sends the null frame that clears the picture.
    if (device_.Start() != DShow::StartResult::Success) {
        blog(LOG_INFO, kStartFailed, kFile, __LINE__);
        return false;
    }
    if (!parameters) {
        blog(LOG_ERROR, kParametersFailed, kFile, __LINE__, static_cast<unsigned>(cs));
    }
    blog(LOG_INFO, kActivated, kFile, __LINE__, static_cast<int>(cs), static_cast<int>(range), shown.width,
         shown.height, shown.color_matrix[0], shown.color_matrix[1], shown.color_matrix[2], shown.color_range_min[0],
         shown.color_range_min[1], shown.color_range_min[2], shown.color_range_max[0], shown.color_range_max[1],
         shown.color_range_max[2]);
    return true;
}

void DShowInput::DeliverVideo(const DShow::VideoConfig& config, unsigned char* data, uint32_t size, int64_t start) {
    // The configured format decides the plane layout, while the format passed in decides the
    // engine code and the flip.
    const VideoFormat own = videoConfig_.format;
    if (own == VideoFormat::H264) return;
    const int32_t w = std::abs(config.width);
    const int32_t h = std::abs(config.height);
    // Compares with the last frame that was passed on, so both log lines appear when the size
    // changes.
    if (static_cast<uint32_t>(w) != frame_.width || static_cast<uint32_t>(h) != frame_.height) {
        blog(LOG_INFO, kSrcConfig, kFile, __LINE__, frame_.width, frame_.height, frame_.full_range ? 1 : 0,
             frame_.format);
        blog(LOG_INFO, kDecConfig, kFile, __LINE__, config.width, config.height,
             static_cast<long long>(config.frameInterval), static_cast<int>(config.deviceFormat),
             static_cast<int>(config.format));
    }
    const uint64_t needed = LayoutBytes(own, static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    // Drops formats without a layout and buffers too short for one, whose planes would reach past
    // the end. A 1280x720 YUY2 frame needs 1843200 bytes.
    if (needed == 0 || own == VideoFormat::MJPEG || size < needed) return;

    // Converts 100 ns units to nanoseconds: 333333 becomes 33333300.
    frame_.timestamp = static_cast<uint64_t>(start) * 100;
    frame_.width = static_cast<uint32_t>(w);
    frame_.height = static_cast<uint32_t>(h);
    frame_.format = ToRiririrVideoFormat(config.format);
    const bool rgb = config.format == VideoFormat::ARGB || config.format == VideoFormat::XRGB;
    // RGB bitmaps with a positive height are stored bottom row first and need a flip. The
    // comparison lets the user's setting reverse that, so flipping such a picture by choice gives
    // false.
    frame_.flip = (rgb && config.height > 0) != flip_;
    // frame_ is reused between calls, so pointers and line sizes of a format with more planes have
    // to be cleared.
    for (int plane = 0; plane < MAX_AV_PLANES; ++plane) {
        frame_.data[plane] = nullptr;
        frame_.linesize[plane] = 0;
    }
    const uint32_t uw = static_cast<uint32_t>(w);
    const size_t area = static_cast<size_t>(w) * static_cast<size_t>(h);
    frame_.data[0] = data;
    switch (own) {
        case VideoFormat::ARGB:
        case VideoFormat::XRGB:
            frame_.linesize[0] = uw * 4;
            break;
        case VideoFormat::I420:
            // At 640x480 the first chroma plane starts at byte 307200 and the second at 384000.
            frame_.data[1] = data + area;
            frame_.data[2] = frame_.data[1] + area / 4;
            frame_.linesize[0] = uw;
            frame_.linesize[1] = uw / 2;
            frame_.linesize[2] = uw / 2;
            break;
        case VideoFormat::YV12:
            // YV12 stores its V plane before U. Swapping the pointers gives the I420 plane order
            // that the shared engine code expects.
            frame_.data[2] = data + area;
            frame_.data[1] = frame_.data[2] + area / 4;
            frame_.linesize[0] = uw;
            frame_.linesize[1] = uw / 2;
            frame_.linesize[2] = uw / 2;
            break;
        case VideoFormat::NV12:
            frame_.data[1] = data + area;
            frame_.linesize[0] = uw;
            // Both chroma values are interleaved in one plane, so its lines are as long as the
            // luma lines.
            frame_.linesize[1] = uw;
            break;
        case VideoFormat::Y800:
            frame_.linesize[0] = uw;
            break;
        default:
            // Only the packed formats with two bytes per pixel get here: YVYU, YUY2, UYVY and
            // HDYC. The others were handled above or dropped by the size check.
            frame_.linesize[0] = uw * 2;
            break;
    }
    frame_.size = size;
    VKL::AVCORE::save_camera_frame(&frame_);
    ++frameCount_;
    const uint64_t now = os_gettime_ns();
    // Logs the number of frames since the last line, at most once in ten seconds, and starts
    // counting again.
    if (now - lastCountLog_ >= kFrameCountPeriodNs) {
        blog(LOG_INFO, kFrameCount, kFile, __LINE__, frameCount_);
        frameCount_ = 0;
        lastCountLog_ = now;
    }
    obs_func::obs_source_output_video(source_, &frame_);
}

void DShowInput::DeliverAudio(const DShow::AudioConfig& config, unsigned char* data, uint32_t size, int64_t start) {
    // Compressed audio has no fixed size per sample, so the frame count below could not be worked
    // out.
    if (config.format == AudioFormat::AAC || config.format == AudioFormat::AC3 ||
        config.format == AudioFormat::MPEGAudio) {
        return;
    }
    audio_.speakers = static_cast<speaker_layout>(config.channels);
    audio_.format = config.format == AudioFormat::PCM16      ? AUDIO_FORMAT_16BIT
                    : config.format == AudioFormat::PCMFloat ? AUDIO_FORMAT_FLOAT
                                                             : AUDIO_FORMAT_UNKNOWN;
    audio_.samples_per_sec = static_cast<uint32_t>(config.sampleRate);
    audio_.data[0] = data;
    const uint32_t channels = get_audio_channels(audio_.speakers);
    const uint32_t bytes = static_cast<uint32_t>(get_audio_bytes_per_channel(audio_.format));
    // Prevents a division by zero; an unknown sample format gives 0 bytes and ends here without
    // output.
    if (channels == 0 || bytes == 0) return;
    // A buffer of 1920 bytes in 16-bit stereo holds 1920 / (2 * 2) = 480 frames.
    audio_.frames = size / (channels * bytes);
    audio_.timestamp = static_cast<uint64_t>(start) * 100;
    obs_func::obs_source_output_audio(source_, &audio_);
}

obs_func::obs_source_info DShowInput::Info() {
    obs_func::obs_source_info info{};
    info.id = kId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = kFlags;
    info.get_name = GetDShowInputName;
    info.create = CreateDShowInput;
    info.destroy = DestroyDShowInput;
    info.get_width = WidthDShowInput;
    info.get_height = HeightDShowInput;
    info.get_defaults = GetDShowDefaults;
    info.get_properties = GetProperties;
    info.update = UpdateDShowInput;
    info.show = ShowDShowInput;
    info.hide = HideDShowInput;
    return info;
}

void DShowInput::Install() { obs_func::ModuleTable::SetSourceIfEmpty(kId, Info()); }

}  // namespace win_dshow
