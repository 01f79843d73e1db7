// Capture devices in private core contexts, device lists and the device-change watcher.
#include "avmanager/AVDevice.h"

#include <obs.h>
#include <strings.h>
#include <util/platform.h>

#include <cstring>
#include <exception>

#include "avmanager/Source.h"
#include "common/ModuleTable.h"
#include "common/MultiMonitorEnumerator.h"
#include "util/OnairLog.h"

// Opens capture devices, lists the available ones and reports when cameras or microphones come and
// go. createDevice gives a device its own core context, or the context of the open microphone or
// speaker partner, then adds a source; the caller owns the record and closes it with
// destroyDevice. enumDevices fills the identifier table that findDevice relies on, so a device
// must have been listed before it can be found. A watcher thread repeats the listing and calls the
// registered callback. Open records, identifiers and callback state each have their own mutex.
#define LOG_CREATE "create device - id:%d"
#define LOG_CREATE_FAIL "create device fail - id:%d"
#define LOG_CREATE_SUCCESS "create device - %s success"
#define LOG_INIT_FAIL "init obs fail!"
#define LOG_GRAPHICS_FAIL "init obs graphics fail!"
#define LOG_DESTROY "destroy device - id:%d"
#define LOG_DESTROY_SUCCESS "destroy device success - id:%d"
#define LOG_SNAPSHOT_ERROR "AVDevice thread cept"
#define LOG_PASS_ERROR "AVDevice thread ception"
#define LOG_PULL_OUT "----------device change pull out type:%d, deviceId:%s"
#define LOG_INSERT "----------device change insert type:%d, deviceId:%s"
#define LOG_WATCHER_EXIT "AVDevice thread exit"
#define LOG_UNINIT "~AVDevice::UnInit()"
#define LOG_UNINIT_OVER "~AVDevice::UnInit() over"
#define LOG_DESTRUCT "~AVDevice"

