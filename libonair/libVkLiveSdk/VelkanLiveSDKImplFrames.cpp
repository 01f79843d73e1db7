// The core-library engine's local frames: the three entries the local engine calls with every captured frame, their
// delivery to the client's per-device callbacks, the conversion to 16 kHz mono PCM and I420 for the core library on
// the core road, and the slots that set the per-device callbacks.
#include <libyuv.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "avcore/AvCore.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"
#include "win/Clock.h"

#define LOG_AUDIO_MISSING "onAudioData device not exist. dId:%llu"
#define LOG_VIDEO_MISSING "onVedioDataCb device not exist. dId:%llu"
#define LOG_PRE_MISSING "onVideoPreTreatmentCB device not exist. dId:%llu"
#define LOG_AUDIO_CB "audioLocalCb cb tmpCb:%p aCB:%p ch:%u fmt:%u frames:%u rate:%u st:%u id:%u"
#define LOG_VIDEO_CB "videoLocalCb cb tmpCb:%p vCB:%p WxH:%ux%u fmt:%u st:%u id:%u"
#define LOG_PRE_CB "videoPreLocalCb cb tmpCb:%p vpCB:%p WxH:%ux%u fmt:%u st:%u id:%u"
#define LOG_VIDEO_SIZE "videoLocalCb size changed WxH(%ux%u -> %ux%u fmt:%u st:%u)"
#define LOG_AUDIO_PARAM "onAudioData set param audio (ch,fmt,size,rate)(%d %d %u %u)"
#define LOG_RESAMPLE_ERR "resample error.input args ch:%u fmt:%u fZ:%u rate:%u t:%u"
#define LOG_VIDEO_PARAM "onVedioDataCb set param video s(%ux%u/%d) ->d(%ux%u/%d)"
#define LOG_VIDEO_FORMAT "onVedioDataCb NOT SUPPORT FORMAT:%d."
#define LOG_CONVERT_ERR "onVedioDataCb ConvertToI420 error.input args fmt:%u WxH:%ux%u t:%u"
#define LOG_SCALE_ERR "onVedioDataCb I420Scale error.input args fmt:%u WxH:%ux%u t:%u"
#define LOG_SET_SCREEN "set screen callback cb is '%s'"
#define LOG_SET_CAMERA "set camera callback is '%s'"
#define LOG_SET_CAMERA_RESULT "set camera callback setVideoPreviewCallBack ret:%d"
#define LOG_SET_CAMERA_PRE "set camera pretreatment callback is '%s'"
#define LOG_SET_WINDOW "set window callback cb is '%s'"
#define LOG_SET_MEDIA "set MediaFileStream callback cb is '%s'"
#define LOG_SET_MEDIA_NOT_INIT "set MediaFileStream callback SDK not init"

