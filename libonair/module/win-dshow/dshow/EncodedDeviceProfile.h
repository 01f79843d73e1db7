// The profiles of the capture cards that deliver an MPEG transport stream (encoded devices): formats, size, frame
// interval, the stream's packet ids and sample rate. One table serves listing and attaching; which profile a device
// gets is decided by its name or its pins.
//
// Threads: constant data; SetIT9910Mode on the caller's thread.
#pragma once

#include <cstdint>

#include "CaptureTypes.h"
#include "dshow/IBaseFilter.h"

namespace DShow {

struct EncodedDeviceProfile {
    VideoFormat videoFormat;
    uint32_t videoPacketId;
    int32_t width;
    int32_t height;
    int64_t frameInterval;  // 100-ns units
    AudioFormat audioFormat;
    uint32_t audioPacketId;
    uint32_t sampleRate;
};

enum class EncodedProfileId {
    C875,       // name contains "C875" or "C835"
    IT9910,     // name contains "IT9910" (attaching only)
    Hauppauge,  // name contains "Hauppauge HD PVR Capture"
    Pin656,     // no video capture pin, an output pin "656"
    TsOut,      // no video capture pin, an output pin "TS Out"
};

const EncodedDeviceProfile& EncodedProfile(EncodedProfileId id);

// Writes the IT9910 encoder's mode property (on or off); false when the filter has no property set or the write
// fails. Never logs.
bool SetIT9910Mode(dshow::IBaseFilter* encoder, bool on);

}  // namespace DShow
