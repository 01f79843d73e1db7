// The enumerators of the library's filter objects: over the one pin of a filter (SinglePinFilter.h names them
// CaptureEnumPins and OutputEnumPins) and over the one media type of a pin (CaptureEnumMediaTypes,
// OutputEnumMediaTypes). Each holds a counted reference to its owner and a position: 0 before the only item, 1 after
// it. Made with one reference, as they go straight to the caller.
//
// Threads: an enumerator is used by one thread at a time.
#pragma once

#include <new>
#include <type_traits>

#include "dshow/ComObject.h"
#include "dshow/IEnumMediaTypes.h"
#include "dshow/IEnumPins.h"

namespace DShow {

class CapturePin;
class OutputPin;

// Owner: a filter with Pin() -> IPin*, or a pin with NewTaskType() -> AM_MEDIA_TYPE* (a task-allocator copy of its
// type, null when memory runs out).
template <class IEnum, class Item, class Owner>
class SingleItemEnum : public dshow::ComObject<IEnum> {
public:
    // A new enumerator with one reference; null when memory runs out.
    static IEnum* Make(Owner* owner, uint32_t position = 0) {
        auto* made = new (std::nothrow) SingleItemEnum(owner, position);
        if (made != nullptr) {
            made->AddRef();
        }
        return made;
    }

    dshow::HRESULT Next(dshow::ULONG count, Item** items, dshow::ULONG* fetched) override {
        if (items == nullptr) {
            return dshow::E_POINTER;
        }
        dshow::ULONG handed = 0;
        if (position_ == 0 && count > 0) {
            Item* item = Take();
            if (item != nullptr) {
                items[0] = item;
                handed = 1;
                position_ = 1;
            }
        }
        if (fetched != nullptr) {
            *fetched = handed;
        }
        return handed == count ? dshow::S_OK : dshow::S_FALSE;
    }
    dshow::HRESULT Skip(dshow::ULONG count) override {
        position_ += count;
        return position_ > 1 ? dshow::S_FALSE : dshow::S_OK;
    }
    dshow::HRESULT Reset() override {
        position_ = 0;
        return dshow::S_OK;
    }
    dshow::HRESULT Clone(IEnum** copy) override {
        if (copy == nullptr) {
            return dshow::E_POINTER;
        }
        *copy = Make(owner_.Get(), position_);
        return *copy != nullptr ? dshow::S_OK : dshow::E_OUTOFMEMORY;
    }

private:
    SingleItemEnum(Owner* owner, uint32_t position) : owner_(owner), position_(position) {}

    Item* Take() {
        if constexpr (std::is_same_v<Item, dshow::IPin>) {
            dshow::IPin* pin = owner_->Pin();
            pin->AddRef();
            return pin;
        } else {
            return owner_->NewTaskType();
        }
    }

    dshow::ComPtr<Owner> owner_;
    uint32_t position_;
};

using CaptureEnumMediaTypes = SingleItemEnum<dshow::IEnumMediaTypes, dshow::AM_MEDIA_TYPE, CapturePin>;
using OutputEnumMediaTypes = SingleItemEnum<dshow::IEnumMediaTypes, dshow::AM_MEDIA_TYPE, OutputPin>;

}  // namespace DShow