namespace NS_VelkanliveSdk {

namespace {

// Name patterns for the debug dumps, filled by Format. Each %u needs an unsigned argument in the
// same order, which is why the callers cast every value.
constexpr const char* DUMP_PCM_PREV = "audio_res_A_%u_C%u.B%u.R%u";
constexpr const char* DUMP_PCM_AFTER = "audio_res_B_%u_C1.B16.R16000";
constexpr const char* DUMP_I420 = "video_2I420_%u_%ux%u";
constexpr const char* DUMP_SCALE = "video_scale_%u_%ux%u_%ux%u";

// The setters' lines, by setter (audio, video, pre-treatment) and step.
constexpr const char* kSetLines[3][6] = {
    {"set device audio callback is '%s' T:%X dId:'%s'", "set device audio callback SDK not init. T:%X  dId:'%s'",
     "set device audio callback fail [using]. T:%X  dId:'%s'",
     "set device audio callback fail [closed]. T:%X  dId:'%s'", "set device audio device EXIST. T:%X dId:%u/'%s'",
     "set device audio callback:%p success dId:%u"},
    {"set device video callback is '%s' T:%X dId:'%s'", "set device video callback SDK not init. T:%X  dId:'%s'",
     "set device video callback fail [using]. T:%X  dId:'%s'",
     "set device video callback fail [closed]. T:%X  dId:'%s'", "set device video device EXIST. T:%X dId:%u/'%s'",
     "set device video callback:%p success dId:%u"},
    {"set device video pretreatment callback is '%s' T:%X dId:'%s'",
     "set device video pretreatment callback SDK not init. T:%X  dId:'%s'",
     "set device video pretreatment callback fail [using]. T:%X  dId:'%s'",
     "set device video pretreatment callback fail [closed]. T:%X  dId:'%s'",
     "set device video device EXIST. T:%X dId:%u/'%s'", "set device video pretreatment callback:%p success dId:%u"},
};
// Indexes the second dimension of kSetLines, so the order here must match the order of the strings
// in each row. The steps take different arguments: kSetBegin starts with the "ok"/"null" text,
// kSetExist adds the numeric id, kSetDone takes the callback pointer and the numeric id.
enum SetLine { kSetBegin, kSetNotInit, kSetUsing, kSetClosed, kSetExist, kSetDone };

// The audio frame buffer of the resampler's output.
constexpr size_t kResampleBufferBytes = 102400;
constexpr int kErrNotInit = 8000;
constexpr int kErrUsing = 9000;

// The object whose entries the local engine calls: the process's one SDK object, set when it registers them.
std::atomic<VelkanLiveSDKImpl*> g_frameReceiver{nullptr};

// The user value is no pointer to an object but the device's numeric id carried in a pointer's
// width, so it must not be dereferenced.
uint32_t NumIdOf(void* userValue) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userValue)); }
const char* OkOrNull(const void* callback) { return callback != nullptr ? "ok" : "null"; }

// The source FourCC and rotation of the local engine's video format codes 1-12; false for another code.
bool SourceFormat(int format, uint32_t* fourcc, libyuv::RotationMode* rotation) {
    // Indexed by format code minus one. Codes 7, 8 and 9 share one FourCC, and 8 alone is turned
    // by 180 degrees. A half turn keeps width and height, so planes sized from the source also fit
    // the rotated picture.
    static constexpr uint32_t kFourccs[] = {libyuv::FOURCC_I420, libyuv::FOURCC_NV12, libyuv::FOURCC_YU16,
                                            libyuv::FOURCC_YUY2, libyuv::FOURCC_UYVY, libyuv::FOURCC_RGBA,
                                            libyuv::FOURCC_ARGB, libyuv::FOURCC_ARGB, libyuv::FOURCC_ARGB,
                                            libyuv::FOURCC_ABGR, libyuv::FOURCC_RGB3, libyuv::FOURCC_BGR3};
    // Must come before the table access. For an unknown code both outputs stay as they were.
    if (format < 1 || format > 12) return false;
    *fourcc = kFourccs[format - 1];
    *rotation = format == 8 ? libyuv::kRotate180 : libyuv::kRotate0;
    return true;
}

// Cuts the result at 1023 characters. The arguments go straight into a C variadic call, so strings
// must be passed as c_str() and each type must fit its conversion.
std::string Format(const char* fmt, auto... args) {
    char text[1024];
    std::snprintf(text, sizeof(text), fmt, args...);
    return text;
}

}  // namespace

// This entry and the two below receive no object pointer, just the numeric id, so they find the
// SDK object through g_frameReceiver. Frames that arrive while it is null are dropped silently.
void VelkanLiveSDKImpl::onAudioData(AudioFrame* frame, void* extra, void* userValue) {
    VelkanLiveSDKImpl* sdk = g_frameReceiver.load();
    if (sdk != nullptr) sdk->handleAudioFrame(frame, extra, NumIdOf(userValue));
}

void VelkanLiveSDKImpl::onVedioDataCb(VideoFrame* frame, void* extra, void* userValue) {
    VelkanLiveSDKImpl* sdk = g_frameReceiver.load();
    if (sdk != nullptr) sdk->handleVideoFrame(frame, extra, NumIdOf(userValue));
}

void VelkanLiveSDKImpl::onVideoPreTreatmentCB(VideoFrame* frame, void* extra, void* userValue) {
    VelkanLiveSDKImpl* sdk = g_frameReceiver.load();
    if (sdk != nullptr) sdk->handlePretreatmentFrame(frame, extra, NumIdOf(userValue));
}

