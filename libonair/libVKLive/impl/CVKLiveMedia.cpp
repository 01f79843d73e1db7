// The room engine's media-file operations on the vendor road: opening, closing, pausing, resuming and seeking a
// shared media file, its duration, position and volume, and the vendor's media-file results with their media events.
#include <string>

#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

constexpr int kMediaKind = VKLIVE_INTER::CDevice::kMediaFileKind;
// This is waitMediaResult's return value, not an event. It equals kEventOpenOrPauseFailed in
// number, but the two reach the client by different ways.
constexpr int kNotExist = -1;

// Media events handed to VKDeviceHandler::onMediaEvent.
constexpr int kEventOpenResult = 0;
// Raised by a successful open and also by a successful resume. Only the open sends
// kEventOpenResult just before it, which is how a client can tell the two apart.
constexpr int kEventPlaying = 1;
constexpr int kEventPaused = 2;
constexpr int kEventClosed = 3;
// One code covers two failures: a failed open sends kEventOpenResult first, a failed pause sends
// this event alone.
constexpr int kEventOpenOrPauseFailed = -1;
// Raised for a failed close, a failed resume and a nonzero code in onPlayMediaErr.
constexpr int kEventCloseOrResumeFailed = -2;

// Building a std::string from a null pointer is undefined, and so is printing null with %s, so
// vendor and caller text passes through here first.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void CVKLive::openMedia(const char* path, int flag, int) {
    ONAIR_LOGI("media.open media(%s)", Text(path));
    // Recorded before the vendor is asked, because onOpenMediaFile looks the id up in the store
    // and drops a result whose device it cannot find. The request is recorded with 1 and -1, the
    // answer later with 0 and the vendor's code.
    m_pStore->openDevice(kMediaKind, Text(path), 1, -1);
    // The vendor's second argument is a view to show the file in; the engine shows it nowhere, whatever the flag.
    (void)flag;
    m_pMergeApi->openMediaFile(path, nullptr);
}

void CVKLive::liveCloseMedia(const char* path) {
    ONAIR_LOGI("media.close media(%s)", Text(path));
    // As with opening, the store learns of the request first; onCloseMediaFile completes it with 0
    // and the vendor's code.
    m_pStore->closeDevice(kMediaKind, Text(path), 1, -1);
    m_pMergeApi->closeMediaFile(path);
}

// Makes the vendor's asynchronous pause and resume look synchronous: it sends the request, then
// blocks until onPauseMediaFile or onResumeMediaFile hands its code to the same device's
// setSignal. A callback that needed the blocked thread could not arrive before the wait ends.
int CVKLive::waitMediaResult(bool pause, const char* path) {
    const std::string id = Text(path);
    const VKLIVE_INTER::CInternalStore::DevicePtr device = m_pStore->findDeviceById(id);
    // Without a device there is nothing to wait on, so the vendor is not called at all.
    if (!device) {
        if (pause) {
            ONAIR_LOGE("media.pause media(%s) not exist.", id.c_str());
        } else {
            ONAIR_LOGE("media.resume media(%s) not exist.", id.c_str());
        }
        return kNotExist;
    }
    // The reset must come before the request. Open, close, pause and resume all signal this one
    // device, and a reset after the request could discard an answer that had already arrived.
    device->resetWait();
    if (pause) {
        m_pMergeApi->pauseMediaFile(path);
        ONAIR_LOGI("wait +");
    } else {
        m_pMergeApi->resumeMediaFile(path);
        ONAIR_LOGI("media.wait +");
    }
    const int result = device->wait(deviceWaitMs());
    if (pause) {
        ONAIR_LOGI("media.pause media(%s) ret:%d", id.c_str(), result);
    } else {
        ONAIR_LOGI("media.resume media(%s) ret:%d", id.c_str(), result);
    }
    return result;
}

int CVKLive::pauseMedia(const char* path) { return waitMediaResult(true, path); }

int CVKLive::resumeMedia(const char* path) { return waitMediaResult(false, path); }

// Unlike pause and resume, a seek waits for no callback; the vendor layer's direct answer is the
// result.
int CVKLive::seekMedia(const char* path, int position) {
    ONAIR_LOGI("media.set media(%s) seek:%lu", Text(path), static_cast<unsigned long>(position));
    return m_pMergeApi->setMediaPos(path, static_cast<int64_t>(position));
}

int64_t CVKLive::getMediaDuration(const char* path) { return m_pMergeApi->getMediaDuration(path); }

int64_t CVKLive::getMediaPosition(const char* path) { return m_pMergeApi->getMediaPos(path); }

int CVKLive::setMediaVolume(const char* path, float volume) {
    // The cast drops the fraction, so 55.9 is set as 55 and 0.9 as 0.
    const int level = static_cast<int>(volume);
    ONAIR_LOGI("media.set media(%s) volume:%u", Text(path), static_cast<unsigned>(level));
    return m_pMergeApi->setDeviceVolume(path, kMediaKind, level);
}

