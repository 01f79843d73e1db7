// The room engine's side of the media-vendor callbacks: init and uninit results, login, rooms, device results and
// changes, publish results, side information, disconnects and the raw-frame functions.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

constexpr char kSuccess[] = "success";
constexpr char kFailed[] = "failed";
constexpr int kSeiType = 10;
// Limits the log line only: 16 bytes give at most 32 digits, while the handler still receives the
// whole payload.
constexpr int kSeiLogBytes = 16;
// Zero bytes placed after the copied payload and not counted in the size given to the handler.
constexpr int kSeiCopyExtra = 3;

// Any nonzero code, negative or positive, reads as failed.
const char* Word(int code) { return code == 0 ? kSuccess : kFailed; }
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The vendor's device state as the device handler's: 0 -> 1, 1 -> 2, 2 -> 3, anything else 0.
int DeviceState(int vendorState) { return vendorState >= 0 && vendorState <= 2 ? vendorState + 1 : 0; }

VKLIVE::EngineVideoFrame VideoFrameOf(const VKLiveMerge::MergeVideoFrame& frame) {
    VKLIVE::EngineVideoFrame out;
    out.format = frame.format;
    out.width = frame.width;
    out.height = frame.height;
    out.zero = 0;
    // The 64-bit time stamp travels as two 32-bit halves, low half first: 4294967301 becomes 5
    // here and 1 in the next word. A low half of 0x80000000 or more shows up as a negative number,
    // so a reader must cast both halves to unsigned before joining them.
    out.vendorWord1 = static_cast<int32_t>(static_cast<uint64_t>(frame.timeStamp) & 0xffffffffu);
    out.vendorWord2 = static_cast<int32_t>(static_cast<uint64_t>(frame.timeStamp) >> 32);
    out.length = frame.size;
    out.data = frame.data;
    return out;
}

// The vendor delivers audio in its video frame type, so the fields are carried over by place and
// not by name: format goes first, size second, width third, height fourth, and the two halves of
// the time stamp fifth and sixth.
VKLIVE::EngineAudioFrame AudioFrameOf(const VKLiveMerge::MergeVideoFrame& frame) {
    VKLIVE::EngineAudioFrame out;
    out.third = frame.width;
    out.fourth = frame.height;
    out.first = frame.format;
    out.second = frame.size;
    out.data = frame.data;
    out.zero = 0;
    out.fifth = static_cast<int32_t>(static_cast<uint64_t>(frame.timeStamp) & 0xffffffffu);
    out.sixth = static_cast<int32_t>(static_cast<uint64_t>(frame.timeStamp) >> 32);
    return out;
}

// At most 16 bytes of data as two-digit hexadecimal text.
std::string HexHead(const uint8_t* data, int size) {
    std::string text;
    // A size of zero or less makes the loop run no times and gives empty text.
    const int shown = size < kSeiLogBytes ? size : kSeiLogBytes;
    for (int i = 0; i < shown; ++i) {
        // Two digits and the terminator fit exactly, since a byte never needs more than FF; the
        // bytes 1 and 171 come out as 01AB.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        text += digits;
    }
    return text;
}