// The last object to call this gets all frames, replacing an earlier receiver.
void VelkanLiveSDKImpl::receiveFrames() { g_frameReceiver.store(this); }

void VelkanLiveSDKImpl::stopReceivingFrames() {
    // compare_exchange_strong needs a variable it can write to, and it clears the receiver only if
    // that is still this object. Another object that registered in the meantime stays in place.
    VelkanLiveSDKImpl* self = this;
    g_frameReceiver.compare_exchange_strong(self, nullptr);
}

void VelkanLiveSDKImpl::findFrameLink(uint32_t numId, VelkanLiveInternal::Link* link,
                                      std::shared_ptr<DeviceInfoEx>* device, std::shared_ptr<StreamInfoEx>* stream) {
    // The shared pointers are copied under the lock, so the device and stream stay alive for the
    // rest of the frame even if the link leaves the list. Callers test device alone: it stays null
    // when no link matches and also when a link has no device. stream may be null beside a valid
    // device.
    std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
    *link = VelkanLiveInternal::findByUseId(m_vtSDInfoList, numId);
    if (*link == nullptr) return;
    *device = (*link)->device;
    *stream = (*link)->stream;
}

void VelkanLiveSDKImpl::handleAudioFrame(AudioFrame* frame, void* extra, uint32_t numId) {
    if (frame == nullptr) return;
    VelkanLiveInternal::Link link;
    std::shared_ptr<DeviceInfoEx> device;
    std::shared_ptr<StreamInfoEx> stream;
    // The list lock is released again when this returns, so the client callback below runs without
    // it. A setter called from inside the callback takes that same non-recursive lock and would
    // otherwise deadlock.
    findFrameLink(numId, &link, &device, &stream);
    if (device == nullptr) {
        ONAIR_LOGE(LOG_AUDIO_MISSING, static_cast<unsigned long long>(numId));
        return;
    }
    // An opened device serves the client's callback, and a used stream serves the core library.
    // The two are checked separately, so one frame can go to both, to one or to neither.
    if (VelkanLiveInternal::isOpened(device.get())) {
        DeviceInfoEx::LocalCallback fn = nullptr;
        void* userData = nullptr;
        if (VelkanLiveInternal::takeSlot(&device->audioCallback, &fn, &userData)) {
            ONAIR_LOGD(LOG_AUDIO_CB, reinterpret_cast<void*>(fn), reinterpret_cast<void*>(fn),
                       static_cast<unsigned>(frame->channels), static_cast<unsigned>(frame->format),
                       static_cast<unsigned>(frame->frames), static_cast<unsigned>(frame->sampleRate),
                       static_cast<unsigned>(frame->sourceKind), numId);
        }
        // Runs on the local engine's calling thread and gets the frame itself, not a copy. Changes
        // the client makes to the frame are therefore what the core road below reads, and a slow
        // callback delays that road.
        if (fn != nullptr) reinterpret_cast<AudioFrameCallback>(fn)(frame, extra, userData);
    }
    if (!coreRoadActive()) return;

    avmanager::RawAudioBlock block;
    block.sampleRate = frame->sampleRate;
    block.channels = frame->channels;
    block.frames = frame->frames;
    block.format = frame->format;
    block.sourceKinds = frame->sourceKind;
    block.size = frame->size;
    // Only the pointer is copied, so block is valid no longer than the frame, which is this call.
    block.data = frame->data;
    // The flag makes this run once per link. It comes before the stream check, so the audio
    // parameters are ready by the time the stream is first used.
    if ((link->flags.load() & StreamDeviceInfo::kAudioParam) == 0) {
        ONAIR_LOGI(LOG_AUDIO_PARAM, frame->channels, frame->format, static_cast<unsigned>(frame->frames),
                   static_cast<unsigned>(frame->sampleRate));
        device->audio.init(numId, &block);
        link->flags.fetch_or(StreamDeviceInfo::kAudioParam);
    }
    // Without a used stream the frame ends here, after the client's callback and the parameter
    // setup.
    if (!VelkanLiveInternal::isUsed(stream.get())) return;
    const auto streamNumber = static_cast<unsigned>(stream->streamId);
    VKL::AVCORE::save_LM_pcm_res_prev(
        Format(DUMP_PCM_PREV, streamNumber, static_cast<unsigned>(frame->channels),
               static_cast<unsigned>(bitsPerSample(frame->format)), static_cast<unsigned>(frame->sampleRate))
            .c_str(),
        frame->sourceKind, frame->data, frame->size);
    // By default the frame's own bytes are sent without a copy. Resampling redirects both
    // variables to buffer, which is declared outside the branch so that it outlives the send.
    const uint8_t* data = frame->data;
    int length = frame->size;
    std::vector<uint8_t> buffer;
    if (device->audio.needsResample()) {
        buffer.resize(kResampleBufferBytes);
        // Goes in as the buffer's capacity and comes back as the bytes written. At 16 kHz mono
        // with 16-bit samples, a second takes 32000 bytes, so the 102400 bytes hold 3.2 seconds.
        uint32_t size = static_cast<uint32_t>(buffer.size());
        // A reported size beyond the buffer counts as a failure too, since the length below would
        // otherwise run past its end. The core library misses this block, but the client's
        // callback has already had it.
        if (device->audio.resample(numId, &block, buffer.data(), &size) != 0 || size > buffer.size()) {
            ONAIR_LOGE(LOG_RESAMPLE_ERR, static_cast<unsigned>(frame->channels), static_cast<unsigned>(frame->format),
                       static_cast<unsigned>(frame->frames), static_cast<unsigned>(frame->sampleRate),
                       static_cast<unsigned>(frame->sourceKind));
            return;
        }
        data = buffer.data();
        length = static_cast<int>(size);
    }
    // Written also when no resampling was needed. The dump then holds the frame's own bytes,
    // although its name states the 16 kHz mono format.
    VKL::AVCORE::save_LM_pcm_res_after(Format(DUMP_PCM_AFTER, streamNumber).c_str(), frame->sourceKind, data, length);
    VKL::AVCORE::SendExternalAudioData(device->idText.c_str(), 0.0, data, length, 0);
}

