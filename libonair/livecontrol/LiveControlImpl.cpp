// The local engine's door: global core start and stop, forwarding to the device manager, the push operations and the
// message thread that delivers the pushes' connection events.
#include "livecontrol/LiveControlImpl.h"

#include <util/config-file.h>
#include <util/platform.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "avmanager/AVDeviceEntry.h"
#include "avmanager/AVManager.h"
#include "avmanager/avhandle/tAudioHandle.h"
#include "avmanager/avhandle/tIAudioHandle.h"
#include "avmanager/avhandle/tIVideoHandle.h"
#include "common/EngineModules.h"
#include "common/GlobalCore.h"
#include "livemanager/LiveManager.h"
#include "livemanager/push/ConnMessage.h"
#include "util/OnairLog.h"
#include "win/Message.h"
#include "win/PollableEvent.h"
#include "win/ThreadPriority.h"

// The four numbered lines bracket the stages of UnInit, so the last one in a log tells where a
// shutdown stands: after 1 the message thread is ending, after 2 the pushes, after 3 the devices
// and the core.
#define LOG_UNINIT_1 "LiveControlImpl::UnInit() 1"
#define LOG_UNINIT_2 "LiveControlImpl::UnInit() 2"
#define LOG_UNINIT_3 "LiveControlImpl::UnInit() 3"
#define LOG_UNINIT_4 "LiveControlImpl::UnInit() 4"
#define LOG_THREAD_LATE "message thread did not end in %llu ms, going on"
#define LOG_CORE_FAIL "global core did not start"
#define LOG_SAME_STREAM "the same stream to push. ->pushtype:%d"
#define LOG_CREATE_STREAM_FAIL "create stream fail!!!"
#define LOG_ENCRYPT "recv %s encrypt request"
#define LOG_MIC_ENCRYPT "recv mic encrypt request"

namespace NS_VelkanliveSdk {

namespace {

using avmanager::kDeviceCamera;
using avmanager::kDeviceMedia;
using avmanager::kDeviceMicrophone;
using avmanager::kDeviceScreen;
using avmanager::kDeviceSpeaker;
using avmanager::kDeviceWindow;

constexpr char kLocale[] = "zh-CN";
constexpr char kPluginConfig[] = "obs-studio/plugin_config";
constexpr size_t kConfigPathSize = 512;
constexpr char kVideo[] = "Video";
constexpr size_t kIdentifierBytes = 16;

constexpr int kPushCamera = 1;
constexpr int kPushMic = 2;
constexpr int kPushSpeaker = 4;
constexpr int kPushScreen = 8;
constexpr int kPushWindow = 16;
constexpr int kPushMedia = 32;
// 1 | 2 = 3, the type under which getVideoInfo and sendUserData look for the camera push.
constexpr int kCameraPush = kPushCamera | kPushMic;

// The video device kind of push-type bits, by the first of camera, screen, window and media that is set; 0 for none.
int VideoKindOf(int pushType) {
    // The order of the tests decides when several bits are set: 9 (camera and screen) gives the
    // camera. Microphone and speaker bits are not looked at, so 3 gives the camera and 6 gives 0.
    if ((pushType & kPushCamera) != 0) return kDeviceCamera;
    if ((pushType & kPushScreen) != 0) return kDeviceScreen;
    if ((pushType & kPushWindow) != 0) return kDeviceWindow;
    if ((pushType & kPushMedia) != 0) return kDeviceMedia;
    return 0;
}

// The SDK's callback types reach the handles as their one function type; each is called back with its own.
template <typename Fn>
obs_func::HandleCallback AsHandleCallback(Fn fn) {
    // A function pointer may be converted to another function type and back, but calling it
    // through the wrong type is undefined, so the receiver has to cast back before the call.
    return reinterpret_cast<obs_func::HandleCallback>(reinterpret_cast<void (*)()>(fn));
}

// Building a std::string from a null pointer is undefined, so a null id, path or address is passed
// on as an empty text.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The records getVideoInfo and getAudioInfo answer: one per calling thread and device kind, so a caller reads its own
// record while another thread asks again; the next call of the same thread for the same kind rewrites it.
LocalVideoInfo& VideoRecord(int kind) {
    // Map nodes do not move when another kind is added, so a record handed out for the camera
    // stays valid after a query for the screen. It ends with its thread, so the pointer must not
    // be kept beyond that.
    thread_local std::map<int, LocalVideoInfo> records;
    return records[kind];
}

LocalAudioInfo& AudioRecord(int kind) {
    thread_local std::map<int, LocalAudioInfo> records;
    return records[kind];
}

}  // namespace

LiveControlImpl::LiveControlImpl()
    : LiveControlImpl(avmanager::AVManager::Instance(), livemanager::LiveManager::Instance()) {}

LiveControlImpl::LiveControlImpl(std::shared_ptr<avmanager::IAVManager> devices,
                                 std::shared_ptr<livemanager::ILiveManager> streams)
    : devices_(std::move(devices)), streams_(std::move(streams)) {}

// The message loop runs on this object, so no thread may outlive it. Both the current thread and
// those UnInit stopped waiting for are joined here, without a time limit; the latter had their
// WM_QUIT from UnInit already.
LiveControlImpl::~LiveControlImpl() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        // The id can be read without the state's own mutex: Init keeps threadMutex_ until the
        // thread has stored it.
        if (threadState_ != nullptr) win::PostThreadMessage(threadState_->id, win::WM_QUIT, 0, 0);
        threads = std::move(lingering_);
        if (thread_.joinable()) threads.push_back(std::move(thread_));
    }
    // Joined after threadMutex_ is released, because a thread still finishing a message may need
    // that lock, for instance through startPush and messageThreadId.
    for (std::thread& thread : threads) thread.join();
}