// The user id of the pulled stream with the id text, or empty when the store holds none.
std::string StreamUser(VKLIVE_INTER::CInternalStore& store, const char* streamId) {
    // A null id is looked up as empty text. The user id is returned as a string of its own, so it
    // stays usable after the stream pointer is released.
    const VKLIVE_INTER::CInternalStore::StreamPtr stream = store.findStream(Text(streamId), false);
    return stream ? stream->userId() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Login and rooms

void CVKLive::onLoginCb(int code) {
    if (code == 0) {
        ONAIR_LOGI("merge.onLoginCb ec:%d", code);
    } else {
        ONAIR_LOGE("merge.onLoginCb ec:%d", code);
    }
}

void CVKLive::onLogoutCb(int code) {
    if (code == 0) {
        ONAIR_LOGI("merge.onLogoutCb ec:%d", code);
    } else {
        ONAIR_LOGE("merge.onLogoutCb ec:%d", code);
    }
}

// Success marks the engine as being in the merge room; failure forgets the user id instead and
// leaves that flag alone. The client hears of both.
void CVKLive::onEnterRoom(int code) {
    ONAIR_LOGI("merge.onEnterRoom ec:%d", code);
    if (code == 0) {
        m_bInMergeRoom = true;
    } else {
        // The lock ends with this block, before the room handler is called. A handler that calls
        // back into the engine would otherwise block on a mutex its own thread already holds.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sUserId.clear();
    }
    if (VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load()) handler->onEnterRoom(code, Word(code));
}

void CVKLive::onExitRoom(int code) {
    ONAIR_LOGI("merge.onExitRoom ec:%d", code);
    // The waiting function is taken out under the lock but run after it, so it may itself use
    // engine methods that lock m_mutex.
    std::function<void(int, const std::string&)> pending;
    // The pending function is looked at only while the merge road is selected; the room handler is
    // told of the exit on either road.
    if (m_pMergeApi->isMergeSelected()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fnMergeExitRoom) {
            m_bInMergeRoom = false;
            pending = std::move(m_fnMergeExitRoom);
            // A moved-from std::function has an unspecified state, so it is emptied explicitly.
            // Otherwise a second exit callback could pass the test above and run the function
            // again.
            m_fnMergeExitRoom = nullptr;
        }
    }
    // Whoever asked for the exit is answered before the general room handler hears of it.
    if (pending) pending(code, Word(code));
    if (VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load()) handler->onLeaveRoom(code, Word(code));
}

void CVKLive::onDisconnect() {
    ONAIR_LOGI("merge.disconnect");
    if (VKLIVE::VKLiveHandler* handler = m_pLiveHandler.load()) handler->onDisconnect();
}

// ---------------------------------------------------------------------------------------------------------------
// Devices

void CVKLive::onOpenCamera(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onOpenCamera ec:%d", code);
    // This and the nine callbacks below only supply the kind and whether it was an open or a
    // close; deviceResult does the rest.
    deviceResult(true, VKLIVE::kDeviceCamera, deviceId, code);
}

void CVKLive::onCloseCamera(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onCloseCamera ec:%d", code);
    deviceResult(false, VKLIVE::kDeviceCamera, deviceId, code);
}

void CVKLive::onOpenMic(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onOpenMic ec:%d", code);
    deviceResult(true, VKLIVE::kDeviceMic, deviceId, code);
}

void CVKLive::onCloseMic(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onCloseMic ec:%d", code);
    deviceResult(false, VKLIVE::kDeviceMic, deviceId, code);
}

void CVKLive::onOpenSpeaker(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onOpenSpeaker ec:%d", code);
    deviceResult(true, VKLIVE::kDeviceSpeaker, deviceId, code);
}

void CVKLive::onCloseSpeaker(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onCloseSpeaker ec:%d", code);
    deviceResult(false, VKLIVE::kDeviceSpeaker, deviceId, code);
}

void CVKLive::onOpenScreen(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onOpenScreen ec:%d", code);
    deviceResult(true, VKLIVE::kDeviceScreen, deviceId, code);
}

void CVKLive::onCloseScreen(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onCloseScreen ec:%d", code);
    deviceResult(false, VKLIVE::kDeviceScreen, deviceId, code);
}

void CVKLive::onOpenWindow(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onOpenWindow ec:%d", code);
    deviceResult(true, VKLIVE::kDeviceWindow, deviceId, code);
}

void CVKLive::onCloseWindow(const char* deviceId, int code) {
    ONAIR_LOGI("merge.onCloseWindow ec:%d", code);
    deviceResult(false, VKLIVE::kDeviceWindow, deviceId, code);
}

