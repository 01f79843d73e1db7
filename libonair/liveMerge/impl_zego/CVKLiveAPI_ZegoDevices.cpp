// The Zego adapter's devices: lists of every kind, opening and closing cameras, microphones and speakers, screen and
// window capture into the auxiliary channel, volumes, mutes and the system-playout mix.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"
#include "win/WindowClass.h"
#include "zego/LiveRoom.h"

#define TXT_BAD_KIND "zego sdk getDeviceList kind:%d not support"
#define TXT_NO_LIST "zego sdk getDeviceList without a list"
#define TXT_OPEN_CAMERA_FAILED "zego sdk openCamera faild id:%s,bInit:%d,open:%d"
#define TXT_OPEN_CAMERA_SDK "zego sdk openCamera enable:%d,view:%d,preview:%d"
#define TXT_NO_BOOK_RECORD "zego sdk device not in book id:%s"
#define TXT_CLOSE_CAMERA_FAILED "zego sdk closeCamera faild id:%s"
#define TXT_OPEN_MIC_FAILED "zego sdk openMic faild id:%s"
#define TXT_CLOSE_MIC_FAILED "zego sdk closeMic faild id:%s"
#define TXT_OPEN_SPEAKER_FAILED "zego sdk openSpeaker faild id:%s"
#define TXT_CLOSE_SPEAKER_FAILED "zego sdk closeSpeaker faild id:%s"
#define TXT_OPEN_SCREEN_FAILED "zego sdk openScreen faild id:%s"
#define TXT_START_CAPTURE_FAILED "zego sdk start_capture faild id:%s"
#define TXT_CLOSE_SCREEN_FAILED "zego sdk closeScreen faild id:%s"
#define TXT_OPEN_WINDOW_FAILED "zego sdk openWindow faild id:%s"
#define TXT_WINDOW_METHOD "zego sdk openWindow id:%s,class:%s,method:%d"
#define TXT_CLOSE_WINDOW_FAILED "zego sdk closeWindow faild id:%s"

