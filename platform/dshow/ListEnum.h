// An enumerator over a fixed list of counted interface pointers (pins of a filter, filters of a graph, devices of a
// category), taken when the enumerator is made. Next hands out counted references.
//
// Threads: one thread at a time.
#pragma once

#include <utility>
#include <vector>

#include "dshow/ComObject.h"

namespace dshow {

template <class IEnum, class Item>
class ListEnum : public ComObject<IEnum> {
public:
    explicit ListEnum(std::vector<ComPtr<Item>> items, size_t position = 0)
        : items_(std::move(items)), position_(position) {}

    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        ULONG handed = 0;
        while (handed < count && position_ < items_.size()) {
            items_[position_++].CopyTo(&out[handed++]);
        }
        if (fetched != nullptr) {
            *fetched = handed;
        }
        return handed == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        position_ += count;
        if (position_ > items_.size()) {
            position_ = items_.size();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** copy) override {
        if (copy == nullptr) {
            return E_POINTER;
        }
        *copy = MakeCom<ListEnum>(items_, position_).Detach();
        return S_OK;
    }

private:
    std::vector<ComPtr<Item>> items_;
    size_t position_;
};

}  // namespace dshow
