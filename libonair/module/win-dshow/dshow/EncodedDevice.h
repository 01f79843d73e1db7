// The chain of an encoded capture device: crossbar -> device -> (hardware encoder) -> MPEG-2 demultiplexer, the
// demultiplexer's two output pins with their fixed media types, and the mapping of the transport stream's packet ids
// to them. HDevice::AttachEncodedDevice puts these together.
//
// Threads: the caller's (the device's control thread).
#pragma once

#include <cstdint>

#include "CaptureTypes.h"
#include "dshow/IBaseFilter.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IPin.h"

namespace DShow {

// The device's crossbar (by its input pin's medium), its encoder (by its output pin's medium; none is no failure) and
// a new demultiplexer. Failures are logged as warnings.
bool CreateEncodedDeviceFilters(dshow::IBaseFilter* device, dshow::ComPtr<dshow::IBaseFilter>& crossbar,
                                dshow::ComPtr<dshow::IBaseFilter>& encoder, dshow::ComPtr<dshow::IBaseFilter>& demuxer);
// crossbar -> device -> encoder -> demultiplexer, or device -> demultiplexer without an encoder.
bool ConnectEncodedFilters(dshow::IGraphBuilder* graph, dshow::IBaseFilter* device, dshow::IBaseFilter* crossbar,
                           dshow::IBaseFilter* encoder, dshow::IBaseFilter* demuxer);
bool MapDemuxerPacketIds(dshow::IBaseFilter* demuxer, uint32_t videoPacketId, uint32_t audioPacketId);
// Maps one packet id as an elementary stream; E_NOINTERFACE when the pin has no packet-id map.
dshow::HRESULT MapPinPacketId(dshow::IPin* pin, uint32_t packetId);
bool CreateDemuxVideoPin(dshow::IBaseFilter* demuxer, dshow::AM_MEDIA_TYPE& type, int32_t width, int32_t height,
                         int64_t frameInterval, VideoFormat format);
bool CreateDemuxAudioPin(dshow::IBaseFilter* demuxer, dshow::AM_MEDIA_TYPE& type, uint32_t sampleRate,
                         uint16_t bitsPerSample, uint16_t channels, AudioFormat format);

}  // namespace DShow