bool LiveControlImpl::startCore() {
    char path[kConfigPathSize] = {};
    // The call gives the length of the path, so a result below 1 means there is no usable path and
    // the core is not started.
    if (os_get_config_path(path, sizeof(path), kPluginConfig) < 1) return false;
    // The compiled-in modules stand where libobs would load its plug-ins: every device kind the engine opens has one.
    obs_func::InstallEngineModules();
    return obs_func::GlobalCore::Start(kLocale, path);
}

void LiveControlImpl::stopCore() { obs_func::GlobalCore::Shutdown(); }

// The configuration reaches the device manager before the core starts. A repeated call goes
// through startCore again but keeps the message thread that is already running; a failed core
// start leaves the thread state untouched.
bool LiveControlImpl::Init(const AV_PARMS* params) {
    if (params != nullptr) devices_->initConfig(*params);
    if (!startCore()) {
        ONAIR_LOGE(LOG_CORE_FAIL);
        return false;
    }
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (thread_.joinable()) return true;
    // Each thread gets a state of its own, shared with it by value. A thread that UnInit left
    // behind can therefore still report its end without touching the state of the thread a later
    // Init starts.
    auto state = std::make_shared<ThreadState>();
    threadState_ = state;
    thread_ = std::thread(&LiveControlImpl::messageLoop, this, state);
    // The thread's queue exists before its id is known, so no post to the id is lost.
    std::unique_lock<std::mutex> stateLock(state->mutex);
    // threadMutex_ stays held during this wait. That cannot deadlock, since the new thread takes
    // only the state's mutex before it reports; the predicate covers a notice that came before the
    // wait began.
    state->changed.Wait(stateLock, [&] { return state->started; });
    return true;
}

void LiveControlImpl::messageLoop(std::shared_ptr<ThreadState> state) {
    // Best effort: raising a thread needs a privilege here.
    win::SetCurrentThreadPriority(win::THREAD_PRIORITY_HIGHEST);
    win::EnsureThreadQueue();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->id = win::GetCurrentThreadId();
        state->started = true;
    }
    state->changed.NotifyAll();
    win::MSG msg{};
    // GetMessage gives 0 for WM_QUIT and a negative value on an error; both end the loop. Messages
    // posted before the WM_QUIT are still handled first.
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (!livemanager::IsConnMessage(msg.message)) continue;
        onMessage(msg.message, msg.wParam, msg.lParam);
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ended = true;
    }
    state->changed.NotifyAll();
}

