// One device of the stand-in, synthetic or the machine's: what the device enumerator lists (category, name, path, what
// can be read and bound), how its filters are made, and the behaviour and counters that all of its filters share with
// the test's DeviceHandle.
//
// Threads: every method is safe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dshow/IBaseFilter.h"
#include "dshow/MediaType.h"
#include "dshow/TestDevices.h"

namespace dshow {

class DeviceRecord {
public:
    using FilterMaker = std::function<ComPtr<IBaseFilter>(const std::shared_ptr<DeviceRecord>&)>;

    struct Listing {
        GUID category;
        std::wstring name;
        std::optional<std::wstring> path;
        bool readableBag = true;
        bool readableName = true;
        bool bindable = true;
        HRESULT bindError = E_FAIL;  // what binding answers when the device is not bindable
    };

    DeviceRecord(Listing listing, FilterMaker maker);

    const Listing& Listed() const { return listing_; }
    // A new filter of this device.
    static ComPtr<IBaseFilter> MakeFilter(const std::shared_ptr<DeviceRecord>& record);

    bool Plugged() const { return plugged_.load(); }
    // Takes the device off the lists and tells the registry's watches (once).
    void Unplug();

    HRESULT RunResult() const;
    void SetRunResult(HRESULT result);

    void Script(test::Stream stream, const std::vector<test::SampleQuirk>& quirks);
    std::optional<test::SampleQuirk> TakeQuirk(test::Stream stream);

    void SetPendingFormat(MediaType type);
    std::optional<MediaType> TakePendingFormat();

    void NoteSuggested(const ALLOCATOR_PROPERTIES& properties);
    std::optional<ALLOCATOR_PROPERTIES> Suggested() const;
    void NoteSetFormat(test::Stream stream, const MediaType& type);
    std::optional<MediaType> LastSetFormat(test::Stream stream) const;
    void CountDelivered(test::Stream stream) { ++delivered_[Index(stream)]; }
    uint64_t Delivered(test::Stream stream) const { return delivered_[Index(stream)].load(); }

private:
    static size_t Index(test::Stream stream) { return stream == test::Stream::kVideo ? 0 : 1; }

    const Listing listing_;
    const FilterMaker maker_;
    std::atomic<bool> plugged_{true};
    std::array<std::atomic<uint64_t>, 2> delivered_{};

    mutable std::mutex mutex_;
    HRESULT runResult_ = S_OK;
    std::array<std::deque<test::SampleQuirk>, 2> quirks_;
    std::optional<MediaType> pendingFormat_;
    std::optional<ALLOCATOR_PROPERTIES> suggested_;
    std::array<std::optional<MediaType>, 2> setFormats_;
};

}  // namespace dshow
