// The core library's decoded frames of played streams and its capture figures of published ones: video to the
// client's frame delivery, audio to the local engine while in join-live, the capture's frame and bit rate to the
// links the next push size is chosen from.
#include <memory>
#include <mutex>
#include <string>

#include "avcore/AvCore.h"
#include "libVkLiveSdk/FrameRender.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "livecontrol/LiveControl.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"

#define TXT_SECOND_ANCHOR_FRAME_WARN "####9####pull second anchor's  OnVideoDataCallback"
#define TXT_SECOND_ANCHOR_FRAME "*******9*******pull anchor's  OnVideoDataCallback"
#define TXT_CORE_FRAME_MISSING "sdk:OnVideoDataCb AVCore sId:'%u' no exist. %sjoin live."
#define TXT_CORE_FRAME_DUMP "video_lmCb_%u_%ux%u"

namespace NS_VelkanliveSdk {

namespace {

// The audio format code of the local engine's 16-bit PCM.
constexpr int32_t kPcm16Format = 2;

}  // namespace

// Looks the stream up by id, wraps the decoded frame in a VideoFrame without copying its pixels,
// and hands it to FrameRender with the stream's uid and sn.
void VelkanLiveSDKImpl::onVideoData(uint32_t streamId, const VKL::AVCORE::RenderVideoFrame* frame) {
    // The exchange clears the flag as it reads it, so the notice is logged once per time the flag
    // is set, even if callbacks overlap.
    if (m_secondAnchorFrame.exchange(false)) {
        ONAIR_LOGW(TXT_SECOND_ANCHOR_FRAME_WARN);
        ONAIR_LOGI(TXT_SECOND_ANCHOR_FRAME);
    }
    std::shared_ptr<PushStreamInfo> info =
        m_liveRequest ? m_liveRequest->streamInfoGet(static_cast<int>(streamId)) : nullptr;
    // A null frame takes the same exit and the same message as an unknown stream.
    if (!info || frame == nullptr) {
        ONAIR_LOGE(TXT_CORE_FRAME_MISSING, streamId, LM.load() != 0 ? "" : "no ");
        return;
    }
    // A local copy, so the source kind set next doesn't change the handle kept by the stream.
    tRenderHandle handle = info->getRenderHandle();
    handle.sourceKind = VideoKindOf(info->st);
    VideoFrame video;
    // Any format other than I420 is passed on as 0.
    video.format = frame->format == VKL::AVCORE::kFrameFormatI420 ? NS_VelkanliveSdk::VIDEO_FORMAT_I420 : 0;
    video.width = frame->width;
    video.height = frame->height;
    video.sourceKind = handle.sourceKind;
    video.size = frame->size;
    // The cast only fits the non-const field; the pixels still belong to the caller's buffer.
    video.data = const_cast<uint8_t*>(frame->data);
    // Stream 7 at 1280x720 gives "video_lmCb_7_1280x720", so a change of size also changes the
    // name.
    const std::string dumpName = vklive::StringFormat(
        TXT_CORE_FRAME_DUMP, streamId, static_cast<unsigned>(frame->width), static_cast<unsigned>(frame->height));
    VKL::AVCORE::save_LM_cb_i420_buf(dumpName.c_str(), video.sourceKind, frame->data, frame->width, frame->height);
    // The descriptor lives on this stack frame, so it is valid only until this call returns.
    FrameRender::renderCoreFrame(info->uid, info->sn, handle, &video);
}

void VelkanLiveSDKImpl::onRenderAudio(int /*unused*/, const VKL::AVCORE::RenderAudioFrame* frame) {
    if (frame == nullptr) return;
    // Audio is dropped only when both values are 0; either one being set lets it through.
    if (LM.load() == 0 && lm.load() == 0) return;
    std::shared_ptr<LiveControl> engine = GetLiveControl();
    if (!engine) return;
    RawAudioBlock block;
    block.frame.sampleRate = frame->sampleRate;
    block.frame.channels = frame->channels;
    // A 16-bit sample takes two bytes: 960 bytes give 480.
    block.frame.frames = frame->size / 2;
    block.frame.format = kPcm16Format;
    block.frame.size = frame->size;
    block.frame.data = const_cast<uint8_t*>(frame->data);
    engine->renderAudio(&block);
}

// Holds the list lock for the whole walk and doesn't stop at the first match, so every link with
// this stream id gets the figures.
void VelkanLiveSDKImpl::storeCaptureFigures(uint32_t streamId, uint32_t fps, uint32_t bitsPerSecond) {
    std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
    for (const auto& link : m_vtSDInfoList) {
        if (!link || !link->stream || static_cast<uint32_t>(link->stream->streamId) != streamId) continue;
        link->captureFps.store(static_cast<double>(fps));
        // Divided as double to keep the fraction: 1234500 bits per second become 1234.5.
        link->captureKbps.store(static_cast<double>(bitsPerSecond) / 1000.0);
        // Set last, so a reader that sees the flag finds both figures already stored.
        link->hasCaptureFigures.store(true);
    }
}

}  // namespace NS_VelkanliveSdk