// Common end of the camera, microphone, speaker, screen and window results. The order is fixed:
// the store is updated, then the waiter is signalled, then the client is told. A waiter or client
// that reads the store on waking thus finds the result already recorded.
void CVKLive::deviceResult(bool open, int kind, const char* deviceId, int code) {
    const std::string id = Text(deviceId);
    const VKLIVE_INTER::CInternalStore::DevicePtr device = m_pStore->findDeviceById(id);
    // A result for an id the store does not know is logged and dropped, so neither a waiter nor
    // the client sees it.
    if (!device) {
        if (open) {
            ONAIR_LOGE("merge.open device(%d/%s) not exist. ec:%d", kind, id.c_str(), code);
        } else {
            ONAIR_LOGE("merge.close device(%d/%s) not exist. ec:%d", kind, id.c_str(), code);
        }
        return;
    }
    if (open) {
        m_pStore->openDevice(kind, id, 0, code);
    } else {
        m_pStore->closeDevice(kind, id, 0, code);
    }
    // Comes ahead of the handler check below, because a blocked caller must be released even when
    // no client is listening.
    device->setSignal(code);
    VKLIVE::VKDeviceHandler* handler = m_pDeviceHandler.load();
    if (handler == nullptr) {
        ONAIR_LOGE("merge.onCloseDevice t:%d dId:%s ec:%d cb:%p", kind, id.c_str(), code, static_cast<void*>(handler));
        return;
    }
    if (open) {
        handler->onDeviceOpen(kind, id.c_str(), code);
    } else {
        handler->onDeviceClose(kind, id.c_str(), code);
    }
}

void CVKLive::onDeviceChange(const char* deviceId, int kind, int state) {
    VKLIVE::VKDeviceHandler* handler = m_pDeviceHandler.load();
    ONAIR_LOGI("merge.onDeviceChange dId:%s t:%d status:%d cb:%p", Text(deviceId), kind, state,
               static_cast<void*>(handler));
    // The kind is normalised once and used for the client, the vendor query and the store alike,
    // so all three agree on it.
    const int deviceKind = VKLIVE_INTER::CDevice::NormaliseKind(kind);
    // The client is told before the store's list is refreshed, so a handler that reads that list
    // during this call may still find the earlier one.
    if (handler != nullptr) handler->onDeviceChange(Text(deviceId), deviceKind, DeviceState(state));
    // Only vendor states 0 and 1 lead to a new list. State 2 is reported to the client as 3 and
    // ends here, as does a kind that normalises to 0.
    if ((state != 0 && state != 1) || deviceKind == 0) return;
    std::vector<VKLiveMerge::MergeDeviceItem> items;
    m_pMergeApi->getDeviceList(deviceKind, &items);
    // The whole list for the kind is fetched again and handed over, so no single addition or
    // removal has to be worked out from the event.
    m_pStore->setDeviceList(deviceKind, items);
}

// ---------------------------------------------------------------------------------------------------------------
// Publishing and side information

void CVKLive::onStartPublish(const char* streamId, const char* info, int code) {
    ONAIR_LOGI("merge.onStartPublish sId:%s ec:%d", Text(streamId), code);
    // The room handler is not called from here; the store takes the result, with the code also
    // given as a word.
    m_pStore->handleStartPublichCb(Text(streamId), Text(info), code, Word(code));
}

void CVKLive::onStopPublish(const char* streamId, int code) {
    ONAIR_LOGI("merge.onStopPublish sId:%s ec:%d", Text(streamId), code);
    m_pStore->handleStopPublichCb(Text(streamId), code, Word(code));
}

void CVKLive::onRecvCustem(const char* streamId, const uint8_t* data, int length) {
    VKLIVE::RoomEventHandler* handler = m_pRoomHandler.load();
    // An empty or null message is logged and goes no further, so the client's onSEI always has at
    // least one byte to read.
    if (data == nullptr || length <= 0) {
        ONAIR_LOGI("merge.onRecvCustem id:%s cb:%p data:%u/%s", Text(streamId), static_cast<void*>(handler),
                   static_cast<unsigned>(length), "");
        return;
    }
    ONAIR_LOGI("merge.onRecvCustem id:%s cb:%p data:%u/%s", Text(streamId), static_cast<void*>(handler),
               static_cast<unsigned>(length), HexHead(data, length).c_str());
    if (handler == nullptr) return;
    // The trailing parentheses zero the whole buffer, so the extra bytes after the payload are 0:
    // a 5-byte message takes 8 bytes and is reported with size 5. The buffer is freed when this
    // method returns, so a handler must copy whatever it wants to keep.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(length) + kSeiCopyExtra]());
    std::memcpy(copy.get(), data, static_cast<size_t>(length));
    VKLIVE::SeiMessage message;
    message.data = copy.get();
    message.size = length;
    message.type = kSeiType;
    // The vendor plays a stream under the engine's id text, so its id names the stream for the client too.
    message.streamId = streamId;
    handler->onSEI(&message);
}

