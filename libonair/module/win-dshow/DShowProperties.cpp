// The camera source's property set and the callbacks that keep its lists in step with the chosen camera.
#include "module/win-dshow/DShowProperties.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/TextConv.h"
#include "module/win-dshow/CaptureMatch.h"
#include "module/win-dshow/DShowInput.h"

namespace win_dshow {

namespace {

// Keys under which the choices are stored in the source's settings. A control and the callbacks
// that read its value share one constant, and a renamed key would no longer find values saved
// under the old name.
constexpr char kVideoDeviceId[] = "video_device_id";
// Holds the id of the last listed camera that OnDeviceSelected handled. It has no control of its
// own and serves only to tell a real change of camera from a repeated callback.
constexpr char kLastVideoDeviceId[] = "last_video_device_id";
constexpr char kActivate[] = "activate";
constexpr char kVideoConfig[] = "video_config";
constexpr char kXbarConfig[] = "xbar_config";
constexpr char kDeactivateWhenNotShowing[] = "deactivate_when_not_showing";
constexpr char kResType[] = "res_type";
constexpr char kResolution[] = "resolution";
// Holds the last resolution that was chosen directly and that the camera accepted. It has no
// control; PickResolution and OnResolutionChanged fall back to it when the current text does not
// fit the camera.
constexpr char kLastResolution[] = "last_resolution";
constexpr char kFrameInterval[] = "frame_interval";
constexpr char kVideoFormat[] = "video_format";
constexpr char kColorSpace[] = "color_space";
constexpr char kColorRange[] = "color_range";
constexpr char kBuffering[] = "buffering";
constexpr char kFlip[] = "flip_vertically";
constexpr char kAudioOutputMode[] = "audio_output_mode";
constexpr char kUseCustomAudio[] = "use_custom_audio_device";
constexpr char kAudioDeviceId[] = "audio_device_id";
constexpr char kActivateText[] = "Activate";
constexpr char kDeactivateText[] = "Deactivate";
constexpr char kFpsMatching[] = "FPS.Matching";
constexpr char kFpsHighest[] = "FPS.Highest";

// In 100-ns units, so 2 microseconds. The closest two rows of kFrameRates, 166666 and 166833, lie
// 167 apart, so an interval can be within the tolerance of one row at most.
constexpr int64_t kIntervalTolerance = 20;
constexpr double kUnitsPerSecond = 10000000.0;

// One row of the rate list: the label shown and the length of a frame in 100-ns units, cut to a
// whole number. For 60 fps, 10000000 / 60 = 166666.67 is stored as 166666.
struct FrameRate {
    const char* text;
    int64_t interval;
};
// Ordered from the shortest interval to the longest, which is also the order in which the list
// shows them. Labels are found by exact interval, so 333334 does not get the "30" label.
constexpr FrameRate kFrameRates[] = {
    {"60", 166666}, {"59.94 NTSC", 166833}, {"50", 200000}, {"48 film", 208541}, {"40", 250000},
    {"30", 333333}, {"29.97 NTSC", 333666}, {"25", 400000}, {"24 film", 417083}, {"20", 500000},
    {"15", 666666}, {"10", 1000000},        {"5", 2000000}, {"4", 2500000},      {"3", 3333333},
    {"2", 5000000}, {"1", 10000000},
};

using DShow::VideoFormat;
using Resolutions = std::vector<std::pair<int, int>>;

// State shared by the callbacks of one property set, which owns it through DestroyData. The device
// lists are a snapshot taken when the set is built; a camera plugged in later is not in them. The
// source pointer is not owned and may be null.
struct DShowPropertiesData {
    DShowInput* source = nullptr;
    std::vector<DShow::VideoDevice> videoDevices;
    std::vector<DShow::AudioDevice> audioDevices;