// Runs on the message thread for one connection event. It takes over the record behind lParam, so
// each early return frees it, finds the push under mutex_, delivers the event without the lock,
// and on a disconnect locks again to take the push down.
void LiveControlImpl::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::unique_ptr<livemanager::ConnMessage> record = livemanager::TakeConnMessage(lParam);
    if (record == nullptr) return;
    std::shared_ptr<livemanager::Stream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream = streams_->getStream(record->pushType);
    }
    // A record of a push that a newer one of the same type replaced concerns nothing that still runs.
    if (stream == nullptr || stream->serial() != record->stream) return;
    // Called without mutex_, which is not recursive: a connection callback reached from here may
    // itself call startPush or stopPush, and would block for good if the lock were still held.
    stream->onConnMessage(wParam, *record);
    // Other events, failures among them, leave the push registered; it then goes through stopPush,
    // UnInit or the next startPush of its type.
    if (message != livemanager::kConnDisconnected) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock was free during the callback, so the push may have been stopped or replaced
    // meanwhile. Without this second look, the stop below would remove the newer push of the same
    // type.
    if (streams_->getStream(record->pushType) != stream) return;
    stopStream(record->pushType, stream);
}

// Both callers hold mutex_. Streaming ends before the sources are let go, so the push does not
// lose its inputs while it is still sending; the caller's shared pointer keeps the stream alive
// past its removal from the manager.
void LiveControlImpl::stopStream(int pushType, const std::shared_ptr<livemanager::Stream>& stream) {
    stream->StopStreaming();
    stream->clearSources();
    streams_->removeStream(pushType);
}

// Takes things down in the reverse order of their use: the message thread, the pushes, the devices
// that feed them, and last the core they all run on.
void LiveControlImpl::UnInit() {
    ONAIR_LOGI(LOG_UNINIT_1);
    std::shared_ptr<ThreadState> state;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        // Both members are empty after the moves, so messageThreadId answers 0 from here on and a
        // later Init starts a new thread. The wait that follows also runs without threadMutex_.
        state = std::move(threadState_);
        thread = std::move(thread_);
    }
    if (state != nullptr) {
        win::PostThreadMessage(state->id, win::WM_QUIT, 0, 0);
        bool ended = false;
        {
            std::unique_lock<std::mutex> stateLock(state->mutex);
            // The wait is bounded because the thread may be busy in a callback. If UnInit is
            // itself called from such a callback, the thread cannot end while it waits here, so
            // the time runs out and no thread tries to join itself.
            ended = state->changed.WaitFor(stateLock, kMessageThreadWaitMs, [&] { return state->ended; });
        }
        if (ended) {
            // The loop has already reported its end, so this join waits only for the thread's last
            // steps.
            thread.join();
        } else {
            ONAIR_LOGW(LOG_THREAD_LATE, static_cast<unsigned long long>(kMessageThreadWaitMs));
            std::lock_guard<std::mutex> lock(threadMutex_);
            // A std::thread destroyed while joinable terminates the process, so the late thread is
            // kept here for the destructor to join.
            lingering_.push_back(std::move(thread));
        }
    }
    ONAIR_LOGI(LOG_UNINIT_2);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streams_->stopAll();
    }
    ONAIR_LOGI(LOG_UNINIT_3);
    devices_->UnInit();
    stopCore();
    ONAIR_LOGI(LOG_UNINIT_4);
}

// Gives 0 while no message thread runs. startPush calls this with mutex_ held, so the lock order
// is mutex_, threadMutex_, then the state's mutex; taking mutex_ while holding threadMutex_ could
// deadlock.
uint32_t LiveControlImpl::messageThreadId() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (threadState_ == nullptr) return 0;
    std::lock_guard<std::mutex> stateLock(threadState_->mutex);
    return threadState_->id;
}

