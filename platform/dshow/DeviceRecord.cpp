// Synthetic devices: listing, filters, scripted behaviour and counters.
#include "DeviceRecord.h"

#include <utility>

#include "dshow/DeviceRegistry.h"

namespace dshow {

// Holds the state that all filters of one device share with the test that scripts it. Scripted
// values are stored by one side and taken or read by the other, under one mutex. The plugged flag
// is atomic instead, so Unplug can notify the watches with no record lock held.
DeviceRecord::DeviceRecord(Listing listing, FilterMaker maker)
    : listing_(std::move(listing)), maker_(std::move(maker)) {}

// The maker receives the shared pointer itself, so the filter it makes can keep the record alive.
ComPtr<IBaseFilter> DeviceRecord::MakeFilter(const std::shared_ptr<DeviceRecord>& record) {
    return record->maker_(record);
}

void DeviceRecord::Unplug() {
    // The exchange yields the old value, so of several concurrent callers only one sends the
    // notice.
    if (plugged_.exchange(false)) {
        DeviceRegistry::Notify(*this, false);
    }
}

HRESULT DeviceRecord::RunResult() const {
    std::lock_guard lock(mutex_);
    return runResult_;
}

void DeviceRecord::SetRunResult(HRESULT result) {
    std::lock_guard lock(mutex_);
    runResult_ = result;
}

void DeviceRecord::Script(test::Stream stream, const std::vector<test::SampleQuirk>& quirks) {
    std::lock_guard lock(mutex_);
    // New quirks queue behind those not yet taken, separately for each stream.
    quirks_[Index(stream)].insert(quirks_[Index(stream)].end(), quirks.begin(), quirks.end());
}

std::optional<test::SampleQuirk> DeviceRecord::TakeQuirk(test::Stream stream) {
    std::lock_guard lock(mutex_);
    auto& queue = quirks_[Index(stream)];
    if (queue.empty()) {
        return std::nullopt;
    }
    const test::SampleQuirk quirk = queue.front();
    queue.pop_front();
    return quirk;
}

void DeviceRecord::SetPendingFormat(MediaType type) {
    std::lock_guard lock(mutex_);
    pendingFormat_ = std::move(type);
}

std::optional<MediaType> DeviceRecord::TakePendingFormat() {
    std::lock_guard lock(mutex_);
    // Empties the slot as it reads it, so a pending format is handed out once.
    return std::exchange(pendingFormat_, std::nullopt);
}

void DeviceRecord::NoteSuggested(const ALLOCATOR_PROPERTIES& properties) {
    std::lock_guard lock(mutex_);
    suggested_ = properties;
}

std::optional<ALLOCATOR_PROPERTIES> DeviceRecord::Suggested() const {
    std::lock_guard lock(mutex_);
    return suggested_;
}

void DeviceRecord::NoteSetFormat(test::Stream stream, const MediaType& type) {
    std::lock_guard lock(mutex_);
    setFormats_[Index(stream)] = type;
}

std::optional<MediaType> DeviceRecord::LastSetFormat(test::Stream stream) const {
    std::lock_guard lock(mutex_);
    return setFormats_[Index(stream)];
}

}  // namespace dshow