namespace avmanager {

namespace {

constexpr char kLocale[] = "zh-CN";
constexpr char kPluginConfig[] = "obs-studio/plugin_config";
constexpr size_t kConfigPathSize = 512;
constexpr char kVideo[] = "Video";
constexpr char kDefaultScaleCX[] = "DefaultScaleCX";
constexpr char kDefaultScaleCY[] = "DefaultScaleCY";
constexpr char kOutputCX[] = "OutputCX";
constexpr char kOutputCY[] = "OutputCY";
constexpr char kScaleCX[] = "ScaleCX";
constexpr char kScaleCY[] = "ScaleCY";

constexpr char kWasapiInput[] = "wasapi_input_capture";
constexpr char kWasapiOutput[] = "wasapi_output_capture";
constexpr char kDShowInput[] = "dshow_input";
constexpr char kWindowCapture[] = "window_capture";
constexpr char kDeviceIdList[] = "device_id";
constexpr char kVideoDeviceIdList[] = "video_device_id";
constexpr char kWindowList[] = "window";

// Pause between two listings, so a change is usually noticed within about three seconds plus the
// time the listing takes.
constexpr uint64_t kWatchIntervalMs = 3000;

std::shared_ptr<AVDevice> g_instance = std::make_shared<AVDevice>();

// Cuts text that does not fit. strncpy writes no terminator in that case, hence the explicit one;
// size must be at least 1. Identifiers are recorded and compared in this cut form.
void CopyText(char* to, size_t size, const std::string& text) {
    std::strncpy(to, text.c_str(), size - 1);
    to[size - 1] = '\0';
}

NS_VelkanliveSdk::DeviceInfo MakeInfo(const std::string& id, const std::string& name, int type, intptr_t value) {
    NS_VelkanliveSdk::DeviceInfo info;
    CopyText(info.id, sizeof(info.id), id);
    CopyText(info.name, sizeof(info.name), name);
    info.type = type;
    info.numId = value;
    return info;
}

// The property set of a compiled-in kind, called without a source; null when the kind offers none.
obs_properties_t* KindProperties(const char* id) {
    obs_func::obs_source_info row{};
    if (!obs_func::ModuleTable::Source(id, &row) || row.get_properties == nullptr) return nullptr;
    // The caller owns the returned set and has to destroy it, as ListFromProperties does.
    return row.get_properties(nullptr);
}

// Finds a property by name, ignoring case; the first match wins. obs_property_next moves the
// pointer itself and answers false at the end. An empty set starts with null and skips the loop.
obs_property_t* FindList(obs_properties_t* props, const char* name) {
    obs_property_t* property = obs_properties_first(props);
    while (property != nullptr) {
        const char* propertyName = obs_property_name(property);
        if (propertyName != nullptr && strcasecmp(propertyName, name) == 0) return property;
        if (!obs_property_next(&property)) break;
    }
    return nullptr;
}

// The items of a kind's named list: text values as identifiers, or (windows) pointer-sized values as decimal text.
void ListFromProperties(const char* kindId, const char* listName, bool windows,
                        std::vector<NS_VelkanliveSdk::DeviceInfo>* list) {
    obs_properties_t* props = KindProperties(kindId);
    if (props == nullptr) return;
    obs_property_t* property = FindList(props, listName);
    // A missing list counts as zero items instead of returning, so the property set is still
    // destroyed below.
    const size_t count = property != nullptr ? obs_property_list_item_count(property) : 0;
    for (size_t i = 0; i < count; ++i) {
        const char* name = obs_property_list_item_name(property, i);
        const std::string itemName = name != nullptr ? name : "";
        if (windows) {
            // The handle is kept twice: a value of 66312 gives the identifier "66312" and numId
            // 66312.
            const intptr_t handle = static_cast<intptr_t>(obs_property_list_item_int(property, i));
            list->push_back(MakeInfo(std::to_string(handle), itemName, 0, handle));
            continue;
        }
        const char* value = obs_property_list_item_string(property, i);
        list->push_back(MakeInfo(value != nullptr ? value : "", itemName, 0, 0));
    }
    obs_properties_destroy(props);
}

void ListScreens(std::vector<NS_VelkanliveSdk::DeviceInfo>* list) {
    VKLIVE_COMMON::MultiMonitorEnumerator monitors;
    for (int i = 0; i < monitors.count; ++i) {
        const VKLIVE_COMMON::MonitorEntry& monitor = monitors.monitors[i];
        const intptr_t handle = static_cast<intptr_t>(monitor.handle);
        list->push_back(MakeInfo(std::to_string(handle), monitor.deviceName, kDeviceScreen, handle));
    }
}

// Meant for the two audio kinds only; anything but the microphone maps to the microphone.
int PartnerKind(int kind) { return kind == kDeviceMicrophone ? kDeviceSpeaker : kDeviceMicrophone; }

// A new kind has to be added here, in createDevice's range test and in makeSource, or createDevice
// answers null for it.
bool IsKind(int kind) {
    switch (kind) {
        case kDeviceMicrophone:
        case kDeviceSpeaker:
        case kDeviceCamera:
        case kDeviceScreen:
        case kDeviceWindow:
        case kDeviceMedia:
            return true;
        default:
            return false;
    }
}

}  // namespace

AVDevice::AVDevice() = default;

AVDevice::~AVDevice() {
    ONAIR_LOGI(LOG_DESTRUCT);
    // The thread must be joined before the members go: it uses them, and destroying a joinable
    // std::thread ends the process.
    stopWatcher();
}

std::shared_ptr<AVDevice> AVDevice::Instance() { return g_instance; }

// The lock covers the lookup only. The record belongs to whoever received it from createDevice, so
// the pointer is good only until that owner frees it.
AVDeviceEntry* AVDevice::openDevice(int kind) const {
    std::lock_guard<std::mutex> lock(openMutex_);
    auto it = open_.find(kind);
    return it != open_.end() ? it->second : nullptr;
}

// Answers null on any failure, with whatever was built already undone. A record enters open_ only
// after its source exists, and its owner must pass it to destroyDevice before freeing it, because
// open_ holds plain pointers.
std::unique_ptr<AVDeviceEntry> AVDevice::createDevice(const AVDeviceEntry& params, config_t* profile) {
    const int kind = params.kind;
    if (kind < kDeviceMicrophone || kind > kDeviceMedia) return nullptr;

    auto device = std::make_unique<AVDeviceEntry>();
    device->kind = kind;
    device->identifier = params.identifier;
    device->window = params.window;
    std::memcpy(device->screen, params.screen, sizeof(device->screen));
    std::memcpy(device->windowValues, params.windowValues, sizeof(device->windowValues));
    device->profile = profile;
    ONAIR_LOGI(LOG_CREATE, kind);

    char configPath[kConfigPathSize] = {};
    const bool hasPath = os_get_config_path(configPath, sizeof(configPath), kPluginConfig) > 0;

    // Microphone and speaker run on one context. If the microphone is open when the speaker is
    // created, the speaker takes over its context and core, and the start-up below is skipped.
    bool partnerOpen = false;
    if (kind == kDeviceMicrophone || kind == kDeviceSpeaker) {
        AVDeviceEntry* partner = openDevice(PartnerKind(kind));
        if (partner != nullptr && partner->context != nullptr) {
            partnerOpen = true;
            device->context = partner->context;
            device->core = partner->core;
        }
    }
    if (kind == kDeviceCamera && profile != nullptr) {
        // Only defaults are written, so an output size stored in the profile still wins when it is
        // read.
        config_set_default_uint(profile, kVideo, kOutputCX, config_get_uint(profile, kVideo, kDefaultScaleCX));
        config_set_default_uint(profile, kVideo, kOutputCY, config_get_uint(profile, kVideo, kDefaultScaleCY));
    }

    bool ok = IsKind(kind);
    if (ok && !partnerOpen) {
        device->context = std::make_shared<obs_func::CoreContext>(profile);
        device->core = startContext(device->context.get(), hasPath ? configPath : nullptr);
        if (device->core == nullptr) {
            ONAIR_LOGE(LOG_INIT_FAIL);
            ok = false;
        } else if (!device->context->setupVideo()) {
            ONAIR_LOGE(LOG_GRAPHICS_FAIL);
            ok = false;
        }
    }
    if (ok) ok = makeSource(device.get());

    if (!ok) {
        // The source is released before its context shuts down. A context borrowed from the
        // partner is left running, since the partner's source still uses it.
        if (device->source != nullptr) device->source->release();
        device->source.reset();
        if (device->context != nullptr && !partnerOpen) device->context->shutdown();
        device.reset();
        ONAIR_LOGI(LOG_CREATE_FAIL, kind);
        return nullptr;
    }

    device->core->owner = device->context.get();
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        // One slot per kind: a second device of the same kind takes the slot, while the earlier
        // record stays with its owner.
        open_[kind] = device.get();
    }
    ONAIR_LOGI(LOG_CREATE_SUCCESS, DeviceKindName(kind));
    return device;
}

