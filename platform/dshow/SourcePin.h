// An output pin of the stand-in's filters. It offers a list of media types (with capability records when it has
// IAMStreamConfig), connects to a downstream input pin with the format set through IAMStreamConfig::SetFormat or
// else the first of its types the other pin accepts, agrees an allocator (the downstream one, else the standard
// memory allocator) and, while its filter runs, streams what its producer makes on a thread of its own, paced by
// the clock layer, or as its device delivers (a machine's camera). A pin without a producer delivers what its filter
// hands it (a converter's output).
//
// Optional faces, by its spec: IKsPropertySet (the pin category), IKsPin (mediums), IAMStreamConfig and
// IAMBufferNegotiation.
//
// Threads: connection and configuration on the graph's thread while the filter is stopped; Deliver on the caller's
// (streaming) thread; StopStreaming returns after the streaming thread has ended.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "dshow/ComObject.h"
#include "dshow/IAMBufferNegotiation.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IKsPin.h"
#include "dshow/IKsPropertySet.h"
#include "dshow/IMediaSample.h"
#include "dshow/IMemAllocator.h"
#include "dshow/IMemInputPin.h"
#include "dshow/IPin.h"
#include "dshow/MediaType.h"
#include "dshow/PinBase.h"
#include "dshow/StreamProducer.h"
#include "dshow/TestDevices.h"
#include "win/Clock.h"

namespace dshow {

class DeviceRecord;
class FilterBase;

struct SourcePinSpec {
    std::wstring name;
    std::optional<GUID> category;  // answered through IKsPropertySet; none: the pin has no property set
    std::vector<MediaType> types;
    // Per type: the capability record's bytes (VIDEO_ or AUDIO_STREAM_CONFIG_CAPS), or none (reading it fails).
    std::vector<std::optional<std::vector<BYTE>>> caps;
    bool streamConfig = false;
    bool capsImplemented = true;
    bool getFormatImplemented = true;
    bool bufferNegotiation = false;
    bool ksPin = false;  // answers IKsPin: the standard medium, then `mediums`
    std::vector<REGPINMEDIUM> mediums;
    std::optional<test::Stream> stream;  // which of the device's scripted streams it serves
    long bufferBytes = 0;                // least buffer size of its allocator (0: by the type)
};

class SourcePin : public PinBase<ComPart<IPin, IAMStreamConfig, IKsPropertySet, IKsPin, IAMBufferNegotiation>> {
public:
    SourcePin(FilterBase* filter, SourcePinSpec spec, std::unique_ptr<StreamProducer> producer,
              std::shared_ptr<DeviceRecord> record);
    ~SourcePin() override;

    // IPin
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    // An output pin takes no end of stream or flush.
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IKsPropertySet
    HRESULT Set(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize) override;
    HRESULT Get(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                DWORD* returned) override;
    HRESULT QuerySupported(const GUID& set, DWORD id, DWORD* support) override;

    // IKsPin
    HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) override;

    // IAMBufferNegotiation
    HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override;
    HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;

    // The types offered (a converter sets them from its input). Only while unconnected.
    void SetTypes(std::vector<MediaType> types);
    // The connected type (empty when unconnected).
    MediaType Connected() const;

    // Commits the allocator (filter paused).
    HRESULT Activate();
    // Gets the producer's device ready for the connected type before the filter runs (a no-op while streaming).
    HRESULT Prepare();
    // Gives back what Prepare took when the run does not start after all.
    void Unprepare();
    // Starts the streaming thread when the pin is connected and has a producer.
    void StartStreaming();
    // Ends the streaming thread and decommits the allocator; returns when nothing is delivered any more.
    void StopStreaming();

    // Delivers one sample downstream on the calling thread: `write` fills the buffer and answers the data length
    // (negative: drop the sample). Times are passed through as given; a type is attached to the sample.
    using Writer = std::function<long(BYTE* buffer, long capacity)>;
    HRESULT Deliver(const Writer& write, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                    const MediaType* newType);
    // Delivers a copy of another sample's data with its times (a pass-through filter's output); empty samples
    // are dropped.
    HRESULT Forward(IMediaSample* sample);

protected:
    void* InterfaceFor(const IID& iid) override;

private:
    // Index of the offered type that `type` matches (same subtype, size and interval within its capability), or -1.
    int Match(const AM_MEDIA_TYPE& type) const;
    HRESULT TryConnect(IPin* receivePin, const MediaType& type);
    HRESULT DecideAllocator(IMemInputPin* input, const MediaType& type);
    static HRESULT DeliverTo(IMemInputPin* input, IMemAllocator* allocator, const Writer& write,
                             const REFERENCE_TIME* start, const REFERENCE_TIME* stop, const MediaType* newType,
                             bool syncPoint);
    long DefaultBufferBytes(const MediaType& type) const;
    void StreamLoop(uint64_t runMs);
    // A device-paced stream's wait for its next unit: false when the loop ends (stopped, or the device is gone).
    bool AwaitUnit(REFERENCE_TIME interval, REFERENCE_TIME& streamTime);
    // Applies a scripted format change before unit delivery; answers the new type to attach, if any.
    std::optional<MediaType> TakeFormatChange(REFERENCE_TIME& interval);

    FilterBase* const filter_;
    const std::unique_ptr<StreamProducer> producer_;
    const std::shared_ptr<DeviceRecord> record_;

    // Guarded by mutex_, with the link.
    SourcePinSpec spec_;
    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
    std::optional<MediaType> format_;  // set through SetFormat
    std::optional<ALLOCATOR_PROPERTIES> suggested_;
    ALLOCATOR_PROPERTIES actual_;

    win::TimedCondition wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace dshow