namespace VKLiveMergeInter {
namespace {

// Window classes whose contents only the bit-blit capture method sees.
constexpr const char* kBitBltClasses[] = {"chrome",  "txgui",  "windows.ui.core.corewindow",
                                          "OpusApp", "XLMAIN", "kwmusicmaindlg"};
constexpr int kMethodBitBlt = 3;
constexpr int kMethodDefault = 2;
constexpr int kMethodOne = 1;
constexpr int kCapturePixelFormat = 1;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte can be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Matches by substring and without regard to case, so "Chrome_WidgetWin_1" becomes
// "chrome_widgetwin_1" and is caught by "chrome". An empty class name matches nothing.
bool IsBitBltClass(const std::string& className) {
    const std::string lower = Lower(className);
    for (const char* each : kBitBltClasses) {
        // The table entry is lowered as well, since entries such as "OpusApp" and "XLMAIN" hold
        // capitals that would otherwise never be found in the lowered name.
        if (lower.find(Lower(each)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Turns a null C string into an empty one, because building a std::string from null is undefined.
// The open and close calls below pass each device id through here first.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The local engine's devices of a kind; false when it has none to give.
bool ListEngineDevices(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>* list) {
    // The shared pointer is held for the whole call, so the engine cannot be destroyed while it
    // fills the list.
    std::shared_ptr<NS_VelkanliveSdk::LiveControl> engine = NS_VelkanliveSdk::GetLiveControl();
    return engine && engine->getDeviceList(kind, *list) == 0;
}

}  // namespace

// The capture method for a window: 0 chooses by its class, 1 and 2 ask for methods 1 and 3, others the default.
int ZegoWindowCaptureMethod(int windowMethod, uintptr_t window) {
    switch (windowMethod) {
        case 0:
            // The one case that looks at the window itself. A class containing "xlmain" in any
            // case gives 3; a class outside the table gives 2, the same as the default branch.
            return IsBitBltClass(win::GetWindowClassName(window)) ? kMethodBitBlt : kMethodDefault;
        case 1:
            return kMethodOne;
        case 2:
            return kMethodBitBlt;
        default:
            return kMethodDefault;
    }
}

// Maps a screen name to the local engine's number for it. The first screen with an equal name
// wins, and 0 stands for both no match and no list, so callers must treat 0 as "no handle".
uintptr_t CVKLiveAPI_Zego::getScreenHandle(const std::string& name) {
    std::vector<NS_VelkanliveSdk::DeviceInfo> screens;
    if (!ListEngineDevices(VKLiveMerge::kMergeScreen, &screens)) {
        return 0;
    }
    for (const auto& screen : screens) {
        if (name == screen.name) {
            return static_cast<uintptr_t>(screen.numId);
        }
    }
    return 0;
}

// Appends to the list without clearing it. If the local engine gives no list, the caller's vector
// stays as it was.
void CVKLiveAPI_Zego::getWindowList(std::vector<VKLiveMerge::MergeDeviceItem>* list) {
    std::vector<NS_VelkanliveSdk::DeviceInfo> windows;
    if (!ListEngineDevices(VKLiveMerge::kMergeWindow, &windows)) {
        return;
    }
    for (const auto& window : windows) {
        VKLiveMerge::MergeDeviceItem item;
        item.kind = VKLiveMerge::kMergeWindow;
        item.deviceId = window.id;
        item.deviceName = window.name;
        // The number kept here is what openWindow later reads back from the record as the window
        // handle to capture, so it must survive the trip through the book.
        item.extra = window.numId;
        list->push_back(std::move(item));
    }
}

// Lists one kind of device and also refreshes the book with the result. selectDevice and
// openScreen refuse an id the book lacks, so a listing normally comes before opening a device.
int CVKLiveAPI_Zego::getDeviceList(int kind, std::vector<VKLiveMerge::MergeDeviceItem>* list) {
    if (list == nullptr) {
        ONAIR_LOGE(TXT_NO_LIST);
        return 0;
    }
    switch (kind) {
        case VKLiveMerge::kMergeMic:
        case VKLiveMerge::kMergeSpeaker:
        case VKLiveMerge::kMergeCamera: {
            int count = 0;
            ZEGO::AV::DeviceInfo* devices =
                kind == VKLiveMerge::kMergeCamera
                    ? ZEGO::LIVEROOM::GetVideoDeviceList(count)
                    : ZEGO::LIVEROOM::GetAudioDeviceList(
                          kind == VKLiveMerge::kMergeMic ? ZEGO::AV::kAudioDeviceInput : ZEGO::AV::kAudioDeviceOutput,
                          count);
            // The null test comes first in the condition, so a missing array is never indexed
            // whatever the count says.
            for (int i = 0; devices != nullptr && i < count; ++i) {
                VKLiveMerge::MergeDeviceItem item;
                item.kind = kind;
                item.deviceId = devices[i].deviceId;
                item.deviceName = devices[i].deviceName;
                list->push_back(std::move(item));
            }
            // The array belongs to the SDK and goes back to it here. This must stay after the
            // loop, which copies the ids and names into the items.
            if (devices != nullptr) {
                ZEGO::LIVEROOM::FreeDeviceList(devices);
            }
            break;
        }
        case VKLiveMerge::kMergeScreen: {
            uint32_t count = 0;
            const zego_screencapture_screen_item* screens = zego_screencapture_enum_screen_list(&count);
            for (uint32_t i = 0; screens != nullptr && i < count; ++i) {
                // strnlen stops at the size of the array, so a name that fills it without a
                // terminator is still read within bounds.
                const std::string name(screens[i].name, strnlen(screens[i].name, sizeof(screens[i].name)));
                // The engine's number becomes the id when there is one: handle 65537 gives
                // "65537". The name is kept beside it because openScreen targets the screen by
                // name, not by id.
                const uintptr_t handle = getScreenHandle(name);
                VKLiveMerge::MergeDeviceItem item;
                item.kind = kind;
                // A screen the local engine does not list under this name goes by its name.
                item.deviceId = handle != 0 ? std::to_string(handle) : name;
                item.deviceName = name;
                item.screenValue = screens[i].is_primary;
                list->push_back(std::move(item));
            }
            break;
        }
        case VKLiveMerge::kMergeWindow:
            getWindowList(list);
            break;
        default:
            ONAIR_LOGE(TXT_BAD_KIND, kind);
            break;
    }
    // The whole vector goes to the book and into the returned count, including entries the caller
    // had put there earlier. getDeviceCount passes a fresh one.
    book_.UpdateDeviceList(kind, *list);
    return static_cast<int>(list->size());
}

// Counts by running a full listing, so it has the same side effect on the book as getDeviceList.
// The count pointer may be null; the return value carries the same number.
int CVKLiveAPI_Zego::getDeviceCount(int kind, int* count) {
    std::vector<VKLiveMerge::MergeDeviceItem> list;
    const int size = getDeviceList(kind, &list);
    if (count != nullptr) {
        *count = size;
    }
    return size;
}

// Asks the SDK to switch to a device before it is enabled. It refuses an empty id, an id missing
// from the book and a device whose record is already open; true means that the switch was
// requested.
bool CVKLiveAPI_Zego::selectDevice(int kind, const std::string& deviceId) {
    if (deviceId.empty()) {
        return false;
    }
    std::shared_ptr<DEVICE_INFO> record = book_.FindDevice(kind, deviceId);
    if (!record || record->IsOpen()) {
        return false;
    }
    switch (kind) {
        case VKLiveMerge::kMergeMic:
            ZEGO::LIVEROOM::SetAudioDevice(ZEGO::AV::kAudioDeviceInput, deviceId.c_str());
            return true;
        case VKLiveMerge::kMergeSpeaker:
            ZEGO::LIVEROOM::SetAudioDevice(ZEGO::AV::kAudioDeviceOutput, deviceId.c_str());
            return true;
        case VKLiveMerge::kMergeCamera:
            ZEGO::LIVEROOM::SetVideoDevice(deviceId.c_str(), ZEGO::AV::kPublishChannelMain);
            return true;
        // Screens and windows have no device to select here. They go through StartAuxCapture
        // instead.
        default:
            return false;
    }
}

// Reports its outcome only through onOpenCamera, with 0 or -1. That callback runs while
// deviceOpMutex_ is held, and the mutex is not recursive, so a sink must not call an open or close
// method from inside it.
void CVKLiveAPI_Zego::openCamera(const char* deviceId, void* view) {
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    // Makes opening and closing of cameras, audio devices, screens and windows run one at a time.
    // It is taken before deviceMutex_, and that order has to be kept everywhere.
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    bool open = false;
    {
        // deviceMutex_ guards only the flags and ids and is released before the SDK calls. The
        // frame callbacks take it too, so holding it during a slow call would stall them.
        std::lock_guard<std::mutex> lock(deviceMutex_);
        open = cameraOpen_;
    }
    // The order matters: selectDevice changes the SDK's chosen camera, so it runs only once the
    // SDK is initialised and no camera is open.
    if (!bInit.load() || open || !selectDevice(VKLiveMerge::kMergeCamera, id)) {
        // The two figures narrow down the cause: bInit 1 with open 0 means that selectDevice
        // refused the id.
        ONAIR_LOGE(TXT_OPEN_CAMERA_FAILED, id.c_str(), bInit.load() ? 1 : 0, open ? 1 : 0);
        if (sink != nullptr) {
            sink->onOpenCamera(id.c_str(), -1);
        }
        return;
    }
    using namespace ZEGO;
    // The camera uses the main publishing channel, while screens and windows use the auxiliary
    // one. OnVideoRenderCallback relies on this split when it reports frames of the main stream
    // under cameraId_.
    EXTERNAL_RENDER::EnableVideoPreview(true, AV::kPublishChannelMain);
    // The three results are kept and tested together below, not one by one, so that the log can
    // show which of the steps failed.
    const bool enabled = LIVEROOM::EnableCamera(true, AV::kPublishChannelMain);
    const bool viewSet = LIVEROOM::SetPreviewView(view, AV::kPublishChannelMain);
    const bool previewing = LIVEROOM::StartPreview(AV::kPublishChannelMain);
    MEDIASIDEINFO::SetMediaSideFlags(true, false, 2, 0, AV::kPublishChannelMain);
    if (!enabled || !viewSet || !previewing) {
        ONAIR_LOGE(TXT_OPEN_CAMERA_SDK, enabled ? 1 : 0, viewSet ? 1 : 0, previewing ? 1 : 0);
        // Undone as closeCamera would: no view, no preview.
        LIVEROOM::SetPreviewView(nullptr, AV::kPublishChannelMain);
        LIVEROOM::StopPreview(AV::kPublishChannelMain);
        if (sink != nullptr) {
            sink->onOpenCamera(id.c_str(), -1);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        // Recorded only after the SDK steps have succeeded. A failed open therefore leaves
        // cameraOpen_ false, and the next attempt is not refused as a second camera.
        cameraId_ = id;
        cameraOpen_ = true;
    }
    // Looked up again because selectDevice returns no record. If the book has lost the entry by
    // now, the camera still counts as open and only a warning is logged.
    if (auto record = book_.FindDevice(VKLiveMerge::kMergeCamera, id)) {
        record->SetOpen();
    } else {
        ONAIR_LOGW(TXT_NO_BOOK_RECORD, id.c_str());
    }
    if (sink != nullptr) {
        sink->onOpenCamera(id.c_str(), 0);
    }
}

// Closes only the camera that was opened under this id. Another id, or a second close, gets -1 and
// changes nothing.
void CVKLiveAPI_Zego::closeCamera(const char* deviceId) {
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    bool matches = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        matches = cameraOpen_ && cameraId_ == id;
    }
    // The calls are chained, so the preview is stopped only if the view could be removed. When
    // either fails, the flag and id stay set and the close can be tried again.
    if (bInit.load() && matches && ZEGO::LIVEROOM::SetPreviewView(nullptr, ZEGO::AV::kPublishChannelMain) &&
        ZEGO::LIVEROOM::StopPreview(ZEGO::AV::kPublishChannelMain)) {
        if (auto record = book_.FindDevice(VKLiveMerge::kMergeCamera, id)) {
            record->SetClosed();
        }
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            cameraOpen_ = false;
            cameraId_.clear();
        }
        if (sink != nullptr) {
            sink->onCloseCamera(id.c_str(), 0);
        }
        return;
    }
    ONAIR_LOGE(TXT_CLOSE_CAMERA_FAILED, id.c_str());
    if (sink != nullptr) {
        sink->onCloseCamera(id.c_str(), -1);
    }
}

namespace {

// What differs between the microphone and the speaker.
struct AudioSide {
    int kind;
    bool (*enable)(bool);
    void (VKLiveMerge::IMergeCallback::*opened)(const char*, int);
    void (VKLiveMerge::IMergeCallback::*closed)(const char*, int);
};

const AudioSide kMicSide{VKLiveMerge::kMergeMic, &ZEGO::LIVEROOM::EnableMic, &VKLiveMerge::IMergeCallback::onOpenMic,
                         &VKLiveMerge::IMergeCallback::onCloseMic};
const AudioSide kSpeakerSide{VKLiveMerge::kMergeSpeaker, &ZEGO::LIVEROOM::EnableSpeaker,
                             &VKLiveMerge::IMergeCallback::onOpenSpeaker, &VKLiveMerge::IMergeCallback::onCloseSpeaker};

}  // namespace

void CVKLiveAPI_Zego::openMic(const char* deviceId) { OpenAudio(kMicSide.kind, deviceId); }
void CVKLiveAPI_Zego::closeMic(const char* deviceId) { CloseAudio(kMicSide.kind, deviceId); }
void CVKLiveAPI_Zego::openSpeaker(const char* deviceId) { OpenAudio(kSpeakerSide.kind, deviceId); }
void CVKLiveAPI_Zego::closeSpeaker(const char* deviceId) { CloseAudio(kSpeakerSide.kind, deviceId); }

// Opens the microphone for kMergeMic and treats every other kind as the speaker. On success the id
// and flag are stored for CloseAudio to match against.
void CVKLiveAPI_Zego::OpenAudio(int kind, const char* deviceId) {
    const AudioSide& side = kind == VKLiveMerge::kMergeMic ? kMicSide : kSpeakerSide;
    // Only the references are bound here, without the lock. Reads and writes through them happen
    // under deviceMutex_ below.
    bool& openFlag = kind == VKLiveMerge::kMergeMic ? micOpen_ : speakerOpen_;
    std::string& openId = kind == VKLiveMerge::kMergeMic ? micId_ : speakerId_;
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        open = openFlag;
    }
    // The device is selected first and enabled last. If enabling fails, the flag stays false and
    // the record is not marked open, so the same id can be opened again.
    if (!bInit.load() || open || !selectDevice(kind, id) || !side.enable(true)) {
        if (kind == VKLiveMerge::kMergeMic) {
            ONAIR_LOGE(TXT_OPEN_MIC_FAILED, id.c_str());
        } else {
            ONAIR_LOGE(TXT_OPEN_SPEAKER_FAILED, id.c_str());
        }
        if (sink != nullptr) {
            (sink->*side.opened)(id.c_str(), -1);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        openId = id;
        openFlag = true;
    }
    if (auto record = book_.FindDevice(kind, id)) {
        record->SetOpen();
    } else {
        ONAIR_LOGW(TXT_NO_BOOK_RECORD, id.c_str());
    }
    if (sink != nullptr) {
        (sink->*side.opened)(id.c_str(), 0);
    }
}

void CVKLiveAPI_Zego::CloseAudio(int kind, const char* deviceId) {
    const AudioSide& side = kind == VKLiveMerge::kMergeMic ? kMicSide : kSpeakerSide;
    bool& openFlag = kind == VKLiveMerge::kMergeMic ? micOpen_ : speakerOpen_;
    std::string& openId = kind == VKLiveMerge::kMergeMic ? micId_ : speakerId_;
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    bool matches = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        matches = openFlag && openId == id;
    }
    // When the SDK refuses to disable the device, the flag, the id and the record are left as
    // open, so that they keep matching what the SDK is doing.
    if (!bInit.load() || !matches || !side.enable(false)) {
        if (kind == VKLiveMerge::kMergeMic) {
            ONAIR_LOGE(TXT_CLOSE_MIC_FAILED, id.c_str());
        } else {
            ONAIR_LOGE(TXT_CLOSE_SPEAKER_FAILED, id.c_str());
        }
        if (sink != nullptr) {
            (sink->*side.closed)(id.c_str(), -1);
        }
        return;
    }
    if (auto record = book_.FindDevice(kind, id)) {
        record->SetClosed();
    }
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        openFlag = false;
        openId.clear();
    }
    if (sink != nullptr) {
        (sink->*side.closed)(id.c_str(), 0);
    }
}

// Captures a whole screen, or a part of it when a region is given. A null region and one with four
// zeros both mean the whole screen. The last parameter is ignored.
void CVKLiveAPI_Zego::openScreen(const char* deviceId, const win::RECT* region, void*) {
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    auto fail = [&](const char* why) {
        ONAIR_LOGE(TXT_OPEN_SCREEN_FAILED, why);
        if (sink != nullptr) {
            sink->onOpenScreen(id.c_str(), -1);
        }
    };
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    // Screens and windows share the single auxiliary channel, so a running capture of either kind
    // blocks a new one.
    if (m_isScreenCapturing.load() || m_isWindowCapturing.load()) {
        fail(id.c_str());
        return;
    }
    std::shared_ptr<DEVICE_INFO> record = book_.FindDevice(VKLiveMerge::kMergeScreen, id);
    // subDeviceOpen_ is also cleared by the media player's end and stop callbacks, so it covers
    // more than captures. The library is asked as well, in case it is still capturing while the
    // flags are clear.
    if (subDeviceOpen_.load() || zego_screencapture_is_capturing() != 0 || !record) {
        fail(id.c_str());
        return;
    }
    ZEGO::EXTERNAL_RENDER::EnableVideoPreview(true, ZEGO::AV::kPublishChannelAux);
    zego_screencapture_set_capture_video_pixel_format(kCapturePixelFormat);
    const win::RECT whole{};
    const win::RECT& r = region != nullptr ? *region : whole;
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
        zego_screencapture_set_target_screen(record->name.c_str());
    } else {
        // The library takes a corner and a size, not two corners. Left 100, top 50, right 740,
        // bottom 530 becomes position 100,50 with size 640 by 480.
        zego_screencapture_set_target_rect(static_cast<int>(r.left), static_cast<int>(r.top),
                                           static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
    }
    // The target and pixel format have to be set before this start. StartAuxCapture logs its own
    // failure, so only the sink is told here.
    if (!StartAuxCapture(id, m_isScreenCapturing)) {
        if (sink != nullptr) {
            sink->onOpenScreen(id.c_str(), -1);
        }
        return;
    }
    record->SetOpen();
    if (sink != nullptr) {
        sink->onOpenScreen(id.c_str(), 0);
    }
}

void CVKLiveAPI_Zego::closeScreen(const char* deviceId) {
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    std::string subId;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        subId = subDeviceId_;
    }
    // The id must be the one that holds the auxiliary channel, and the library must confirm that
    // it is capturing. Otherwise nothing is stopped.
    if (!m_isScreenCapturing.load() || !subDeviceOpen_.load() || subId != id ||
        zego_screencapture_is_capturing() == 0) {
        ONAIR_LOGE(TXT_CLOSE_SCREEN_FAILED, id.c_str());
        if (sink != nullptr) {
            sink->onCloseScreen(id.c_str(), -1);
        }
        return;
    }
    if (auto record = book_.FindDevice(VKLiveMerge::kMergeScreen, id)) {
        record->SetClosed();
    }
    // Stopping comes before freeing the channel, so frames delivered up to that point still find
    // the device id and the capture kind in CapturedFrame.
    zego_screencapture_stop_capture();
    FreeAuxChannel(m_isScreenCapturing);
    if (sink != nullptr) {
        sink->onCloseScreen(id.c_str(), 0);
    }
}

// The window argument is used only when the book has no record for the id. For a known id, the
// handle stored in the record wins. The last parameter is ignored.
void CVKLiveAPI_Zego::openWindow(const char* deviceId, win::HWND window, int windowMethod, void*) {
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    auto fail = [&] {
        ONAIR_LOGE(TXT_OPEN_WINDOW_FAILED, id.c_str());
        if (sink != nullptr) {
            sink->onOpenWindow(id.c_str(), -1);
        }
    };
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    if (m_isScreenCapturing.load() || m_isWindowCapturing.load()) {
        fail();
        return;
    }
    std::shared_ptr<DEVICE_INFO> record = book_.FindDevice(VKLiveMerge::kMergeWindow, id);
    if (subDeviceOpen_.load() || zego_screencapture_is_capturing() != 0) {
        fail();
        return;
    }
    // A window that was never listed gets a record built from the id and the handle passed in. It
    // has no name.
    if (!record) {
        VKLiveMerge::MergeDeviceItem item;
        item.kind = VKLiveMerge::kMergeWindow;
        item.deviceId = id;
        item.extra = reinterpret_cast<intptr_t>(window);
        book_.AddDevice(VKLiveMerge::kMergeWindow, item);
        record = book_.FindDevice(VKLiveMerge::kMergeWindow, id);
    }
    if (!record) {
        fail();
        return;
    }
    // From here on the handle comes from the record, so listed and newly added windows take the
    // same path.
    const auto handle = static_cast<uintptr_t>(record->extra);
    const int method = ZegoWindowCaptureMethod(windowMethod, handle);
    ONAIR_LOGI(TXT_WINDOW_METHOD, id.c_str(), win::GetWindowClassName(handle).c_str(), method);
    ZEGO::EXTERNAL_RENDER::EnableVideoPreview(true, ZEGO::AV::kPublishChannelAux);
    zego_screencapture_set_capture_video_pixel_format(kCapturePixelFormat);
    zego_screencapture_set_target_window(reinterpret_cast<void*>(handle));
    zego_screencapture_set_capture_window_method(method);
    if (!StartAuxCapture(id, m_isWindowCapturing)) {
        if (sink != nullptr) {
            sink->onOpenWindow(id.c_str(), -1);
        }
        return;
    }
    record->SetOpen();
    if (sink != nullptr) {
        sink->onOpenWindow(id.c_str(), 0);
    }
}

// Unlike closeScreen, this does not ask whether the library is still capturing, so a capture that
// has already ended can still be closed and its channel freed.
void CVKLiveAPI_Zego::closeWindow(const char* deviceId) {
    const std::string id = Text(deviceId);
    auto* sink = Sink();
    std::lock_guard<std::mutex> op(deviceOpMutex_);
    std::string subId;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        subId = subDeviceId_;
    }
    if (!m_isWindowCapturing.load() || !subDeviceOpen_.load() || subId != id) {
        ONAIR_LOGE(TXT_CLOSE_WINDOW_FAILED, id.c_str());
        if (sink != nullptr) {
            sink->onCloseWindow(id.c_str(), -1);
        }
        return;
    }
    if (auto record = book_.FindDevice(VKLiveMerge::kMergeWindow, id)) {
        record->SetClosed();
    }
    zego_screencapture_stop_capture();
    FreeAuxChannel(m_isWindowCapturing);
    if (sink != nullptr) {
        sink->onCloseWindow(id.c_str(), 0);
    }
}