void VelkanLiveSDKImpl::handleVideoFrame(VideoFrame* frame, void* extra, uint32_t numId) {
    if (frame == nullptr) return;
    VelkanLiveInternal::Link link;
    std::shared_ptr<DeviceInfoEx> device;
    std::shared_ptr<StreamInfoEx> stream;
    findFrameLink(numId, &link, &device, &stream);
    if (device == nullptr) {
        ONAIR_LOGE(LOG_VIDEO_MISSING, static_cast<unsigned long long>(numId));
        return;
    }
    const auto width = static_cast<uint32_t>(frame->width);
    // The sign of the height gives the row order, not the size. Everything that measures or
    // allocates uses the absolute value, and the signed one is passed on only to the conversion.
    const auto height = static_cast<uint32_t>(std::abs(frame->height));
    if (VelkanLiveInternal::isOpened(device.get())) {
        DeviceInfoEx::LocalCallback fn = nullptr;
        void* userData = nullptr;
        if (VelkanLiveInternal::takeSlot(&device->videoCallback, &fn, &userData)) {
            ONAIR_LOGD(LOG_VIDEO_CB, reinterpret_cast<void*>(fn), reinterpret_cast<void*>(fn), width, height,
                       static_cast<unsigned>(frame->format), static_cast<unsigned>(frame->sourceKind), numId);
        }
        // The last size is kept for this log line, so a steady stream logs once and not with every
        // frame. It is updated just while the device is opened.
        if (width != device->video.lastWidth || height != device->video.lastHeight) {
            ONAIR_LOGD(LOG_VIDEO_SIZE, device->video.lastWidth, device->video.lastHeight, width, height,
                       static_cast<unsigned>(frame->format), static_cast<unsigned>(frame->sourceKind));
            device->video.lastWidth = width;
            device->video.lastHeight = height;
        }
        // As with audio, the client works on the frame itself before the core road reads it. width
        // and height were taken earlier, so a size the client writes into the frame does not reach
        // the buffer calculation below.
        if (fn != nullptr) reinterpret_cast<VideoFrameCallback>(fn)(frame, extra, userData);
    }
    if (!coreRoadActive()) return;

    // Fixes the size the core library will receive, normally from the first frame that comes with
    // the core road active. Later frames of another size are scaled to it instead of changing it.
    if ((link->flags.load() & StreamDeviceInfo::kVideoParam) == 0) {
        // Rounds down to a multiple of 8 by integer division: 1366x768 becomes 1360x768, and a
        // side shorter than 8 becomes 0.
        const int targetWidth = static_cast<int>(width) / 8 * 8;
        const int targetHeight = static_cast<int>(height) / 8 * 8;
        bool set = false;
        if (width != 0 && height != 0) {
            VKL::AVCORE::ExternalVideoParam param;
            param.width = targetWidth;
            param.height = targetHeight;
            set = VKL::AVCORE::SetExternalVideoParam(device->idText.c_str(), static_cast<int>(device->kindBits),
                                                     param) == 0;
            // Taken after the core library call, so the list is not blocked during it. Both sides
            // are written under the lock because the code further down reads them as a pair under
            // the same lock.
            std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
            link->videoWidth = targetWidth;
            link->videoHeight = targetHeight;
        }
        // The flag depends on the size alone. A 6x100 frame rounds to a width of 0 and leaves it
        // unset, so the next frame tries again. With a usable size the core library is asked once,
        // and its refusal shows as the error form of the log line.
        if (targetWidth != 0 && targetHeight != 0) link->flags.fetch_or(StreamDeviceInfo::kVideoParam);
        if (set && targetWidth != 0 && targetHeight != 0) {
            ONAIR_LOGI(LOG_VIDEO_PARAM, width, height, frame->format, static_cast<unsigned>(targetWidth),
                       static_cast<unsigned>(targetHeight), 0);
        } else {
            ONAIR_LOGE(LOG_VIDEO_PARAM, width, height, frame->format, static_cast<unsigned>(targetWidth),
                       static_cast<unsigned>(targetHeight), 0);
        }
    }
    if (!VelkanLiveInternal::isUsed(stream.get())) return;
    uint32_t fourcc = 0;
    libyuv::RotationMode rotation = libyuv::kRotate0;
    // Checked per frame, after the client's callback, so a format the core road cannot convert
    // still reaches the client.
    if (!SourceFormat(frame->format, &fourcc, &rotation)) {
        ONAIR_LOGE(LOG_VIDEO_FORMAT, frame->format);
        return;
    }
    // Stops empty frames before any buffer is sized from them or libyuv reads the data.
    if (width == 0 || height == 0 || frame->data == nullptr) {
        ONAIR_LOGE(LOG_CONVERT_ERR, static_cast<unsigned>(frame->format), width, height,
                   static_cast<unsigned>(frame->sourceKind));
        return;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // Multiplied as size_t, so a large picture does not overflow int.
    const size_t ySize = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Chroma sides are rounded up so that an odd last column or row keeps its colour. A 5x3 frame
    // has 15 luma bytes and two 3x2 chroma planes of 6, together 27.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const size_t cSize = static_cast<size_t>(cw) * static_cast<size_t>(ch);
    // The Y, U and V planes lie back to back in one block without row padding, because the dump
    // and the send each take a single pointer.
    std::vector<uint8_t> i420(ySize + 2 * cSize);
    uint8_t* y = i420.data();
    uint8_t* u = y + ySize;
    uint8_t* v = u + cSize;
    // A negative frame height is a bottom-up frame: libyuv flips it.
    const int converted = libyuv::ConvertToI420(frame->data, static_cast<size_t>(frame->size), y, w, u, cw, v, cw, 0, 0,
                                                w, frame->height, w, h, rotation, fourcc);
    // A failed conversion drops this frame for the core library only. The link's parameters stay,
    // so the next frame starts normally.
    if (converted != 0) {
        ONAIR_LOGE(LOG_CONVERT_ERR, static_cast<unsigned>(frame->format), width, height,
                   static_cast<unsigned>(frame->sourceKind));
        return;
    }
    const auto streamNumber = static_cast<unsigned>(stream->streamId);
    // Dumped before scaling, so this file shows the source size and the later one the size that is
    // sent.
    VKL::AVCORE::save_LM_2_i420_frame(Format(DUMP_I420, streamNumber, width, height).c_str(), frame->sourceKind,
                                      i420.data(), w, h);
    int linkWidth = 0;
    int linkHeight = 0;
    {
        // Copied under the lock, so the width and height used below belong together even if the
        // link changes during the scaling.
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        linkWidth = link->videoWidth;
        linkHeight = link->videoHeight;
    }
    // No target size has been stored yet, as happens when the frames so far were too small to give
    // one, so there is nothing the core library could be sent.
    if (linkWidth <= 0 || linkHeight <= 0) return;
    const uint8_t* out = i420.data();
    std::vector<uint8_t> scaled;
    // Frames that already have the target size are sent without a second buffer. 1366x768 frames
    // are scaled to 1360x768 each time, while 1280x720 passes unchanged. The picture is stretched
    // to the target, so a source that changes its shape later is distorted, not cropped.
    if (linkWidth != w || linkHeight != h) {
        const int sw = linkWidth;
        const int sh = linkHeight;
        const int scw = (sw + 1) / 2;
        const int sch = (sh + 1) / 2;
        const size_t sySize = static_cast<size_t>(sw) * static_cast<size_t>(sh);
        const size_t scSize = static_cast<size_t>(scw) * static_cast<size_t>(sch);
        scaled.resize(sySize + 2 * scSize);
        uint8_t* sy = scaled.data();
        uint8_t* su = sy + sySize;
        uint8_t* sv = su + scSize;
        if (libyuv::I420Scale(y, w, u, cw, v, cw, w, h, sy, sw, su, scw, sv, scw, sw, sh, libyuv::kFilterBox) != 0) {
            ONAIR_LOGE(LOG_SCALE_ERR, static_cast<unsigned>(frame->format), width, height,
                       static_cast<unsigned>(frame->sourceKind));
            return;
        }
        VKL::AVCORE::save_LM_scale_i420_frame(
            Format(DUMP_SCALE, streamNumber, width, height, static_cast<unsigned>(sw), static_cast<unsigned>(sh))
                .c_str(),
            frame->sourceKind, scaled.data(), sw, sh);
        // scaled is declared outside this block so that the pointer is still valid for the send
        // below.
        out = scaled.data();
    }
    // I420 takes 12 bits per pixel: 1360x768 gives 1566720 bytes, the same as the three planes
    // together. The division is exact because the target sides are multiples of 8.
    VKL::AVCORE::SendExternalVideoData(device->idText.c_str(), 0.0, out, linkWidth * linkHeight * 12 / 8, 0);
}

void VelkanLiveSDKImpl::handlePretreatmentFrame(VideoFrame* frame, void* extra, uint32_t numId) {
    if (frame == nullptr) return;
    std::shared_ptr<DeviceInfoEx> device;
    {
        // The lock covers just the search. The copied device pointer keeps the device alive while
        // the callback runs unlocked. The stream is not needed, since these frames go to the
        // client alone and never to the core library.
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        VelkanLiveInternal::Link link = VelkanLiveInternal::findByUseId(m_vtSDInfoList, numId);
        if (link != nullptr) device = link->device;
    }
    if (device == nullptr) {
        ONAIR_LOGE(LOG_PRE_MISSING, static_cast<unsigned long long>(numId));
        return;
    }
    // Unlike the other two handlers, nothing follows the callback here, so a device that is not
    // opened needs no further work.
    if (!VelkanLiveInternal::isOpened(device.get())) return;
    DeviceInfoEx::LocalCallback fn = nullptr;
    void* userData = nullptr;
    if (VelkanLiveInternal::takeSlot(&device->pretreatmentCallback, &fn, &userData)) {
        ONAIR_LOGD(LOG_PRE_CB, reinterpret_cast<void*>(fn), reinterpret_cast<void*>(fn),
                   static_cast<unsigned>(frame->width), static_cast<unsigned>(frame->height),
                   static_cast<unsigned>(frame->format), static_cast<unsigned>(frame->sourceKind), numId);
    }
    if (fn != nullptr) reinterpret_cast<VideoFrameCallback>(fn)(frame, extra, userData);
}

// ---- Callback setters and their slots.

int VelkanLiveSDKImpl::setDeviceCallback(FrameSlot which, uint32_t kind, const std::string& deviceId, void* callback,
                                         void* userData) {
    // The value of which picks the row, so FrameSlot's values must follow the row order audio,
    // video, pre-treatment.
    const auto& lines = kSetLines[static_cast<int>(which)];
    ONAIR_LOGI("%s", Format(lines[kSetBegin], OkOrNull(callback), kind, deviceId.c_str()).c_str());
    if (!m_initSdk.load()) {
        ONAIR_LOGE("%s", Format(lines[kSetNotInit], kind, deviceId.c_str()).c_str());
        return kErrNotInit;
    }
    VelkanLiveInternal::Link link;
    std::shared_ptr<DeviceInfoEx> device;
    {
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        // The publish bit is removed from the search, so it plays no part in whether a link
        // matches. It is still set in the kind that a new device gets below.
        link = VelkanLiveInternal::findByDevId(m_vtSDInfoList, deviceId, kind & ~kKindPublish);
        if (link != nullptr) {
            const bool opened = VelkanLiveInternal::isOpened(link->device.get());
            // Both must hold to refuse: a device that is only opened, or only pushed, can still
            // have its callback exchanged.
            if (opened && VelkanLiveInternal::isUsed(link->stream.get())) {
                ONAIR_LOGE("%s", Format(lines[kSetUsing], kind, deviceId.c_str()).c_str());
                return kErrUsing;
            }
            // A device prepared by a setter and not opened yet is reused; one being closed refuses.
            const bool closing = link->device != nullptr && link->device->openState.load() == DeviceInfoEx::kClosing;
            if (link->device == nullptr || closing) {
                ONAIR_LOGE("%s", Format(lines[kSetClosed], kind, deviceId.c_str()).c_str());
                return -1;
            }
            device = link->device;
        }
    }
    if (device != nullptr) {
        ONAIR_LOGW("%s", Format(lines[kSetExist], kind, device->numId, deviceId.c_str()).c_str());
    } else {
        // Nothing else can see this device until it is linked at the end. Its ids are made first
        // because the log line below prints the numeric one.
        device = std::make_shared<DeviceInfoEx>();
        VelkanLiveInternal::makeIds(device.get(), deviceId);
        device->kindBits |= kind;
    }
    ONAIR_LOGI("%s", Format(lines[kSetDone], callback, device->numId).c_str());
    auto fn = reinterpret_cast<DeviceInfoEx::LocalCallback>(callback);
    // All three slots hold the same generic function type. The handlers cast back to the audio
    // type for audioCallback and to the video type for the other two, so which must match the real
    // signature of callback.
    DeviceInfoEx::CallbackSlot& slot = which == FrameSlot::Audio   ? device->audioCallback
                                       : which == FrameSlot::Video ? device->videoCallback
                                                                   : device->pretreatmentCallback;
    {
        // Function and user data are replaced under the slot's own lock, as a pair, so a new
        // function is not stored beside the old user data. Clearing the function clears the user
        // data as well.
        std::lock_guard<std::mutex> lock(slot.lock);
        slot.fn = fn;
        slot.userData = fn != nullptr ? userData : nullptr;
    }
    // Clearing a callback ends here without adding a link. If the device was unknown, the one made
    // above is simply released, so a null callback for an unknown id leaves no trace in the list.
    if (fn == nullptr) return 0;
    std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
    // The new link gets a device but no stream, so a client may set callbacks before it opens the
    // device. The slot was filled before this point, so the first frame that finds the link also
    // finds the callback.
    if (link == nullptr) {
        link = std::make_shared<StreamDeviceInfo>();
        link->owner = this;
        m_vtSDInfoList.push_back(link);
    }
    // A link that already has a device keeps it; the callback was stored in that same device's
    // slot above.
    if (link->device == nullptr) link->device = device;
    return 0;
}

namespace {

// Function pointers travel as void* so that one setter serves both callback types. The handlers
// must cast back to the exact original type before calling.
void* AsVoid(auto fn) { return reinterpret_cast<void*>(fn); }

}  // namespace

int VelkanLiveSDKImpl::setScreenCallBack(const char* szDeviceId, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_SCREEN, OkOrNull(AsVoid(callback)));
    if (szDeviceId == nullptr) return -1;
    // Screen ids are passed on as given, without mapClientId. The kind 0x11 combines bit 0x10 with
    // bit 0x01.
    return setDeviceCallback(FrameSlot::Video, 0x11, szDeviceId, AsVoid(callback), userData);
}