int LiveControlImpl::openWindow(WindowHandle window, int fps, int style) {
    return devices_->openWindow(static_cast<intptr_t>(window), fps, style);
}
int LiveControlImpl::closeWindow() { return devices_->closeWindow(); }
int LiveControlImpl::openCamera(const char* deviceId) { return devices_->openCamera(Text(deviceId)); }
int LiveControlImpl::closeCamera() { return devices_->closeCamera(); }
int LiveControlImpl::openMic(const char* deviceId) { return devices_->openMic(Text(deviceId)); }

// startPush adds the microphone to screen and window pushes even without its bit, so it is taken
// out of the pushes of types 8 and 16 before the device closes. Those pushes go on without it.
int LiveControlImpl::closeMic() {
    std::shared_ptr<avmanager::AVDeviceEntry> mic = devices_->findDevice(kDeviceMicrophone);
    if (mic != nullptr) {
        for (int pushType : {kPushScreen, kPushWindow}) {
            std::shared_ptr<livemanager::Stream> stream;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stream = streams_->getStream(pushType);
            }
            if (stream != nullptr) stream->removeSource(mic);
        }
    }
    return devices_->closeMic();
}

int LiveControlImpl::openSpeaker(const char* deviceId) { return devices_->openSpeaker(Text(deviceId)); }
int LiveControlImpl::closeSpeaker() { return devices_->closeSpeaker(); }
int LiveControlImpl::openScreen(const char* deviceId, int left, int top, int right, int bottom) {
    return devices_->openScreen(Text(deviceId), left, top, right, bottom);
}
int LiveControlImpl::closeScreen() { return devices_->closeScreen(); }
int LiveControlImpl::getDeviceList(int kind, std::vector<DeviceInfo>& list) {
    return devices_->getDeviceList(kind, &list);
}
int LiveControlImpl::getDeviceInfo(const char* deviceId, DeviceInfo& info) {
    return devices_->getDeviceInfo(Text(deviceId), &info);
}
bool LiveControlImpl::setMicVolume(int volume) { return devices_->setMicVolume(volume); }
int LiveControlImpl::getMicVolume() { return devices_->getMicVolume(); }
bool LiveControlImpl::muteMic(bool mute) { return devices_->muteMic(mute); }
bool LiveControlImpl::loopbackMic(bool loop) { return devices_->loopbackMic(loop); }

// Marks the video handle and the microphone separately: 3 marks camera and microphone, 32 only the
// media file. A kind without a handle is skipped and nothing is remembered for it, so the devices
// must be open before this call.
void LiveControlImpl::setEncrypt(int pushType, bool encrypt) {
    if (const int kind = VideoKindOf(pushType); kind != 0) {
        if (auto handle = devices_->getHandle(kind); handle != nullptr) {
            ONAIR_LOGI(LOG_ENCRYPT, kind == kDeviceWindow ? "window" : avmanager::DeviceKindName(kind));
            handle->setEncrypt(encrypt);
        }
    }
    if ((pushType & kPushMic) == 0) return;
    ONAIR_LOGI(LOG_MIC_ENCRYPT);
    if (auto mic = devices_->getHandle(kDeviceMicrophone); mic != nullptr) mic->setEncrypt(encrypt);
}

int LiveControlImpl::openMediaFile(const char* path, bool loop, MediaFileStatusCallback status, void* userData) {
    return devices_->openMediaFile(Text(path), loop, status, userData);
}
int LiveControlImpl::closeMediaFile() { return devices_->closeMediaFile(); }
bool LiveControlImpl::seekMediaFile(int position) { return devices_->seekMediaFile(position); }
bool LiveControlImpl::pauseMediaFile() { return devices_->pauseMediaFile(); }
bool LiveControlImpl::resumeMediaFile() { return devices_->resumeMediaFile(); }
bool LiveControlImpl::setMediaFileVolume(float volume) { return devices_->setMediaFileVolume(volume); }
float LiveControlImpl::getMediaFileVolume() { return devices_->getMediaFileVolume(); }
int64_t LiveControlImpl::getMediaFileDuration() { return devices_->getMediaFileDuration(); }
int64_t LiveControlImpl::getMediaFilePosition() { return devices_->getMediaFilePosition(); }
int LiveControlImpl::getMediaFileBitrate() { return devices_->getMediaFileBitrate(); }