// The caller holds deviceOpMutex_ and has checked that the channel is free. The flag passed in is
// the screen's or the window's, and CapturedFrame derives the frame's kind from it.
bool CVKLiveAPI_Zego::StartAuxCapture(const std::string& id, std::atomic<bool>& capturing) {
    // Marked before the start, so the first frames already carry the device; a refused start is undone.
    {
        // The id is written before the flag is raised, so a frame that sees the flag also finds
        // the id.
        std::lock_guard<std::mutex> lock(deviceMutex_);
        subDeviceId_ = id;
    }
    subDeviceOpen_.store(true);
    capturing.store(true);
    if (zego_screencapture_start_capture() == 0) {
        return true;
    }
    ONAIR_LOGE(TXT_START_CAPTURE_FAILED, id.c_str());
    FreeAuxChannel(capturing);
    return false;
}

// Resets what openScreen and openWindow test before they start. It does not stop the capture
// itself: the close methods do that first, and StartAuxCapture calls it only when the capture did
// not start.
void CVKLiveAPI_Zego::FreeAuxChannel(std::atomic<bool>& capturing) {
    subDeviceOpen_.store(false);
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        subDeviceId_.clear();
    }
    capturing.store(false);
}

// Muting switches the microphone off in the SDK, whatever id is passed. micOpen_ and micId_ stay
// as they are, so closeMic still matches a muted microphone.
bool CVKLiveAPI_Zego::muteMic(const char*, bool mute) { return ZEGO::LIVEROOM::EnableMic(!mute); }

