// Monikers of the listed devices.
#include "DeviceMoniker.h"

#include <map>
#include <utility>

#include "dshow/DeviceRecord.h"
#include "dshow/PropertyBag.h"

namespace dshow {

namespace {
// Binds a listed device either to a newly made filter or to a property bag with its name and path.
// Both binds clear the out pointer, then consult the record's flags and whether the device is
// still plugged, so a moniker kept after an unplug stops binding.
constexpr wchar_t kFriendlyName[] = L"FriendlyName";
constexpr wchar_t kDevicePath[] = L"DevicePath";
}  // namespace

DeviceMoniker::DeviceMoniker(std::shared_ptr<DeviceRecord> record) : record_(std::move(record)) {}

HRESULT DeviceMoniker::BindToObject(void*, IMoniker*, const IID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // Tested before the plugged state, so a scripted bind error is still the answer after an
    // unplug.
    if (!record_->Listed().bindable) {
        return record_->Listed().bindError;
    }
    if (!record_->Plugged()) {
        return E_FAIL;
    }
    ComPtr<IBaseFilter> filter = DeviceRecord::MakeFilter(record_);
    if (!filter) {
        return E_FAIL;
    }
    return filter->QueryInterface(iid, out);
}

HRESULT DeviceMoniker::BindToStorage(void*, IMoniker*, const IID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    const DeviceRecord::Listing& listing = record_->Listed();
    if (!listing.readableBag || !record_->Plugged()) {
        return E_FAIL;
    }
    std::map<std::wstring, std::wstring> values;
    // An unreadable name is left out of the bag, not stored empty; a missing path likewise.
    if (listing.readableName) {
        values[kFriendlyName] = listing.name;
    }
    if (listing.path) {
        values[kDevicePath] = *listing.path;
    }
    return MakeCom<PropertyBag>(std::move(values))->QueryInterface(iid, out);
}

}  // namespace dshow
