// The packet-id map of an MPEG-2 demultiplexer output pin.
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

enum MEDIA_SAMPLE_CONTENT { MEDIA_TRANSPORT_PACKET = 0, MEDIA_ELEMENTARY_STREAM = 1, MEDIA_MPEG2_PSI = 2 };

class IMPEG2PIDMap : public IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("7D5A0031-B0C4-4F5E-9A1B-2C3D4E5F6071"); }

    virtual HRESULT MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) = 0;
    virtual HRESULT UnmapPID(ULONG count, ULONG* pids) = 0;
};

}  // namespace dshow