obs_func::CoreData* AVDevice::startContext(obs_func::CoreContext* context, const char* configPath) {
    return context->startup(kLocale, configPath);
}

// Creates the source for the record's kind and applies the matching settings, which are set only
// once creation has succeeded. The record's fields change meaning with the kind: identifier is a
// device for audio and camera but a file for media.
bool AVDevice::makeSource(AVDeviceEntry* device) {
    auto source = std::make_unique<Source>(device->context.get(), device->profile);
    config_t* profile = device->profile;
    bool created = false;
    switch (device->kind) {
        case kDeviceMicrophone:
        case kDeviceSpeaker:
            created = source->create(device->kind == kDeviceMicrophone ? kSourceMicrophone : kSourceSpeaker);
            if (created) source->setDevice(device->identifier);
            break;
        case kDeviceCamera:
            created = source->create(kSourceCamera);
            if (created) source->setDevice(device->identifier);
            break;
        case kDeviceScreen: {
            created = source->create(kSourceScreen);
            if (!created) break;
            source->setScale(device->screen[0], device->screen[1], device->screen[2], device->screen[3]);
            // The size comes from the source after scaling and becomes the default for both output
            // and scale: a 1920 by 1080 source sets OutputCX and ScaleCX to 1920, OutputCY and
            // ScaleCY to 1080.
            const uint32_t width = obs_func::obs_source_get_width(source->obsSource());
            const uint32_t height = obs_func::obs_source_get_height(source->obsSource());
            if (profile != nullptr) {
                config_set_default_uint(profile, kVideo, kOutputCX, width);
                config_set_default_uint(profile, kVideo, kOutputCY, height);
                config_set_default_uint(profile, kVideo, kScaleCX, width);
                config_set_default_uint(profile, kVideo, kScaleCY, height);
            }
            break;
        }
        case kDeviceWindow:
            created = source->create(kSourceWindow);
            if (created) source->setWindow(device->window, device->windowValues[0], device->windowValues[1]);
            break;
        case kDeviceMedia:
            created = source->create(kSourceMedia);
            if (created) source->setMediaFile(device->identifier, false);
            break;
        default:
            break;
    }
    // Stored even when creation failed, so that createDevice's failure path can release it.
    device->source = std::move(source);
    return created;
}

