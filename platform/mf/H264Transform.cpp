// The H.264 encoder transform over x264.
#include "mf/H264Transform.h"

#include <x264.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mf/MfApi.h"

namespace mf {

namespace {

// Starting point for x264's settings; StartCodec then overrides single fields of it.
constexpr char kPreset[] = "veryfast";
constexpr char kLowLatencyTune[] = "zerolatency";
// The H.264 unit type of SEI messages, which Encode leaves out of the sequence header.
constexpr int kNalSei = 6;

// Checks run left to right and stop at the first failure, so `width` and `height` are written only
// once the major type and subtype match. Sides must be even because NV12 stores one chroma pair
// for each 2x2 block of pixels.
HRESULT ReadVideo(IMFMediaType* type, const GUID& subtype, UINT32* width, UINT32* height) {
    GUID major;
    GUID sub;
    UINT32 num = 0;
    UINT32 den = 0;
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
        FAILED(type->GetGUID(MF_MT_SUBTYPE, &sub)) || sub != subtype ||
        FAILED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, width, height)) || *width == 0 || *height == 0 ||
        (*width % 2) != 0 || (*height % 2) != 0 || FAILED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &num, &den)) ||
        num == 0 || den == 0) {
        return MF_E_INVALIDMEDIATYPE;
    }
    return S_OK;
}

// Reads ulVal, so it suits only the properties that carry a 32-bit number; the boolean ones are
// read through boolVal.
UINT32 ValueOr(const std::optional<VARIANT>& value, UINT32 fallback) { return value ? value->ulVal : fallback; }

// Any value other than Main and High, including an unknown one, becomes baseline.
const char* ProfileName(UINT32 profile) {
    switch (profile) {
        case eAVEncH264VProfile_Main:
            return "main";
        case eAVEncH264VProfile_High:
            return "high";
        default:
            return "baseline";
    }
}

}  // namespace

H264Transform::H264Transform(bool async, DWORD streamFlags) : TransformBase(async, streamFlags) {}

H264Transform::~H264Transform() {
    if (encoder_ != nullptr) {
        x264_encoder_close(encoder_);
    }
}

HRESULT H264Transform::CheckInputType(IMFMediaType* type) {
    UINT32 width = 0;
    UINT32 height = 0;
    return ReadVideo(type, MFVideoFormat_NV12, &width, &height);
}

HRESULT H264Transform::CheckOutputType(IMFMediaType* type) {
    UINT32 width = 0;
    UINT32 height = 0;
    const HRESULT hr = ReadVideo(type, MFVideoFormat_H264, &width, &height);
    if (FAILED(hr)) {
        return hr;
    }
    // A non-null encoder_ means that StartCodec has succeeded, so width_ and height_ are those
    // x264 was opened with.
    if (encoder_ != nullptr && (width != width_ || height != height_)) {
        return MF_E_INVALIDMEDIATYPE;  // the size is fixed while streaming
    }
    return S_OK;
}

