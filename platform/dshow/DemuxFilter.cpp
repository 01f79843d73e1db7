// The MPEG-2 demultiplexer of the stand-in.
#include "DemuxFilter.h"

#include <algorithm>
#include <cstring>

#include "dshow/Guids.h"
#include "dshow/IMPEG2PIDMap.h"
#include "dshow/IMediaSample.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

namespace {

// Splits an MPEG-2 transport stream into elementary streams, one per mapped packet id.
// CreateOutputPin adds pins while the filter is stopped, and MapPID on such a pin ties packet ids
// to it. OnSample cuts each input sample into packets, OnPacket strips the headers and gathers the
// payload by id, and Flush delivers it through the mapped pin. The id table and its gathered bytes
// are shared by mapping and streaming, so mutex_ guards both; OnPacket and Flush expect it to be
// held.
constexpr wchar_t kInputPin[] = L"MPEG-2 Stream";
constexpr size_t kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;
constexpr long kOutputBuffer = 65536;
// The PES clock counts 90 kHz; 100-ns units are 10 MHz.
constexpr int64_t kPesToUnitsNum = 1000;
// The ratio 10,000,000 to 90,000 reduced: 90,000 ticks times 1000 over 9 give 10,000,000 units,
// one second.
constexpr int64_t kPesToUnitsDen = 9;

}  // namespace

// An output pin of the demultiplexer: a source pin without producer that also maps packet ids.
class DemuxPin : public SourcePin, public IMPEG2PIDMap {
public:
    DemuxPin(DemuxFilter* filter, SourcePinSpec spec)
        : SourcePin(filter, std::move(spec), nullptr, nullptr), demux_(filter) {}

    HRESULT QueryInterface(const IID& iid, void** out) override { return SourcePin::QueryInterface(iid, out); }
    ULONG AddRef() override { return SourcePin::AddRef(); }
    ULONG Release() override { return SourcePin::Release(); }

    HRESULT MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override {
        if (pids == nullptr) return E_POINTER;
        if (content != MEDIA_ELEMENTARY_STREAM) return E_NOTIMPL;
        // Mapping an id again moves it to this pin, together with any bytes still waiting.
        for (ULONG i = 0; i < count; ++i) demux_->Map(pids[i], this);
        return S_OK;
    }
    HRESULT UnmapPID(ULONG count, ULONG* pids) override {
        if (pids == nullptr) return E_POINTER;
        for (ULONG i = 0; i < count; ++i) demux_->Unmap(pids[i]);
        return S_OK;
    }

protected:
    void* InterfaceFor(const IID& iid) override {
        if (iid == IMPEG2PIDMap::Iid()) return static_cast<IMPEG2PIDMap*>(this);
        return SourcePin::InterfaceFor(iid);
    }

private:
    DemuxFilter* const demux_;
};

DemuxFilter::DemuxFilter() : FilterBase(CLSID_MPEG2Demultiplexer, {}) {
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = [](const AM_MEDIA_TYPE& type) {
        return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT;
    };
    input.receive = [this](IMediaSample* sample) { return OnSample(sample); };
    AddPin(std::make_unique<SinkPin>(this, std::move(input)));
}

void* DemuxFilter::ExtraInterface(const IID& iid) {
    return iid == IMpeg2Demultiplexer::Iid() ? static_cast<IMpeg2Demultiplexer*>(this) : nullptr;
}

HRESULT DemuxFilter::CreateOutputPin(AM_MEDIA_TYPE* type, LPCWSTR name, IPin** pin) {
    if (type == nullptr || name == nullptr || pin == nullptr) return E_POINTER;
    if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
    SourcePinSpec spec;
    spec.name = name;
    spec.types.emplace_back(*type);
    spec.bufferBytes = kOutputBuffer;
    auto made = std::make_unique<DemuxPin>(this, std::move(spec));
    // Taken before ownership moves to the filter, since made is empty afterwards.
    DemuxPin* raw = made.get();
    AddPin(std::move(made));
    // The filter owns the pin; this reference belongs to the caller, who must release it.
    raw->AddRef();
    *pin = raw;
    return S_OK;
}

HRESULT DemuxFilter::SetOutputPinMediaType(LPCWSTR, AM_MEDIA_TYPE*) { return E_NOTIMPL; }

HRESULT DemuxFilter::DeleteOutputPin(LPCWSTR) { return E_NOTIMPL; }

void DemuxFilter::Map(uint32_t pid, DemuxPin* pin) {
    std::lock_guard lock(mutex_);
    pids_[pid].pin = pin;
}

