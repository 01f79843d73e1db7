// The output pin of the library's source filter (OutputFilter.h): it offers one fixed media type, connects with it
// to a downstream input pin, takes that pin's allocator (or the standard memory allocator, 4 buffers of one 12-bit
// planar frame, aligned to 32, when the pin states no requirements) and pushes frames the program hands it with
// SendFrame. A frame whose planes add up to more than a buffer is refused with a warning in the library log.
//
// Connection queries, information, direction, id and flushing are answered as every pin does (dshow/PinBase.h).
//
// Threads: connection calls on the graph's thread; SendFrame on the caller's thread, where it may block until a
// buffer is free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dshow/ComObject.h"
#include "dshow/IMemAllocator.h"
#include "dshow/IPin.h"
#include "dshow/PinBase.h"

namespace DShow {

class OutputFilter;

// Creation record of an output filter.
struct OutputPinInfo {
    dshow::AM_MEDIA_TYPE mediaType;  // copied by the pin
    dshow::GUID expectedMajorType{};
    dshow::GUID expectedSubtype{};
    int32_t width = 0;
    int32_t height = 0;
};

class OutputPin : public dshow::PinBase<dshow::ComObject<dshow::IPin>> {
public:
    static constexpr size_t kMaxPlanes = 8;

    OutputPin(OutputFilter* filter, const OutputPinInfo& info);

    dshow::HRESULT Connect(dshow::IPin* receivePin, const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT ReceiveConnection(dshow::IPin* connector, const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT Disconnect() override;
    dshow::HRESULT QueryAccept(const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT EnumMediaTypes(dshow::IEnumMediaTypes** types) override;

    // Copies up to kMaxPlanes planes (a size of 0 ends the list) into one sample and delivers it downstream with
    // the two times (100-ns units). Frames that cannot be delivered are dropped.
    void SendFrame(const uint8_t* const* planes, const size_t* sizes, int64_t start, int64_t stop);

    // A task-allocator copy of the pin's type (the media-type enumerator's item); null when memory runs out.
    dshow::AM_MEDIA_TYPE* NewTaskType();

private:
    ~OutputPin() override = default;

    // The pin's media type is the base's type_, set at creation and never changed.
    const dshow::GUID expectedMajorType_;
    const dshow::GUID expectedSubtype_;
    const int32_t width_;
    const int32_t height_;
    OutputFilter* const filter_;  // not counted: the filter holds this pin
    // Guarded by mutex_, with the link.
    dshow::ComPtr<dshow::IMemAllocator> allocator_;
    uint32_t bufferSize_ = 0;
};

}  // namespace DShow