    // Both name and path must match, so two cameras with the same name are told apart by path.
    // Returns null for null text, an id that does not decode, or a camera that is not listed. The
    // result points into videoDevices and is valid only while that vector is unchanged.
    const DShow::VideoDevice* GetDevice(const char* idText) const {
        DShow::DeviceId id;
        if (idText == nullptr || !DecodeDeviceId(idText, id)) return nullptr;
        for (const DShow::VideoDevice& device : videoDevices) {
            if (device.name == id.name && device.path == id.path) return &device;
        }
        return nullptr;
    }
};

void DestroyData(void* data) { delete static_cast<DShowPropertiesData*>(data); }

DShowPropertiesData* DataOf(obs_properties_t* props) {
    return static_cast<DShowPropertiesData*>(obs_properties_get_param(props));
}

const DShow::VideoDevice* SelectedDevice(obs_properties_t* props, obs_data_t* settings) {
    return DataOf(props)->GetDevice(obs_data_get_string(settings, kVideoDeviceId));
}

// Returns a copy, so callers can go on using the text after they write to the same settings
// object. Null becomes an empty string.
std::string Text(obs_data_t* settings, const char* key) {
    const char* value = obs_data_get_string(settings, key);
    return value != nullptr ? value : "";
}

// Names the two special values first, which also keeps 0 out of the division below. An interval
// outside the table is shown as a computed rate: 416666 gives 10000000 / 416666, printed as
// "24.000038".
std::string FrameIntervalName(int64_t interval) {
    if (interval == -1) return kFpsMatching;
    if (interval == 0) return kFpsHighest;
    for (const FrameRate& rate : kFrameRates) {
        if (rate.interval == interval) return rate.text;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%f", kUnitsPerSecond / static_cast<double>(interval));
    return text;
}

// Keeps widths in ascending order: with 640x480 and 1920x1080 in the list, 1280x720 stops at 1920
// and goes in before it. An equal pair met before the stopping point ends the call without an
// insert. OnDeviceSelected walks the result backwards.
void InsertResolution(Resolutions& list, int w, int h) {
    int firstHeight = 0;
    auto at = list.begin();
    for (; at != list.end(); ++at) {
        if (at->first > w) break;
        if (at->first != w) continue;
        if (at->second == h) return;
        if (firstHeight == 0) {
            firstHeight = at->second;
        } else if (at->second > firstHeight) {
            break;
        }
    }
    list.insert(at, {w, h});
}

bool ResolutionTextAvailable(const std::string& text, const DShow::VideoDevice& device) {
    int w = 0;
    int h = 0;
    return ParseResolution(text, w, h) && ResolutionAvailable(device, w, h);
}

// Takes the first candidate the camera supports: the autoselected resolution, then the user's own,
// then the last accepted one. The autoselected value must come first because it stands in for a
// user value that did not fit. On false the caller has no usable size.
bool PickResolution(obs_data_t* settings, const DShow::VideoDevice& device, int& w, int& h) {
    std::vector<std::string> texts;
    if (obs_data_has_autoselect_value(settings, kResolution)) {
        const char* value = obs_data_get_autoselect_string(settings, kResolution);
        texts.push_back(value != nullptr ? value : "");
    }
    texts.push_back(Text(settings, kResolution));
    texts.push_back(Text(settings, kLastResolution));
    for (const std::string& text : texts) {
        if (ParseResolution(text, w, h) && ResolutionAvailable(device, w, h)) return true;
    }
    return false;
}

// Tests 1, 2 and 4 of the capability match for one interval.
bool IntervalAvailable(const DShow::VideoDevice& device, int w, int h, VideoFormat format, int64_t interval) {
    // Only the yes or no matters here; the details in the state are dropped.
    // OnFrameIntervalChanged makes the same call and does use them.
    MatchState state;
    return MatchCapabilities(device.caps, w, h, format, interval, &state);
}

// Lists the two special rows, which stay enabled, then the rates the camera can deliver at this
// size and format. The current interval stays visible even if it is not offered: an unsupported
// 333333 appears as a disabled "30", so the control does not lose its selection.
void RebuildFrameIntervalList(obs_properties_t* props, const DShow::VideoDevice* device, VideoFormat format,
                              int64_t interval, int w, int h) {
    obs_property_t* list = obs_properties_get(props, kFrameInterval);
    obs_property_list_clear(list);
    obs_property_list_add_int(list, kFpsMatching, -1);
    obs_property_list_add_int(list, kFpsHighest, 0);
    bool added = interval == 0 || interval == -1;
    for (const FrameRate& rate : kFrameRates) {
        const bool available = device != nullptr && IntervalAvailable(*device, w, h, format, rate.interval);
        if (!available && rate.interval != interval) continue;
        const size_t index = obs_property_list_add_int(list, rate.text, rate.interval);
        obs_property_list_item_disable(list, index, !available);
        if (rate.interval == interval) added = true;
    }
    // Reached with added still false only when the interval is neither special nor in the table,
    // so it needs a row with a computed label.
    if (added) return;
    const size_t index = obs_property_list_add_int(list, FrameIntervalName(interval).c_str(), interval);
    obs_property_list_item_disable(list, index, true);
}

// Collects the formats of the capabilities that cover this size and interval, then writes them in
// the order of VideoFormatTable. The current format is kept as a disabled row when it is not
// offered. Several capabilities may add the same format; that does no harm, since the collection
// is only searched.
void RebuildVideoFormatList(obs_properties_t* props, const DShow::VideoDevice* device, VideoFormat format, int w, int h,
                            int64_t interval) {
    std::vector<VideoFormat> offered = {VideoFormat::Any};
    if (device != nullptr) {
        for (const DShow::VideoCapability& cap : device->caps) {
            if (cap.minWidth > w || w > cap.maxWidth || cap.minHeight > h || h > cap.maxHeight) continue;
            // The values 0 and -1 name no fixed rate, so they pass for every capability. Otherwise
            // the range is widened at both ends: with a minimum of 333333, an interval of 333320
            // still passes because 333313 is the lower limit.
            const bool inRange =
                interval == 0 || interval == -1 ||
                (cap.minInterval - kIntervalTolerance <= interval && interval <= cap.maxInterval + kIntervalTolerance);
            if (inRange) offered.push_back(cap.format);
        }
    }
    obs_property_t* list = obs_properties_get(props, kVideoFormat);
    obs_property_list_clear(list);
    bool met = false;
    for (const VideoFormat row : VideoFormatTable()) {
        const bool isOffered = std::find(offered.begin(), offered.end(), row) != offered.end();
        if (!isOffered && row != format) continue;
        const size_t index = obs_property_list_add_int(list, VideoFormatName(row), static_cast<long long>(row));
        obs_property_list_item_disable(list, index, !isOffered);
        if (row == format) met = true;
    }
    // A format that is not a row of the table was not met in the loop, so it gets its own disabled
    // row here.
    if (met) return;
    const size_t index = obs_property_list_add_int(list, VideoFormatName(format), static_cast<long long>(format));
    obs_property_list_item_disable(list, index, true);
}

// While the selected camera is missing, the list keeps only the current value, disabled.
bool KeepOnly(obs_property_t* list, long long value, const std::string& fallbackName) {
    // The result tells the property view whether to refresh: false if the list already held just
    // this value, true if it was rebuilt.
    std::string name;
    const size_t count = obs_property_list_item_count(list);
    for (size_t index = 0; index < count; ++index) {
        if (obs_property_list_item_int(list, index) != value) continue;
        obs_property_list_item_disable(list, index, true);
        if (count == 1) return false;
        const char* description = obs_property_list_item_name(list, index);
        // The label must be copied before the list is cleared, because the description belongs to
        // the item being removed.
        name = description != nullptr ? description : "";
        break;
    }
    obs_property_list_clear(list);
    // The fallback label is used when the value was not in the list or its row had no label.
    const size_t index = obs_property_list_add_int(list, name.empty() ? fallbackName.c_str() : name.c_str(), value);
    obs_property_list_item_disable(list, index, true);
    return true;
}

// Reconciles the chosen interval with the camera's capabilities and rebuilds the format and rate
// lists. It runs on a change of the interval itself and also as the last step of ApplyResolution,
// so changes of camera, resolution type and resolution end here too.
bool OnFrameIntervalChanged(obs_properties_t* props, obs_property_t* property, obs_data_t* settings) {
    int64_t interval = obs_data_get_int(settings, kFrameInterval);
    const DShow::VideoDevice* device = SelectedDevice(props, settings);
    if (device == nullptr) return KeepOnly(property, interval, FrameIntervalName(interval));
    int w = 0;
    int h = 0;
    if (!PickResolution(settings, *device, w, h)) {
        // Without a usable resolution no rate or format can be checked against a real size, so
        // both lists are rebuilt for a size of 0x0 with neutral choices.
        RebuildVideoFormatList(props, device, VideoFormat::Any, 0, 0, 0);
        RebuildFrameIntervalList(props, device, VideoFormat::Any, 0, 0, 0);
        return true;
    }
    // Only the custom type, 1, uses these lists; for the device's preferred mode they are left as
    // they are.
    if (obs_data_get_int(settings, kResType) != 1) return true;
    DShowInput* source = DataOf(props)->source;
    // Matching needs a real number, so -1 is replaced by the engine's frame interval, or by 0
    // without a source. Only the local variable changes; the setting keeps -1.
    if (interval == -1) interval = source != nullptr ? static_cast<int64_t>(source->EngineFrameInterval()) : 0;
    const auto format = static_cast<VideoFormat>(obs_data_get_int(settings, kVideoFormat));
    MatchState state;
    const bool match = MatchCapabilities(device->caps, w, h, format, interval, &state);
    bool snapped = false;
    // Looks for a listed rate within the tolerance of the best interval of the match. A best of
    // 333340 is 7 away from 333333 and snaps to "30"; a best of 350000 is near no row, so snap
    // stays 0, which is the "FPS.Highest" row.
    if (state.found && !match && state.best != interval) {
        int64_t snap = 0;
        for (const FrameRate& rate : kFrameRates) {
            const int64_t distance =
                rate.interval > state.best ? rate.interval - state.best : state.best - rate.interval;
            if (distance < kIntervalTolerance) {
                snap = rate.interval;
                break;
            }
        }
        if (snap != interval) {
            // The replacement is stored as an autoselect value, beside the user's own choice and
            // not over it, so that choice can apply again with a camera that supports it.
            obs_data_set_autoselect_int(settings, kFrameInterval, snap);
            interval = snap;
            snapped = true;
        }
    }
    // When nothing was replaced, an autoselect value from an earlier camera or resolution must go,
    // or it would go on hiding the user's choice.
    if (!snapped) obs_data_unset_autoselect_value(settings, kFrameInterval);
    RebuildVideoFormatList(props, device, format, w, h, interval);
    RebuildFrameIntervalList(props, device, format, interval, w, h);
    return true;
}

// Rebuilds both lists for the new format but, unlike OnFrameIntervalChanged, does not replace the
// interval. The stored value is passed on as it is, so -1 stays -1 and does not restrict the
// formats.
bool OnVideoFormatChanged(obs_properties_t* props, obs_property_t* property, obs_data_t* settings) {
    const auto format = static_cast<VideoFormat>(obs_data_get_int(settings, kVideoFormat));
    const DShow::VideoDevice* device = SelectedDevice(props, settings);
    if (device == nullptr) return KeepOnly(property, static_cast<long long>(format), VideoFormatName(format));
    int w = 0;
    int h = 0;
    if (!PickResolution(settings, *device, w, h)) {
        RebuildVideoFormatList(props, device, VideoFormat::Any, w, h, 0);
        RebuildFrameIntervalList(props, device, VideoFormat::Any, 0, 0, 0);
        return true;
    }
    const int64_t interval = obs_data_get_int(settings, kFrameInterval);
    RebuildVideoFormatList(props, device, format, w, h, interval);
    RebuildFrameIntervalList(props, device, format, interval, w, h);
    return true;
}

// The autoselect value has to be set or cleared before OnFrameIntervalChanged, because
// PickResolution reads it first; a leftover one would win over the resolution just chosen. The
// last resolution is stored only for a direct choice, since in the autoselect case the text was
// read from that very key.
bool ApplyResolution(obs_properties_t* props, obs_data_t* settings, const std::string& text, bool autoselect) {
    if (autoselect) {
        obs_data_set_autoselect_string(settings, kResolution, text.c_str());
    } else {
        obs_data_unset_autoselect_value(settings, kResolution);
    }
    OnFrameIntervalChanged(props, obs_properties_get(props, kFrameInterval), settings);
    if (!autoselect) obs_data_set_string(settings, kLastResolution, text.c_str());
    return true;
}

// If the stored text does not fit the camera, the last accepted resolution is autoselected
// instead. With "1920x1080" stored, "1280x720" as the last and a camera that supports only the
// latter, 1280x720 is used and the stored text stays. If neither fits, nothing changes.
bool OnResolutionChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const DShow::VideoDevice* device = SelectedDevice(props, settings);
    if (device == nullptr) return false;
    const std::string resolution = Text(settings, kResolution);
    if (ResolutionTextAvailable(resolution, *device)) return ApplyResolution(props, settings, resolution, false);
    const std::string last = Text(settings, kLastResolution);
    if (ResolutionTextAvailable(last, *device)) return ApplyResolution(props, settings, last, true);
    return false;
}

// The size, rate and format controls are enabled only for a custom type. Switching to type 1 runs
// the resolution step again, which refills the dependent lists; leaving it drops the replaced
// interval. The property argument is not used, so OnDeviceSelected can pass null.
bool OnResolutionTypeChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const int64_t type = obs_data_get_int(settings, kResType);
    const bool enabled = type != 0;
    obs_property_set_enabled(obs_properties_get(props, kResolution), enabled);
    obs_property_set_enabled(obs_properties_get(props, kFrameInterval), enabled);
    obs_property_set_enabled(obs_properties_get(props, kVideoFormat), enabled);
    if (type == 1) {
        OnResolutionChanged(props, nullptr, settings);
    } else {
        obs_data_unset_autoselect_value(settings, kFrameInterval);
    }
    return true;
}

// Keeps a selected camera that is no longer listed as a disabled item; drops such items once it is back.
bool RefreshDeviceList(obs_property_t* list, const std::string& id) {
    bool found = false;
    bool staleFound = false;
    const size_t count = obs_property_list_item_count(list);
    for (size_t index = 0; index < count; ++index) {
        const char* value = obs_property_list_item_string(list, index);
        if (value != nullptr && id == value) {
            // The selected row counts as found even when it is disabled, so the placeholder added
            // below survives repeated calls for the same missing camera.
            found = true;
        } else if (obs_property_list_item_disabled(list, index)) {
            staleFound = true;
        }
    }
    if (!found && !staleFound) {
        DShow::DeviceId decoded;
        // The label of a missing camera comes from the name inside its id. An id that does not
        // decode adds no row.
        if (DecodeDeviceId(id, decoded)) {
            const size_t index = obs_property_list_add_string(list, base::WideToUtf8(decoded.name).c_str(), id.c_str());
            obs_property_list_item_disable(list, index, true);
        }
        return true;
    }
    if (found && !staleFound) return false;
    // Goes from back to front because removing a row shifts the ones after it; the indexes still
    // to be visited stay valid.
    for (size_t index = count; index-- > 0;) {
        if (obs_property_list_item_disabled(list, index)) obs_property_list_item_remove(list, index);
    }
    return true;
}

// Start of the chain for a newly chosen camera: it refills the resolution list, then goes through
// OnResolutionTypeChanged, OnResolutionChanged and ApplyResolution to OnFrameIntervalChanged. For
// a missing camera it stops early, leaving the resolution list and the remembered id untouched, so
// the same camera coming back does not count as a change.
bool OnDeviceSelected(obs_properties_t* props, obs_property_t* property, obs_data_t* settings) {
    const std::string id = Text(settings, kVideoDeviceId);
    const std::string oldId = Text(settings, kLastVideoDeviceId);
    const bool changed = RefreshDeviceList(property, id);
    const DShow::VideoDevice* device = DataOf(props)->GetDevice(id.c_str());
    if (device == nullptr) return changed;
    Resolutions resolutions;
    for (const DShow::VideoCapability& cap : device->caps) {
        // Only the smallest and largest size of each capability are offered; sizes in between have
        // to be typed, which the editable list allows.
        InsertResolution(resolutions, cap.minWidth, cap.minHeight);
        InsertResolution(resolutions, cap.maxWidth, cap.maxHeight);
    }
    obs_property_t* list = obs_properties_get(props, kResolution);
    obs_property_list_clear(list);
    // The collected sizes run from narrow to wide, so reading them backwards puts the widest
    // first.
    for (auto at = resolutions.rbegin(); at != resolutions.rend(); ++at) {
        const std::string text = std::to_string(at->first) + "x" + std::to_string(at->second);
        obs_property_list_add_string(list, text.c_str(), text.c_str());
    }
    // The dependent settings are worked out again only for a different camera or when none is
    // remembered. The id is stored afterwards, so that the next call with the same camera skips
    // this step.
    if (id.empty() || oldId.empty() || id != oldId) {
        OnResolutionTypeChanged(props, nullptr, settings);
        obs_data_set_string(settings, kLastVideoDeviceId, id.c_str());
    }
    return true;
}

// Looks the audio list up at the time of the call, so it does not matter that the callback is
// registered before that list is added.
bool OnCustomAudioChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    obs_property_set_visible(obs_properties_get(props, kAudioDeviceId), obs_data_get_bool(settings, kUseCustomAudio));
    return true;
}