void LiveControlImpl::renderAudio(const RawAudioBlock* block) {
    if (block == nullptr) return;
    // With the microphone open, the block is played through its handle; otherwise the device
    // manager plays it through its own output.
    auto mic = std::dynamic_pointer_cast<avmanager::tAudioHandle>(devices_->getHandle(kDeviceMicrophone));
    if (mic == nullptr) {
        devices_->renderAudio(block->frame);
        return;
    }
    // When the microphone's handle takes over, the manager's output from earlier blocks is reset
    // first, so the two do not stand side by side.
    if (devices_->getAudioRender() != nullptr) devices_->resetAudioRender();
    mic->renderAudio(block->frame.sampleRate, block->frame.channels, block->frame.data,
                     static_cast<size_t>(block->frame.size));
}

const LocalVideoInfo* LiveControlImpl::getLocalVideoInfo(int pushType) { return getVideoInfo(pushType); }
const LocalAudioInfo* LiveControlImpl::getLocalAudioInfo(int pushType) { return getAudioInfo(pushType); }

// Joins two sources: format, size and bitrate come from the device's handle, the frame rate from
// the push. An open device without a push still gives a record, with a frame rate of 0; a push
// without a handle gives null.
const LocalVideoInfo* LiveControlImpl::getVideoInfo(int pushType) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int kind = VideoKindOf(pushType);
    if (kind == 0) return nullptr;
    std::shared_ptr<livemanager::Stream> stream;
    if (kind == kDeviceCamera) {
        // A plain camera query (1) prefers the push of type 3 and falls back to one of type 1. Any
        // other type with the camera bit is looked up as it stands.
        if (pushType == kPushCamera) stream = streams_->getStream(kCameraPush);
        if (stream == nullptr) stream = streams_->getStream(pushType);
    } else if (kind == kDeviceScreen || kind == kDeviceWindow) {
        const int alone = kind == kDeviceScreen ? kPushScreen : kPushWindow;
        // A query for 8 tries push 8 first and then 8 | 2 = 10, and 16 likewise tries 16 and then
        // 18. A query for 10 goes straight to the second lookup, where the added bit changes
        // nothing.
        if (pushType == alone) stream = streams_->getStream(alone);
        if (stream == nullptr) stream = streams_->getStream(pushType | kPushMic);
    } else {
        stream = streams_->getStream(pushType);
    }
    const int sentFps = stream != nullptr ? stream->getVideoSentFps() : 0;
    auto video = std::dynamic_pointer_cast<avmanager::tIVideoHandle>(devices_->getHandle(kind));
    const std::optional<avmanager::HandleVideoInfo> info = video != nullptr ? video->getVideoInfo() : std::nullopt;
    if (!info) return nullptr;
    // The record is kept by device kind, not by push type: queries for 1 and 3 on one thread share
    // the camera's record, and the later one overwrites the earlier.
    LocalVideoInfo& out = VideoRecord(kind);
    out.format = static_cast<int32_t>(info->format);
    out.width = static_cast<int32_t>(info->width);
    out.height = static_cast<int32_t>(info->height);
    out.kbps = static_cast<int32_t>(info->bitrate);
    // The frame rate is what the push sends.
    out.fpsNum = sentFps;
    out.fpsDen = 1;
    return &out;
}