// Needs both types to be set, as it reads them without a check. A profile or bitrate missing from
// the output type keeps the default given here: baseline, and 0.
HRESULT H264Transform::StartCodec() {
    UINT32 fpsNum = 0;
    UINT32 fpsDen = 0;
    UINT32 profile = eAVEncH264VProfile_Base;
    UINT32 averageBitrate = 0;
    MFGetAttributeSize(InputType(), MF_MT_FRAME_SIZE, &width_, &height_);
    MFGetAttributeRatio(InputType(), MF_MT_FRAME_RATE, &fpsNum, &fpsDen);
    OutputType()->GetUINT32(MF_MT_MPEG2_PROFILE, &profile);
    OutputType()->GetUINT32(MF_MT_AVG_BITRATE, &averageBitrate);

    // An unapplied property becomes a zeroed VARIANT, which reads as VARIANT_FALSE: low latency is
    // off by default.
    const bool lowLatency = Applied(CODECAPI_AVEncCommonLowLatency).value_or(VARIANT{}).boolVal != VARIANT_FALSE;
    x264_param_t param;
    // Has to come before the assignments below, since it fills the whole structure and would wipe
    // them.
    if (x264_param_default_preset(&param, kPreset, lowLatency ? kLowLatencyTune : nullptr) < 0) {
        return E_FAIL;
    }
    param.i_width = static_cast<int>(width_);
    param.i_height = static_cast<int>(height_);
    param.i_csp = X264_CSP_NV12;
    param.i_fps_num = fpsNum;
    param.i_fps_den = fpsDen;
    param.i_timebase_num = 1;
    param.i_timebase_den = static_cast<uint32_t>(kUnitsPerSecond);
    // Rate control goes by the frame rate, not by the distance between timestamps.
    param.b_vfr_input = 0;
    // More frame threads would hold frames back before the first output.
    param.i_threads = 1;
    param.i_lookahead_threads = 1;
    param.b_sliced_threads = 0;
    param.b_annexb = 1;
    // Keeps SPS and PPS out of the frames; Encode fetches them separately for the output type.
    param.b_repeat_headers = 0;
    param.i_log_level = X264_LOG_NONE;
    param.i_bframe = static_cast<int>(ValueOr(Applied(CODECAPI_AVEncMPVDefaultBPictureCount), 0));
    param.rc.i_lookahead = std::min(param.rc.i_lookahead, param.i_bframe);  // no frame waits without B-frames
    param.i_sync_lookahead = 0;
    // MB-tree works from the lookahead, which was cut down above.
    param.rc.b_mb_tree = 0;
    if (const auto gop = Applied(CODECAPI_AVEncMPVGOPSize); gop && gop->ulVal > 0) {
        param.i_keyint_max = static_cast<int>(gop->ulVal);
    }
    if (const auto cabac = Applied(CODECAPI_AVEncH264CABACEnable)) {
        param.b_cabac = cabac->boolVal != VARIANT_FALSE ? 1 : 0;
    }
    if (const auto minQp = Applied(CODECAPI_AVEncVideoMinQP)) {
        param.rc.i_qp_min = static_cast<int>(minQp->ulVal);
    }
    if (const auto maxQp = Applied(CODECAPI_AVEncVideoMaxQP)) {
        param.rc.i_qp_max = static_cast<int>(maxQp->ulVal);
    }
    // Each value falls back on the one before. With only 4,000,000 on the output type, mean,
    // maximum and buffer are all 4,000,000: CBR at 4000 kbit/s with a one-second buffer.
    const UINT32 mean = ValueOr(Applied(CODECAPI_AVEncCommonMeanBitRate), averageBitrate);
    const UINT32 mode = ValueOr(Applied(CODECAPI_AVEncCommonRateControlMode), eAVEncCommonRateControlMode_CBR);
    const UINT32 maxRate = ValueOr(Applied(CODECAPI_AVEncCommonMaxBitRate), mean);
    const UINT32 buffer = ValueOr(Applied(CODECAPI_AVEncCommonBufferSize), maxRate);
    maxBitsPerSecond_ = std::max(mean, maxRate);
    if (mode == eAVEncCommonRateControlMode_Quality) {
        const UINT32 quality = ValueOr(Applied(CODECAPI_AVEncCommonQuality), 50);
        param.rc.i_rc_method = X264_RC_CQP;
        // Maps quality to x264's QP scale, where lower is better: 80 gives 10.2, so QP 10; 50
        // gives 25.5, so QP 26; 0 gives QP 51.
        param.rc.i_qp_constant = static_cast<int>(std::lround((100.0 - std::min<UINT32>(quality, 100)) * 51 / 100));
    } else {
        param.rc.i_rc_method = X264_RC_ABR;
        // x264 counts in kilobits. The floor of 1 keeps a rate below 1000 from becoming 0.
        param.rc.i_bitrate = static_cast<int>(std::max<UINT32>(mean / 1000, 1));
        // Without these two limits x264 aims at the mean only and lets peaks go as high as they
        // need.
        if (mode != eAVEncCommonRateControlMode_UnconstrainedVBR) {
            param.rc.i_vbv_max_bitrate = static_cast<int>(std::max<UINT32>(maxRate / 1000, 1));
            param.rc.i_vbv_buffer_size = static_cast<int>(std::max<UINT32>(buffer / 1000, 1));
        }
        param.rc.b_filler = mode == eAVEncCommonRateControlMode_CBR ? 1 : 0;
    }
    // Comes after the settings because it cuts them down to the profile: baseline turns off CABAC
    // and B-frames whatever was asked for.
    if (x264_param_apply_profile(&param, ProfileName(profile)) < 0) {
        return E_FAIL;
    }
    encoder_ = x264_encoder_open(&param);
    if (encoder_ == nullptr) {
        return E_FAIL;
    }
    // Read after the profile was applied, so it is false for baseline even if B-frames were
    // requested.
    reorders_ = param.i_bframe > 0;
    return S_OK;
}

// For 1920x1080 at 4,000,000 bits per second: 3,110,400 * 2 + 500,000 = 6,720,800 bytes. Before
// StartCodec the size is still zero, and the minimum of 2 stands in for each side.
DWORD H264Transform::OutputBufferSize() {
    UINT32 size = 0;
    MFCalculateImageSize(MFVideoFormat_NV12, std::max<UINT32>(width_, 2), std::max<UINT32>(height_, 2), &size);
    // Room for a key frame, or a whole second at the largest rate (filler data can pad a frame that far).
    return size * 2 + maxBitsPerSecond_ / 8;
}