int VelkanLiveSDKImpl::setCameraCallBack(const char* szCameraId, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_CAMERA, OkOrNull(AsVoid(callback)));
    if (szCameraId == nullptr) return -1;
    std::string id;
    // Camera ids are client ids, so getDeviceList must have handed this one out first. An id that
    // is not cached returns 0 with nothing set, and the line logged by mapClientId is the only
    // sign of it.
    if (!mapClientId(szCameraId, &id)) return 0;
    const int result = setDeviceCallback(FrameSlot::Video, 0x9, id, AsVoid(callback), userData);
    ONAIR_LOGI(LOG_SET_CAMERA_RESULT, result);
    return result;
}

int VelkanLiveSDKImpl::setCameraPreTreatmentCallBack(const char* szDeviceId, VideoFrameCallback callback,
                                                     void* userData) {
    ONAIR_LOGI(LOG_SET_CAMERA_PRE, OkOrNull(AsVoid(callback)));
    if (szDeviceId == nullptr) return -1;
    std::string id;
    if (!mapClientId(szDeviceId, &id)) return 0;
    // Uses the same kind and mapped id as setCameraCallBack, so both calls reach the same device
    // and fill different slots. They can be made in either order.
    return setDeviceCallback(FrameSlot::Pretreatment, 0x9, id, AsVoid(callback), userData);
}