const LocalAudioInfo* LiveControlImpl::getAudioInfo(int pushType) {
    int kind = 0;
    // The first bit set decides: microphone, then speaker, then media file. So 3 and 7 read the
    // microphone, 12 the speaker and 32 the media file.
    if ((pushType & kPushMic) != 0)
        kind = kDeviceMicrophone;
    else if ((pushType & kPushSpeaker) != 0)
        kind = kDeviceSpeaker;
    else if ((pushType & kPushMedia) != 0)
        kind = kDeviceMedia;
    // The type needs a video bit as well as an audio source: 2 and 6 give null for want of video,
    // and 8 gives null because it names no audio source.
    if (kind == 0 || VideoKindOf(pushType) == 0) return nullptr;
    auto audio = std::dynamic_pointer_cast<avmanager::tIAudioHandle>(devices_->getHandle(kind));
    const std::optional<avmanager::HandleAudioInfo> info = audio != nullptr ? audio->getAudioInfo() : std::nullopt;
    if (!info) return nullptr;
    LocalAudioInfo& out = AudioRecord(kind);
    out.sampleRate = static_cast<int32_t>(info->sampleRate);
    out.format = static_cast<int32_t>(info->format);
    out.speakers = static_cast<int32_t>(info->speakers);
    return &out;
}

template <typename Fn, typename Record>
void LiveControlImpl::FrameEntry(void* record, void* extra, void* registration) {
    // Devices call this with the registration as their user data. It restores the function's real
    // type and passes on the caller's own user data, so Fn must be the type that frameEntryFor
    // stored.
    const auto* r = static_cast<const Registration*>(registration);
    reinterpret_cast<Fn>(r->fn)(static_cast<Record*>(record), extra, r->userData);
}

template <typename Fn, typename Record>
std::pair<obs_func::HandleCallback, void*> LiveControlImpl::frameEntryFor(Fn fn, void* userData) {
    // A null function is passed on as null rather than wrapped, since FrameEntry would otherwise
    // call through a null pointer.
    if (fn == nullptr) return {nullptr, userData};
    std::lock_guard<std::mutex> lock(registrationsMutex_);
    // The address of this entry leaves as the device's user data. The container must therefore
    // keep its elements in place as it grows, and an entry must not be removed while a device can
    // still call back with it.
    Registration& r = registrations_.emplace_back();
    r.fn = reinterpret_cast<void (*)()>(fn);
    r.userData = userData;
    return {&FrameEntry<Fn, Record>, &r};
}

int LiveControlImpl::setVideoCallback(const char* deviceId, VideoFrameCallback fn, void* userData) {
    const auto [entry, user] = frameEntryFor<VideoFrameCallback, VideoFrame>(fn, userData);
    return devices_->setVideoCallback(Text(deviceId), entry, user);
}
int LiveControlImpl::setVideoPretreatmentCallback(const char* deviceId, VideoFrameCallback fn, void* userData) {
    const auto [entry, user] = frameEntryFor<VideoFrameCallback, VideoFrame>(fn, userData);
    return devices_->setVideoPretreatmentCallback(Text(deviceId), entry, user);
}
int LiveControlImpl::setAudioCallback(const char* deviceId, AudioFrameCallback fn, void* userData) {
    const auto [entry, user] = frameEntryFor<AudioFrameCallback, AudioFrame>(fn, userData);
    return devices_->setAudioCallback(Text(deviceId), entry, user);
}
int LiveControlImpl::setPlayStatusCallback(const char* deviceId, MediaFileStatusCallback fn, void* userData) {
    // The status callback goes to the device directly, without a registration, so the caller's
    // user data is passed through unchanged.
    return devices_->setPlayStatusCallback(Text(deviceId), AsHandleCallback(fn), userData);
}
void LiveControlImpl::setDeviceChangeCallback(DeviceChangeFn fn, void* userData) {
    devices_->setDeviceChangeCallback(fn, userData);
}

