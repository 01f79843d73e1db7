// The MPEG-2 demultiplexer (class CLSID_MPEG2Demultiplexer): its input takes an MPEG transport stream; output pins are
// created with a name and media type (IMpeg2Demultiplexer) and each maps packet ids as an elementary stream
// (IMPEG2PIDMap). Each mapped packet id's payload goes to its pin split over samples; only a sample that starts a PES
// carries a time, the PES time in 100-ns units. Its pins have no property set and no stream configuration.
//
// Not provided: PSI and transport-packet mapping, pin deletion, output-type changes.
//
// Threads: as FilterBase; samples are parsed and delivered on the upstream streaming thread under one lock.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "dshow/FilterBase.h"
#include "dshow/IMediaSample.h"
#include "dshow/IMpeg2Demultiplexer.h"

namespace dshow {

class DemuxPin;
class SinkPin;

class DemuxFilter : public FilterBase, public IMpeg2Demultiplexer {
public:
    DemuxFilter();

    HRESULT QueryInterface(const IID& iid, void** out) override { return FilterBase::QueryInterface(iid, out); }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    HRESULT CreateOutputPin(AM_MEDIA_TYPE* type, LPCWSTR name, IPin** pin) override;
    HRESULT SetOutputPinMediaType(LPCWSTR name, AM_MEDIA_TYPE* type) override;
    HRESULT DeleteOutputPin(LPCWSTR name) override;

    // Called by a pin's map.
    void Map(uint32_t pid, DemuxPin* pin);
    void Unmap(uint32_t pid);

protected:
    void* ExtraInterface(const IID& iid) override;

private:
    struct Pending {
        DemuxPin* pin = nullptr;
        std::vector<uint8_t> bytes;
        bool timed = false;
        REFERENCE_TIME time = 0;
    };

    HRESULT OnSample(IMediaSample* sample);
    void OnPacket(const uint8_t* packet);
    void Flush(Pending& pending);

    std::mutex mutex_;
    std::map<uint32_t, Pending> pids_;
};

}  // namespace dshow