// Does nothing before the encoder is open, or in quality mode, which has no bitrate to change.
void H264Transform::Reconfigure(UINT32 bitsPerSecond) {
    if (encoder_ == nullptr || bitsPerSecond == 0) {
        return;
    }
    x264_param_t param;
    // Starts from the encoder's current settings so that only the rates change.
    x264_encoder_parameters(encoder_, &param);
    if (param.rc.i_rc_method != X264_RC_ABR) {
        return;
    }
    param.rc.i_bitrate = static_cast<int>(std::max<UINT32>(bitsPerSecond / 1000, 1));
    // The peak may not lie below the mean: with a peak of 4000, a new mean of 6000 raises it to
    // 6000, while 2000 leaves it at 4000. A zero means that no peak was set, and stays so.
    if (param.rc.i_vbv_max_bitrate > 0) {
        param.rc.i_vbv_max_bitrate = std::max(param.rc.i_vbv_max_bitrate, param.rc.i_bitrate);
    }
    x264_encoder_reconfig(encoder_, &param);
}

void H264Transform::OnCodecValue(const GUID& api, const VARIANT& value) {
    if (api == CODECAPI_AVEncCommonMeanBitRate) {
        Reconfigure(value.ulVal);
    }
}

// A new type without a bitrate leaves the current rate alone.
void H264Transform::OnOutputTypeSet() {
    UINT32 bitrate = 0;
    if (SUCCEEDED(OutputType()->GetUINT32(MF_MT_AVG_BITRATE, &bitrate))) {
        Reconfigure(bitrate);
    }
}

// Takes one frame and appends at most one sample, which may belong to an earlier input when
// B-frames reorder.
HRESULT H264Transform::Encode(IMFSample* input, std::vector<ComPtr<IMFSample>>* outputs) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = input->GetBufferByIndex(0, buffer.Put());
    if (FAILED(hr)) {
        return hr;
    }
    UINT32 imageSize = 0;
    MFCalculateImageSize(MFVideoFormat_NV12, width_, height_, &imageSize);
    BYTE* data = nullptr;
    DWORD length = 0;
    buffer->Lock(&data, nullptr, &length);
    // Checked before x264 gets the pointer, as it would read past the end of a short buffer.
    if (length < imageSize) {
        buffer->Unlock();
        return E_INVALIDARG;
    }
    LONGLONG time = 0;
    LONGLONG duration = 0;
    input->GetSampleTime(&time);
    input->GetSampleDuration(&duration);
    // Stored before encoding, because the frame that comes out may be this one or an earlier one;
    // its time finds the right duration.
    durations_[time] = duration;

    x264_picture_t picture;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_NV12;
    picture.img.i_plane = 2;
    picture.img.plane[0] = data;
    picture.img.i_stride[0] = static_cast<int>(width_);
    // Rows are taken as packed, with no padding: at 1280x720 the chroma plane starts at byte
    // 921,600.
    picture.img.plane[1] = data + static_cast<size_t>(width_) * height_;
    picture.img.i_stride[1] = static_cast<int>(width_);
    // x264 hands this back as out.i_pts, which ties an output to its entry in durations_.
    picture.i_pts = time;
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    x264_picture_t out;
    const int bytes = x264_encoder_encode(encoder_, &nals, &nalCount, &picture, &out);
    // x264 has copied the picture by now, even if it delays the frame, so the input need not stay
    // locked.
    buffer->Unlock();
    if (bytes < 0) {
        return E_FAIL;
    }
    // The frame was accepted but is held back; its duration stays in the map until it comes out.
    if (bytes == 0) {
        return S_OK;
    }

    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> outBuffer;
    MFCreateSample(sample.Put());
    MFCreateMemoryBuffer(static_cast<DWORD>(bytes), outBuffer.Put());
    BYTE* target = nullptr;
    outBuffer->Lock(&target, nullptr, nullptr);
    std::memcpy(target, nals[0].p_payload, static_cast<size_t>(bytes));  // the payloads follow one another
    outBuffer->Unlock();
    outBuffer->SetCurrentLength(static_cast<DWORD>(bytes));
    sample->AddBuffer(outBuffer.Get());
    sample->SetSampleTime(out.i_pts);
    const auto found = durations_.find(out.i_pts);
    sample->SetSampleDuration(found != durations_.end() ? found->second : duration);
    if (found != durations_.end()) {
        durations_.erase(found);
    }
    if (reorders_) {
        sample->SetUINT64(MFSampleExtension_DecodeTimestamp, static_cast<UINT64>(out.i_dts));
    }
    if (out.b_keyframe) {
        sample->SetUINT32(MFSampleExtension_CleanPoint, 1);
    }
    // Done after the payload was copied above, since another call into the encoder may reuse the
    // memory behind `nals`.
    if (out.b_keyframe && !headerSet_) {
        x264_nal_t* headers = nullptr;
        int headerCount = 0;
        if (x264_encoder_headers(encoder_, &headers, &headerCount) < 0) {
            return E_FAIL;
        }
        std::vector<UINT8> header;
        for (int i = 0; i < headerCount; ++i) {
            if (headers[i].i_type != kNalSei) {
                header.insert(header.end(), headers[i].p_payload, headers[i].p_payload + headers[i].i_payload);
            }
        }
        OutputType()->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), static_cast<UINT32>(header.size()));
        headerSet_ = true;
    }
    outputs->push_back(sample);
    return S_OK;
}

}  // namespace mf