int VelkanLiveSDKImpl::setWindowCallBack(const char* szWindowId, VideoFrameCallback callback, void* userData) {
    ONAIR_LOGI(LOG_SET_WINDOW, OkOrNull(AsVoid(callback)));
    if (szWindowId == nullptr) return -1;
    return setDeviceCallback(FrameSlot::Video, 0x21, szWindowId, AsVoid(callback), userData);
}

int VelkanLiveSDKImpl::setMediaFileVideoFrameCallBack(const char* szFileName, VideoFrameCallback callback,
                                                      void* userData) {
    ONAIR_LOGI(LOG_SET_MEDIA, OkOrNull(AsVoid(callback)));
    if (szFileName == nullptr) return -1;
    // The file name serves as the device id. Video uses kind 0x41 and the audio setter below 0x81,
    // so the two are looked up under different kinds and one file can have a callback for each.
    return setDeviceCallback(FrameSlot::Video, 0x41, szFileName, AsVoid(callback), userData);
}

int VelkanLiveSDKImpl::SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback callback,
                                                      void* userData) {
    ONAIR_LOGI(LOG_SET_MEDIA, OkOrNull(AsVoid(callback)));
    if (fileName == nullptr) return -1;
    // The one setter here that uses the audio slot, so its callback must have the audio signature.
    return setDeviceCallback(FrameSlot::Audio, 0x81, fileName, AsVoid(callback), userData);
}

int VelkanLiveSDKImpl::SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback callback,
                                                      void* userData) {
    if (!m_initSdk.load()) {
        ONAIR_LOGE(LOG_SET_MEDIA_NOT_INIT);
        return kErrNotInit;
    }
    // This callback bypasses the device slots and the link list: it goes straight to the local
    // engine, which has to exist already. A missing engine and a refusal by the engine both return
    // 9000, and a null file name is passed on as "".
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine || engine->setPlayStatusCallback(fileName != nullptr ? fileName : "", callback, userData) != 0)
        return kErrUsing;
    return 0;
}

}  // namespace NS_VelkanliveSdk