void DemuxFilter::Unmap(uint32_t pid) {
    std::lock_guard lock(mutex_);
    // Bytes still waiting for this id are discarded with the entry.
    pids_.erase(pid);
}

void DemuxFilter::Flush(Pending& pending) {
    if (pending.bytes.empty() || pending.pin == nullptr) {
        pending.bytes.clear();
        pending.timed = false;
        return;
    }
    size_t at = 0;
    bool first = true;
    // Cut into pieces that fit an output buffer: 150,000 bytes go out as 65,536, 65,536 and
    // 18,928.
    while (at < pending.bytes.size()) {
        const size_t size = std::min<size_t>(kOutputBuffer, pending.bytes.size() - at);
        const uint8_t* from = pending.bytes.data() + at;
        const auto write = [&](BYTE* buffer, long capacity) -> long {
            const long length = std::min<long>(capacity, static_cast<long>(size));
            std::memcpy(buffer, from, static_cast<size_t>(length));
            return length;
        };
        const REFERENCE_TIME start = pending.time;
        const REFERENCE_TIME stop = pending.time + 1;
        // The PES time belongs to the start of the data, so only the first piece carries it; later
        // ones go out untimed.
        const bool timed = first && pending.timed;
        pending.pin->Deliver(write, timed ? &start : nullptr, timed ? &stop : nullptr, nullptr);
        at += size;
        first = false;
    }
    pending.bytes.clear();
    pending.timed = false;
}

void DemuxFilter::OnPacket(const uint8_t* packet) {
    if (packet[0] != kSyncByte) return;
    // The id has 13 bits, the low five of byte 1 and all of byte 2. Bytes 0x41 0x00 give id 256,
    // and the 0x40 bit marks the start of a unit.
    const uint32_t pid = ((packet[1] & 0x1Fu) << 8) | packet[2];
    auto found = pids_.find(pid);
    if (found == pids_.end()) return;
    const bool unitStart = (packet[1] & 0x40) != 0;
    const int adaptation = (packet[3] >> 4) & 3;
    size_t at = 4;
    // Bit 2 announces an adaptation field, whose first byte is its length without itself: a length
    // of 7 moves the payload from 4 to 12. Bit 1 says there is a payload at all.
    if (adaptation & 2) at += 1 + packet[4];
    if ((adaptation & 1) == 0 || at >= kPacketSize) return;
    Pending& pending = found->second;
    if (unitStart) {
        // Sends what the previous unit left before the new time is stored, so old bytes do not go
        // out under it.
        Flush(pending);
        const uint8_t* pes = packet + at;
        const size_t room = kPacketSize - at;
        if (room < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return;
        // The fixed PES header is 9 bytes and its last byte counts the optional ones: with 5 bytes
        // of timestamp the payload starts at 14.
        const size_t headerEnd = 9 + pes[8];
        if (headerEnd > room) return;
        if ((pes[7] & 0x80) != 0) {
            // The 33-bit time is spread over five bytes with marker bits between, which the masks
            // and shifts remove. Bytes 21 00 05 BF 21 in hex give 65,536 + 24,448 + 16 = 90,000.
            const int64_t pts = (static_cast<int64_t>(pes[9] & 0x0E) << 29) | (static_cast<int64_t>(pes[10]) << 22) |
                                (static_cast<int64_t>(pes[11] & 0xFE) << 14) | (static_cast<int64_t>(pes[12]) << 7) |
                                (static_cast<int64_t>(pes[13]) >> 1);
            pending.timed = true;
            pending.time = pts * kPesToUnitsNum / kPesToUnitsDen;
        }
        at += headerEnd;
    }
    pending.bytes.insert(pending.bytes.end(), packet + at, packet + kPacketSize);
}

HRESULT DemuxFilter::OnSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || length <= 0) return S_OK;
    // Held through the deliveries below too, so mapping calls from other threads wait until the
    // sample is done.
    std::lock_guard lock(mutex_);
    // Only whole packets are read, counted from the sample's start: of 400 bytes, those at 0 and
    // 188 are used and the last 24 ignored.
    for (long at = 0; at + static_cast<long>(kPacketSize) <= length; at += static_cast<long>(kPacketSize)) {
        OnPacket(data + at);
    }
    // What a sample brought goes out with it; the next PES start carries the next time.
    for (auto& entry : pids_) Flush(entry.second);
    return S_OK;
}

}  // namespace dshow