// Collects the open devices of the type, hands their outputs to a new stream and starts it. mutex_
// is held from the lookup to the start, so two calls for one type cannot both get through, and an
// early event waits in onMessage until the push is set up.
int LiveControlImpl::startPush(int pushType, const char* url, ConnectionFn onEvent) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (auto old = streams_->getStream(pushType); old != nullptr) {
        // A running push of the same type is left alone and the call refused. One that is no
        // longer active is only a remainder, so it is cleared away to make room for the new
        // stream.
        if (old->isActive()) {
            lock.unlock();
            ONAIR_LOGW(LOG_SAME_STREAM, pushType);
            return -1;
        }
        old->clearSources();
        streams_->removeStream(pushType);
    }
    std::shared_ptr<livemanager::Stream> stream = streams_->createStream(pushType);
    if (stream == nullptr) {
        lock.unlock();
        ONAIR_LOGE(LOG_CREATE_STREAM_FAIL);
        return -1;
    }
    audio_t* audio = nullptr;
    video_t* video = nullptr;
    bool added = false;
    // A kind that is not open is skipped, so a push of type 3 starts with the camera alone when
    // the microphone is closed. The stream holds the handle because the audio and video outputs
    // taken from it are raw pointers.
    auto add = [&](int kind, auto&& take) {
        std::shared_ptr<avmanager::AVDeviceEntry> device = devices_->findDevice(kind);
        std::shared_ptr<avmanager::tHandle> handle = devices_->getHandle(kind);
        if (device == nullptr || handle == nullptr) return;
        take(handle.get());
        stream->holdOutputOwner(handle);
        stream->addSource(device);
        added = true;
    };
    auto takeVideo = [&](avmanager::tHandle* handle) {
        if (auto* v = dynamic_cast<avmanager::tIVideoHandle*>(handle); v != nullptr) video = v->videoOutput();
    };
    // The push holds the audio output: it goes on (with silence) when its devices close before the push ends.
    auto takeAudio = [&](avmanager::tHandle* handle) {
        auto* a = dynamic_cast<avmanager::tIAudioHandle*>(handle);
        if (a == nullptr) return;
        std::shared_ptr<audio_t> held = a->sharedAudioOutput();
        // The shared output is preferred, and the stream becomes its co-owner below. Without one,
        // the raw pointer relies on the handle, which the stream holds as well.
        audio = held != nullptr ? held.get() : a->audioOutput();
        stream->holdOutputOwner(std::move(held));
    };
    // The order of these calls matters, because a later device overwrites the output pointer of an
    // earlier one. For type 12 with microphone and speaker open, the audio output passed on is the
    // one taken from the speaker.
    if ((pushType & kPushCamera) != 0) add(kDeviceCamera, takeVideo);
    if ((pushType & kPushScreen) != 0) add(kDeviceScreen, takeVideo);
    if ((pushType & kPushWindow) != 0) add(kDeviceWindow, takeVideo);
    if ((pushType & kPushMedia) != 0)
        add(kDeviceMedia, [&](avmanager::tHandle* handle) {
            takeVideo(handle);
            takeAudio(handle);
        });
    // The microphone bit is not asked for: a push of type 1 or 8 takes the microphone too when it
    // is open. A media file push brings its own sound and goes without it.
    if ((pushType & kPushMedia) == 0) add(kDeviceMicrophone, takeAudio);
    if ((pushType & kPushSpeaker) != 0) add(kDeviceSpeaker, takeAudio);
    if (!added) return -1;

    // The thread id and the outputs are set before the start, since connection events are posted
    // to that thread and may come as soon as streaming begins. The id is 0 if Init has not run.
    stream->setMessageThread(messageThreadId());
    stream->setOutputs(audio, video);
    ConnectionFn copy = onEvent;
    const bool started = stream->StartStreaming(Text(url), [copy](int code, const std::string& text) {
        // An empty onEvent is allowed and ignored; calling an empty std::function would throw. The
        // text pointer is valid only during the callback.
        if (copy) copy(code, text.c_str());
    });
    if (started) return 0;
    // A failed start is undone fully, so the figures report no push of this type and a new attempt
    // begins with a fresh stream.
    stream->clearSources();
    streams_->removeStream(pushType);
    return -1;
}

int LiveControlImpl::stopPush(int pushType, const char*) {
    // The lock covers both lookup and stop, so unlike onMessage no second look is needed. A
    // disconnect handled at the same moment finds the push gone and does nothing.
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<livemanager::Stream> stream = streams_->getStream(pushType);
    if (stream == nullptr) return -1;
    stopStream(pushType, stream);
    return 0;
}

double LiveControlImpl::getPushBitrate(int pushType) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<livemanager::Stream> stream = streams_->getStream(pushType);
    return stream != nullptr ? stream->getBitrate() : 0.0;
}