// The new label follows the state just requested and is not read back from the source, since
// activation may still be waiting for the source thread.
bool OnActivateClicked(obs_properties_t* props, obs_property_t* property, void*) {
    DShowInput* source = DataOf(props)->source;
    if (source == nullptr) return false;
    const bool activate = !source->Active();
    source->SetActiveState(activate);
    obs_property_set_description(property, activate ? kDeactivateText : kActivateText);
    return true;
}

// Queues the dialog for the source thread and returns at once. False tells the property view that
// no property changed and no refresh is needed.
bool PostDialog(obs_properties_t* props, Action action) {
    DShowInput* source = DataOf(props)->source;
    if (source != nullptr) source->PostAction(action);
    return false;
}

bool OnConfigureVideoClicked(obs_properties_t* props, obs_property_t*, void*) {
    return PostDialog(props, Action::ConfigureVideo);
}

bool OnConfigureCrossbarClicked(obs_properties_t* props, obs_property_t*, void*) {
    return PostDialog(props, Action::ConfigureCrossbar);
}

// The integers, not the labels, are what the settings store, so existing numbers must keep their
// meaning when rows are added or reordered.
obs_property_t* AddIntList(obs_properties_t* props, const char* key, const char* description,
                           std::initializer_list<std::pair<const char*, long long>> items) {
    obs_property_t* list = obs_properties_add_list(props, key, description, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    for (const auto& [name, value] : items) obs_property_list_add_int(list, name, value);
    return list;
}

obs_property_t* AddTextList(obs_properties_t* props, const char* key, const char* description,
                            std::initializer_list<std::pair<const char*, const char*>> items) {
    obs_property_t* list =
        obs_properties_add_list(props, key, description, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    for (const auto& [name, value] : items) obs_property_list_add_string(list, name, value);
    return list;
}

}  // namespace

// Builds a new property set with its own device snapshot. The source may be null, in which case
// the buttons do nothing and "FPS.Matching" is worked out with an interval of 0. The resolution,
// rate and format lists are created empty and filled by the callbacks.
obs_properties_t* GetDShowProperties(DShowInput* source) {
    auto* data = new DShowPropertiesData;
    data->source = source;
    DShow::Device::EnumVideoDevices(data->videoDevices);
    obs_properties_t* props = obs_properties_create();
    // From here the property set owns the data and frees it through DestroyData. The callbacks
    // reach it through DataOf, so it must be attached before any of them can run.
    obs_properties_set_param(props, data, DestroyData);

    obs_property_t* devices =
        obs_properties_add_list(props, kVideoDeviceId, "Device", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    for (const DShow::VideoDevice& device : data->videoDevices) {
        // The id packs name and path into one string; GetDevice decodes it again and compares both
        // parts.
        const std::string id = EncodeDeviceId({device.name, device.path});
        obs_property_list_add_string(devices, base::WideToUtf8(device.name).c_str(), id.c_str());
    }
    obs_property_set_modified_callback(devices, OnDeviceSelected);

    const bool active = source != nullptr && source->Active();
    obs_properties_add_button(props, kActivate, active ? kDeactivateText : kActivateText, OnActivateClicked);
    obs_properties_add_button(props, kVideoConfig, "ConfigureVideo", OnConfigureVideoClicked);
    obs_properties_add_button(props, kXbarConfig, "ConfigureCrossbar", OnConfigureCrossbarClicked);
    obs_properties_add_bool(props, kDeactivateWhenNotShowing, "DeactivateWhenNotShowing");

    // The callbacks test these values by number: 0 disables the three custom controls and 1 turns
    // on the matching.
    obs_property_t* resType =
        AddIntList(props, kResType, "ResFPSType", {{"ResFPSType.DevPreferred", 0}, {"ResFPSType.Custom", 1}});
    obs_property_set_modified_callback(resType, OnResolutionTypeChanged);
    // The user can type any text here, which is why it is parsed and checked against the camera
    // before use.
    obs_property_t* resolution =
        obs_properties_add_list(props, kResolution, "Resolution", OBS_COMBO_TYPE_EDITABLE, OBS_COMBO_FORMAT_STRING);
    obs_property_set_modified_callback(resolution, OnResolutionChanged);
    obs_property_t* interval =
        obs_properties_add_list(props, kFrameInterval, "FPS", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    obs_property_set_modified_callback(interval, OnFrameIntervalChanged);
    obs_property_t* format =
        obs_properties_add_list(props, kVideoFormat, "VideoFormat", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    obs_property_set_modified_callback(format, OnVideoFormatChanged);

    AddTextList(props, kColorSpace, "ColorSpace", {{"ColorSpace.Default", "default"}, {"709", "709"}, {"601", "601"}});
    AddTextList(props, kColorRange, "ColorRange", {{"ColorRange.Partial", "partial"}, {"ColorRange.Full", "full"}});
    AddIntList(props, kBuffering, "Buffering",
               {{"Buffering.AutoDetect", 0}, {"Buffering.Enable", 1}, {"Buffering.Disable", 2}});
    obs_properties_add_bool(props, kFlip, "FlipVertically");

    DShow::Device::EnumAudioDevices(data->audioDevices);
    AddIntList(props, kAudioOutputMode, "AudioOutputMode",
               {{"AudioOutputMode.Capture", 0}, {"AudioOutputMode.DirectSound", 1}, {"AudioOutputMode.WaveOut", 2}});
    // Without audio devices the checkbox and the device list are both left out, as there would be
    // nothing to choose. The output mode above is offered in either case.
    if (data->audioDevices.empty()) return props;
    obs_property_t* custom = obs_properties_add_bool(props, kUseCustomAudio, "UseCustomAudioDevice");
    obs_property_set_modified_callback(custom, OnCustomAudioChanged);
    obs_property_t* audio =
        obs_properties_add_list(props, kAudioDeviceId, "AudioDevice", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    for (const DShow::AudioDevice& device : data->audioDevices) {
        const std::string id = EncodeDeviceId({device.name, device.path});
        obs_property_list_add_string(audio, base::WideToUtf8(device.name).c_str(), id.c_str());
    }
    return props;
}

}  // namespace win_dshow