// Kinds other than microphone and speaker give 0, which cannot be told apart from a real volume of
// 0.
int CVKLiveAPI_Zego::getDeviceVolume(const char* deviceId, int kind) {
    const std::string id = Text(deviceId);
    if (kind == VKLiveMerge::kMergeMic) {
        return ZEGO::LIVEROOM::GetMicDeviceVolume(id.c_str());
    }
    if (kind == VKLiveMerge::kMergeSpeaker) {
        return ZEGO::LIVEROOM::GetSpeakerDeviceVolume(id.c_str());
    }
    return 0;
}

int CVKLiveAPI_Zego::setDeviceVolume(const char* deviceId, int kind, int volume) {
    const std::string id = Text(deviceId);
    switch (kind) {
        case VKLiveMerge::kMergeMic:
            // Volume 0 also mutes the microphone, and a later volume above 0 has to undo that.
            // Setting 0 and then 30 gives volume 0 and mute on, then mute off and volume 30.
            if (volume == 0) {
                ZEGO::LIVEROOM::SetMicDeviceVolume(id.c_str(), 0);
                ZEGO::LIVEROOM::SetMicDeviceMute(id.c_str(), true);
                break;
            }
            if (ZEGO::LIVEROOM::GetMicDeviceMute(id.c_str())) {
                ZEGO::LIVEROOM::SetMicDeviceMute(id.c_str(), false);
            }
            ZEGO::LIVEROOM::SetMicDeviceVolume(id.c_str(), volume);
            break;
        case VKLiveMerge::kMergeSpeaker:
        case VKLiveMerge::kMergeScreen:
        case VKLiveMerge::kMergeWindow:
        case VKLiveMerge::kMergeMediaFile:
            ZEGO::LIVEROOM::SetSpeakerDeviceVolume(id.c_str(), volume);
            break;
        default:
            break;
    }
    return 0;
}