// Closes the device but does not free the record, which stays with the caller. A second call finds
// no source and returns early.
void AVDevice::destroyDevice(AVDeviceEntry* device) {
    if (device == nullptr) return;
    ONAIR_LOGI(LOG_DESTROY, device->kind);
    if (device->source == nullptr) return;
    device->source->release();
    device->source.reset();

    bool inTable = false;
    bool contextShared = false;
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        auto it = open_.find(device->kind);
        // The pointer is compared as well as the kind, so closing an older record does not remove
        // a newer one that took its slot.
        inTable = it != open_.end() && it->second == device;
        if (inTable) open_.erase(it);
        // Another open record on the same context (the microphone's or the speaker's partner) keeps it running.
        for (const auto& [kind, other] : open_)
            if (other != device && other->context == device->context) contextShared = true;
    }
    // With microphone and speaker both open, closing the microphone only drops its reference;
    // closing the speaker afterwards finds no other user and shuts the context down.
    if (device->context != nullptr && !contextShared) device->context->shutdown();
    device->context.reset();
    device->core = nullptr;
    ONAIR_LOGI(LOG_DESTROY_SUCCESS, device->kind);
}

// Remembers which kind an identifier was listed under, so findDevice knows which list to read
// again. An entry does not mean the device is still plugged in.
void AVDevice::recordIdentifier(const std::string& identifier, int kind) {
    std::lock_guard<std::mutex> lock(idMutex_);
    identifiers_.emplace(identifier, kind);
}

// Replaces the contents of `list`. The answer is -1 for a null list, for a kind that has no
// listing such as media, and for an empty result; screens alone answer 0 even when none was found.
int AVDevice::enumDevices(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>* list) {
    if (list == nullptr) return -1;
    list->clear();
    switch (kind) {
        case kDeviceMicrophone:
            ListFromProperties(kWasapiInput, kDeviceIdList, false, list);
            break;
        case kDeviceSpeaker:
            ListFromProperties(kWasapiOutput, kDeviceIdList, false, list);
            break;
        case kDeviceCamera:
            ListFromProperties(kDShowInput, kVideoDeviceIdList, false, list);
            break;
        case kDeviceWindow:
            ListFromProperties(kWindowCapture, kWindowList, true, list);
            break;
        case kDeviceScreen:
            ListScreens(list);
            break;
        default:
            return -1;
    }
    for (const NS_VelkanliveSdk::DeviceInfo& info : *list) recordIdentifier(info.id, kind);
    if (kind == kDeviceScreen) return 0;
    return list->empty() ? -1 : 0;
}

int AVDevice::findDevice(const std::string& identifier, NS_VelkanliveSdk::DeviceInfo* info) {
    int kind = kDeviceNone;
    {
        std::lock_guard<std::mutex> lock(idMutex_);
        auto it = identifiers_.find(identifier);
        if (it != identifiers_.end()) kind = it->second;
    }
    if (kind == kDeviceNone) return -1;
    // The list is read afresh, so a device unplugged since it was recorded is not found. In that
    // case `info` stays untouched.
    std::vector<NS_VelkanliveSdk::DeviceInfo> scratch;
    enumDevices(kind, &scratch);
    bool found = false;
    for (const NS_VelkanliveSdk::DeviceInfo& entry : scratch) {
        if (identifier != entry.id) continue;
        if (info != nullptr) {
            CopyText(info->id, sizeof(info->id), entry.id);
            CopyText(info->name, sizeof(info->name), entry.name);
            info->type = kind;
            info->numId = entry.numId;
        }
        found = true;  // the scan goes on: the last match wins
    }
    return found ? 0 : -1;
}