float CVKLive::getMediaVolume(const char* path) {
    const int volume = m_pMergeApi->getDeviceVolume(path, kMediaKind);
    ONAIR_LOGI("media.get media(%s) volume:%u", Text(path), static_cast<unsigned>(volume));
    // A negative answer is the vendor layer's failure, not a volume.
    if (volume < 0) return -1.0f;
    return static_cast<float>(volume);
}

void CVKLive::raiseMediaEvent(int code) {
    // Loaded once, so the null test and the call use the same pointer even if the handler is
    // replaced in between. The load does not keep the handler alive; its owner has to.
    VKLIVE::VKDeviceHandler* handler = m_pDeviceHandler.load();
    if (handler != nullptr) handler->onMediaEvent(code);
}

void CVKLive::onOpenMediaFile(const char* fileName, int code) {
    const std::string id = Text(fileName);
    const VKLIVE_INTER::CInternalStore::DevicePtr device = m_pStore->findDeviceById(id);
    // An unknown id ends here: no signal, no store change and no client event.
    if (!device) {
        ONAIR_LOGE("media.open cb media(%d/%s) not exist. ec:%d", kMediaKind, id.c_str(), code);
        return;
    }
    ONAIR_LOGI("media.open cb media(%s) ec:%d", id.c_str(), code);
    // The store records the result before the door's waiter wakes: a publish right after the open finds it open.
    m_pStore->openDevice(kMediaKind, id, 0, code);
    // Signalled before the handler is looked at, so a waiter wakes even when no client handler is
    // set.
    device->setSignal(code);
    VKLIVE::VKDeviceHandler* handler = m_pDeviceHandler.load();
    if (handler == nullptr) return;
    handler->onDeviceOpen(kMediaKind, id.c_str(), code);
    handler->onMediaEvent(kEventOpenResult);
    // Code 0 therefore gives the client events 0 and 1, while code 5 gives 0 and -1.
    handler->onMediaEvent(code == 0 ? kEventPlaying : kEventOpenOrPauseFailed);
}

void CVKLive::onCloseMediaFile(const char* fileName, int code) {
    const std::string id = Text(fileName);
    const VKLIVE_INTER::CInternalStore::DevicePtr device = m_pStore->findDeviceById(id);
    if (!device) {
        ONAIR_LOGE("media.close cb media(%d/%s) not exist. ec:%d", kMediaKind, id.c_str(), code);
        return;
    }
    ONAIR_LOGI("media.close cb media(%s) ec:%d", id.c_str(), code);
    // The merge switch's own close is silent to the client; the flag is taken by its result, so later closes report.
    const bool switchClose = m_bMediaSwitchClosed.exchange(0) != 0;
    m_pStore->closeDevice(kMediaKind, id, 0, code);
    device->setSignal(code);
    VKLIVE::VKDeviceHandler* handler = m_pDeviceHandler.load();
    if (handler == nullptr) return;
    handler->onDeviceClose(kMediaKind, id.c_str(), code);
    // Only the media event is held back for a switch's close; onDeviceClose has already been
    // reported.
    if (switchClose) return;
    handler->onMediaEvent(code == 0 ? kEventClosed : kEventCloseOrResumeFailed);
}

void CVKLive::onPauseMediaFile(const char* fileName, int code) {
    const std::string id = Text(fileName);
    ONAIR_LOGI("media.pause cb media(%s) ec:%d", id.c_str(), code);
    const VKLIVE_INTER::CInternalStore::DevicePtr device = m_pStore->findDeviceById(id);
    if (!device) {
        ONAIR_LOGE("on pause media(%s) not exist. ec:%d", id.c_str(), code);
        return;
    }
    // Wakes waitMediaResult with the vendor's code before the client event, so the pausing thread
    // may return before or after the event is seen.
    device->setSignal(code);
    raiseMediaEvent(code == 0 ? kEventPaused : kEventOpenOrPauseFailed);
}

void CVKLive::onResumeMediaFile(const char* fileName, int code) {
    const std::string id = Text(fileName);
    ONAIR_LOGI("media.resume cb media(%s) ec:%d", id.c_str(), code);
    const VKLIVE_INTER::CInternalStore::DevicePtr device = m_pStore->findDeviceById(id);
    if (!device) {
        ONAIR_LOGE("on resume media(%s) not exist. ec:%d", id.c_str(), code);
        return;
    }
    device->setSignal(code);
    raiseMediaEvent(code == 0 ? kEventPlaying : kEventCloseOrResumeFailed);
}

void CVKLive::onPlayMediaErr(const char* fileName, int code) {
    ONAIR_LOGE("media.PlayMediaErr close cb media(%s) ec:%d", Text(fileName), code);
    // This path neither looks up the device nor signals it, and leaves the store as it is; the
    // client gets just the one event.
    raiseMediaEvent(code == 0 ? kEventClosed : kEventCloseOrResumeFailed);
}

}  // namespace VKLIVE_COMMON
