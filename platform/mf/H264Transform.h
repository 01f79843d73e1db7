// An H.264 encoder transform over x264: NV12 frames of the input type's size and rate in, Annex B frames out. The
// codec properties set before streaming choose rate control (CBR, peak-constrained VBR, unconstrained VBR, quality
// with the QPs), bitrates, buffer size, GOP size, CABAC, low latency, B-frames and the QP range; the mean bitrate
// and a new output type's bitrate also apply while streaming. Key frames are marked clean points, outputs carry a
// decode time when B-frames reorder, and after the first key frame the current output type holds the sequence
// header (SPS and PPS, with start codes) as MF_MT_MPEG_SEQUENCE_HEADER.
//
// Threads: as TransformBase.
#pragma once

#include <map>

#include "mf/TransformBase.h"

typedef struct x264_t x264_t;

namespace mf {

class H264Transform : public TransformBase {
public:
    H264Transform(bool async, DWORD streamFlags);
    ~H264Transform() override;

protected:
    HRESULT CheckInputType(IMFMediaType* type) override;
    HRESULT CheckOutputType(IMFMediaType* type) override;
    HRESULT StartCodec() override;
    HRESULT Encode(IMFSample* input, std::vector<ComPtr<IMFSample>>* outputs) override;
    DWORD OutputBufferSize() override;
    void OnCodecValue(const GUID& api, const VARIANT& value) override;
    void OnOutputTypeSet() override;

private:
    void Reconfigure(UINT32 bitsPerSecond);

    x264_t* encoder_ = nullptr;
    UINT32 width_ = 0;
    UINT32 height_ = 0;
    UINT32 maxBitsPerSecond_ = 0;
    bool reorders_ = false;
    bool headerSet_ = false;
    std::map<int64_t, LONGLONG> durations_;  // by input time, until its frame comes out
};

}  // namespace mf
