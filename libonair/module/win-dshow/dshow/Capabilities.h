// Capabilities of DirectShow capture pins and the choice of the media type closest to a request: mapping subtypes
// and four-character codes to VideoFormat, building capability ranges from a pin's media types and capability
// records, and the closest-type searches used when a device is attached.
//
// Threads: every function is safe from any thread; the pins passed in are used by the calling thread only.
#pragma once

#include <functional>
#include <vector>

#include "CaptureTypes.h"
#include "dshow/IBaseFilter.h"
#include "dshow/IPin.h"

namespace DShow {

// The bitmap header of a VideoInfo or VideoInfo2 format block, else null.
const dshow::BITMAPINFOHEADER* BitmapHeaderOf(const dshow::AM_MEDIA_TYPE& type);
dshow::BITMAPINFOHEADER* BitmapHeaderOf(dshow::AM_MEDIA_TYPE& type);

bool VideoFormatOfMediaType(const dshow::AM_MEDIA_TYPE& type, VideoFormat& format);
bool VideoFormatOfFourcc(uint32_t fourcc, VideoFormat& format);

// `caps` may be null (one fixed size at 166833).
bool MakeVideoCapability(VideoCapability& capability, const dshow::AM_MEDIA_TYPE& type,
                         const dshow::VIDEO_STREAM_CONFIG_CAPS* caps);
bool MakeAudioCapability(AudioCapability& capability, const dshow::AM_MEDIA_TYPE& type,
                         const dshow::AUDIO_STREAM_CONFIG_CAPS* caps);

// Called per media type with its capability record bytes (null when the pin lists no records); answers whether to
// go on.
using CapabilityCallback = std::function<bool(const dshow::AM_MEDIA_TYPE& type, const dshow::BYTE* caps)>;
// False when the pin has no stream configuration or its capability count fails otherwise than E_NOTIMPL.
bool ForEachPinCapability(dshow::IPin* pin, const CapabilityCallback& callback);
bool CollectVideoCapabilities(dshow::IPin* pin, std::vector<VideoCapability>& caps);
bool CollectAudioCapabilities(dshow::IPin* pin, std::vector<AudioCapability>& caps);

// Planar YUV 0, packed YUV 5, encoded 10, anything else 15.
int FormatPenalty(VideoFormat format);

// The capture pin's media type closest to `config` (adjusted to its size and interval where they fit), copied into
// `type` (freed with FreeMediaType).
bool GetClosestVideoMediaType(dshow::IBaseFilter* filter, const VideoConfig& config, dshow::AM_MEDIA_TYPE& type);
bool GetClosestAudioMediaType(dshow::IBaseFilter* filter, const AudioConfig& config, dshow::AM_MEDIA_TYPE& type);

}  // namespace DShow