// ---------------------------------------------------------------------------------------------------------------
// Raw frames

int CVKLive::PreVideoFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user) {
    // The raw-frame functions have no object of their own; the engine comes back through the user
    // pointer. The cast checks nothing, so the pointer registered with the vendor must be a
    // CVKLive. A null engine or frame is ignored, and 0 is returned on each path.
    auto* engine = static_cast<CVKLive*>(user);
    if (engine == nullptr || frame == nullptr) return 0;
    VKLIVE::EngineVideoFrame video = VideoFrameOf(*frame);
    const int deviceKind = VKLIVE_INTER::CDevice::NormaliseKind(kind);
    // Outside adapt mode the frame is only logged and the client's preprocessing is skipped.
    if (!engine->m_bAdaptMode.load()) {
        ONAIR_LOGW("video data preprocess dId:%s t:%d", Text(id), deviceKind);
        return 0;
    }
    if (VKLIVE::VKDeviceHandler* handler = engine->m_pDeviceHandler.load()) {
        // The handler works on a local frame description. New values it puts into fields such as
        // width or length are not written back to the vendor's frame.
        handler->onVideoPreprocess(deviceKind, Text(id), &video);
    }
    return 0;
}

int CVKLive::LocalVideoFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user) {
    auto* engine = static_cast<CVKLive*>(user);
    if (engine == nullptr || frame == nullptr) return 0;
    VKLIVE::VKDeviceHandler* handler = engine->m_pDeviceHandler.load();
    // Tested before the conversion, so frames cost almost nothing while no client listens.
    if (handler == nullptr) return 0;
    VKLIVE::EngineVideoFrame video = VideoFrameOf(*frame);
    handler->onLocalVideo(VKLIVE_INTER::CDevice::NormaliseKind(kind), Text(id), &video);
    return 0;
}

int CVKLive::LocalAudioFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user) {
    auto* engine = static_cast<CVKLive*>(user);
    if (engine == nullptr || frame == nullptr) return 0;
    VKLIVE::VKDeviceHandler* handler = engine->m_pDeviceHandler.load();
    if (handler == nullptr) return 0;
    VKLIVE::EngineAudioFrame audio = AudioFrameOf(*frame);
    handler->onLocalAudio(VKLIVE_INTER::CDevice::NormaliseKind(kind), Text(id), &audio);
    return 0;
}

int CVKLive::RemoteVideoFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user) {
    auto* engine = static_cast<CVKLive*>(user);
    if (engine == nullptr || frame == nullptr) return 0;
    VKLIVE::VKDeviceHandler* handler = engine->m_pDeviceHandler.load();
    if (handler == nullptr) return 0;
    // For remote frames the id is a stream's and not a device's, so the user is looked up in the
    // store for each frame. If the stream is unknown the frame is still delivered, with an empty
    // user id.
    const std::string userId = StreamUser(*engine->m_pStore, id);
    VKLIVE::EngineVideoFrame video = VideoFrameOf(*frame);
    // Remote frames report a stream kind derived from the vendor's kind as it came, where local
    // frames report the normalised device kind.
    handler->onRemoteVideo(userId.c_str(), VKLIVE::StreamKindOfDeviceKind(kind), Text(id), &video);
    return 0;
}

int CVKLive::RemoteAudioFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user) {
    auto* engine = static_cast<CVKLive*>(user);
    if (engine == nullptr || frame == nullptr) return 0;
    VKLIVE::VKDeviceHandler* handler = engine->m_pDeviceHandler.load();
    if (handler == nullptr) return 0;
    // Kept in a local because the handler receives only a pointer into it, valid until the call
    // returns.
    const std::string userId = StreamUser(*engine->m_pStore, id);
    VKLIVE::EngineAudioFrame audio = AudioFrameOf(*frame);
    handler->onRemoteAudio(userId.c_str(), VKLIVE::StreamKindOfDeviceKind(kind), Text(id), &audio);
    return 0;
}

}  // namespace VKLIVE_COMMON