// The first call starts the watcher; later calls only swap the callback and its data. The new
// thread's first step takes the same mutex, so it sees the semaphore and callback set here. A null
// callback silences the reports while the thread keeps running.
void AVDevice::watchDeviceChange(DeviceChangeCallback callback, void* userData) {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (!watcher_.joinable()) {
        wake_ = std::make_unique<win::Semaphore>(0);
        watcher_ = std::thread([this] { watch(); });
    }
    callback_ = callback;
    userData_ = userData;
}

void AVDevice::enumerateWatched(DeviceSet* set) {
    std::vector<NS_VelkanliveSdk::DeviceInfo> list;
    for (int kind : {static_cast<int>(kDeviceCamera), static_cast<int>(kDeviceMicrophone)}) {
        // enumDevices clears the list on each call, so the one vector serves both kinds. A failed
        // listing just adds nothing.
        enumDevices(kind, &list);
        for (const NS_VelkanliveSdk::DeviceInfo& info : list) set->emplace(info.id, kind);
    }
}

void AVDevice::notify(const std::string& identifier, int kind, int inserted) {
    // Held during the callback, so once watchDeviceChange returns, the previous callback and its
    // data are no longer in use. In turn the callback must not call watchDeviceChange or UnInit,
    // which lock the same mutex.
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (callback_ == nullptr) return;
    if (inserted != 0) {
        ONAIR_LOGI(LOG_INSERT, kind, identifier.c_str());
    } else {
        ONAIR_LOGI(LOG_PULL_OUT, kind, identifier.c_str());
    }
    callback_(identifier.c_str(), kind, inserted, userData_);
}

void AVDevice::watch() {
    win::Semaphore* wake = nullptr;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        // A plain pointer is enough: stopWatcher moves the owning pointer out but keeps the
        // semaphore alive until this thread has been joined.
        wake = wake_.get();
    }
    DeviceSet old;
    try {
        // The starting state, taken so that devices already present are not reported as inserted.
        enumerateWatched(&old);
    } catch (const std::exception&) {
        ONAIR_LOGI(LOG_SNAPSHOT_ERROR);
    }
    while (running_.load()) {
        try {
            DeviceSet now;
            enumerateWatched(&now);
            // Removals are reported before insertions. With A and B before and B and C now, the
            // callback gets A with 0, then C with 1.
            for (const auto& [identifier, kind] : old)
                if (now.count(identifier) == 0) notify(identifier, kind, 0);
            for (const auto& [identifier, kind] : now)
                if (old.count(identifier) == 0) notify(identifier, kind, 1);
            old = std::move(now);
        } catch (const std::exception&) {
            ONAIR_LOGI(LOG_PASS_ERROR);
            continue;
        }
        // Ends early when stopWatcher posts, so stopping does not have to sit out the interval.
        wake->WaitFor(kWatchIntervalMs);
    }
    ONAIR_LOGI(LOG_WATCHER_EXIT);
}

// Takes the thread and semaphore out under the lock but joins without it: the watcher may be
// waiting for callbackMutex_ in notify, and joining while holding it would block both threads for
// good. A call with no watcher running returns at once.
void AVDevice::stopWatcher() {
    std::thread watcher;
    std::unique_ptr<win::Semaphore> wake;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        if (!watcher_.joinable()) return;
        watcher = std::move(watcher_);
        wake = std::move(wake_);
    }
    // Cleared before the post, so the woken watcher sees it and leaves its loop. The semaphore
    // counts, so a post that arrives before the wait is not lost.
    running_.store(false);
    wake->Post();
    watcher.join();
}

// Stops the watcher only; open devices remain with their owners. The destructor's later
// stopWatcher call then finds nothing to join.
void AVDevice::UnInit() {
    ONAIR_LOGI(LOG_UNINIT);
    stopWatcher();
    ONAIR_LOGI(LOG_UNINIT_OVER);
}

}  // namespace avmanager