// The flag makes opening and closing alternate: a second open, or a close without an open, returns
// false and leaves the SDK alone. The argument is ignored.
bool CVKLiveAPI_Zego::openSystemAccompany(const char*) {
    if (accompany_.load()) {
        return false;
    }
    ZEGO::LIVEROOM::EnableMixSystemPlayout(true);
    accompany_.store(true);
    return true;
}

bool CVKLiveAPI_Zego::closeSystemAccompany() {
    if (!accompany_.load()) {
        return false;
    }
    ZEGO::LIVEROOM::EnableMixSystemPlayout(false);
    accompany_.store(false);
    return true;
}

// Called by OnDeviceState when a device is unplugged. It clears only the adapter's own state,
// without SDK calls or sink events, so that another microphone or camera can then be opened.
void CVKLiveAPI_Zego::ForgetRemovedDevice(int kind, const std::string& deviceId) {
    bool forgot = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        bool& open = kind == VKLiveMerge::kMergeMic ? micOpen_ : cameraOpen_;
        std::string& openId = kind == VKLiveMerge::kMergeMic ? micId_ : cameraId_;
        // The removal of a device other than the open one must not touch the open one's state.
        if (open && openId == deviceId) {
            open = false;
            openId.clear();
            forgot = true;
        }
    }
    if (!forgot) {
        return;
    }
    if (auto record = book_.FindDevice(kind, deviceId)) {
        record->SetClosed();
    }
}

}  // namespace VKLiveMergeInter