double LiveControlImpl::getDroppedFramesPercent(int pushType) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<livemanager::Stream> stream = streams_->getStream(pushType);
    // Without a push this gives 0.0, the same as a push that drops nothing, so the figure alone
    // does not show whether a push exists.
    return stream != nullptr ? stream->getDroppedFramesPercent() : 0.0;
}

int LiveControlImpl::getVideoEncodeMs(int pushType) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<livemanager::Stream> stream = streams_->getStream(pushType);
    return stream != nullptr ? stream->getVideoEncodeMs() : -1;
}

int LiveControlImpl::getAudioEncodeMs(int pushType) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<livemanager::Stream> stream = streams_->getStream(pushType);
    return stream != nullptr ? stream->getAudioEncodeMs() : -1;
}

// Writes the picture settings into the profile of the open device that the type names. Without a
// video bit, an open handle or a profile it does nothing and reports nothing, so the device has to
// be opened first.
void LiveControlImpl::writeVideoDefaults(int width, int height, int fps, int bitrate, int pushType) {
    const int kind = VideoKindOf(pushType);
    if (kind == 0 || devices_->getHandle(kind) == nullptr) return;
    std::shared_ptr<avmanager::AVDeviceEntry> device = devices_->findDevice(kind);
    if (device == nullptr || device->profile == nullptr) return;
    config_t* profile = device->profile;
    // These are libobs defaults: a value set explicitly in the profile still wins over them when
    // the profile is read.
    config_set_default_uint(profile, kVideo, "DefaultScaleCX", static_cast<uint64_t>(width));
    config_set_default_uint(profile, kVideo, "OutputCX", static_cast<uint64_t>(width));
    config_set_default_uint(profile, kVideo, "DefaultScaleCY", static_cast<uint64_t>(height));
    config_set_default_uint(profile, kVideo, "OutputCY", static_cast<uint64_t>(height));
    // The rate is written as text and as two numbers, so 25 becomes "25", 25 and 25; these keys
    // have to change together to stay consistent.
    config_set_default_string(profile, kVideo, "FPSCommon", std::to_string(fps).c_str());
    config_set_default_uint(profile, kVideo, "FPSInt", static_cast<uint64_t>(fps));
    config_set_default_uint(profile, kVideo, "FPSNum", static_cast<uint64_t>(fps));
    // A negative bitrate means leave the present one. Cast to unsigned, the -1 from setVideoParam
    // would otherwise become 18446744073709551615.
    if (bitrate >= 0) config_set_default_uint(profile, kVideo, "VBitrate", static_cast<uint64_t>(bitrate));
}

void LiveControlImpl::setVideoParam(int width, int height, int fps, int pushType) {
    writeVideoDefaults(width, height, fps, -1, pushType);
}

void LiveControlImpl::setVideoEncParam(int width, int height, int fps, int videoBitrate, int pushType) {
    writeVideoDefaults(width, height, fps, videoBitrate, pushType);
}

int LiveControlImpl::setConfigValue(int value) { return devices_->setConfigValue(value); }

void LiveControlImpl::updateConfig(const AV_PARMS* params) {
    if (params != nullptr) devices_->updateConfig(*params);
}

void LiveControlImpl::sendUserData(const char* name, const char* payload, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<livemanager::Stream> stream = streams_->getStream(kCameraPush);
    // `value` is the payload's length in bytes. A length of 0 is accepted even with a null
    // payload, while a positive length needs one.
    if (stream == nullptr || name == nullptr || value < 0 || (value > 0 && payload == nullptr)) return;
    // The SEI identifier is 16 binary bytes (a GUID's), zero bytes included: all of them are sent.
    uint8_t identifier[kIdentifierBytes] = {};
    // Copies a fixed 16 bytes and does not stop at a zero, so `name` must point to at least 16
    // readable bytes; a shorter text would be read past its end.
    std::memcpy(identifier, name, kIdentifierBytes);
    stream->sendUserData(identifier, reinterpret_cast<const uint8_t*>(payload), static_cast<size_t>(value));
}

}  // namespace NS_VelkanliveSdk
