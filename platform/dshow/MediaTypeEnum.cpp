// Enumerators over a pin's media types.
#include "MediaTypeEnum.h"

#include <utility>

namespace dshow {

// Walks its own list of media types with one position that Next and Skip advance, Reset rewinds
// and Clone carries into an independent enumerator.
MediaTypeEnum::MediaTypeEnum(std::vector<MediaType> types, size_t position)
    : types_(std::move(types)), position_(position) {}

HRESULT MediaTypeEnum::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (types == nullptr) {
        return E_POINTER;
    }
    ULONG handed = 0;
    while (handed < count && position_ < types_.size()) {
        AM_MEDIA_TYPE* copy = types_[position_].NewTaskCopy();
        if (copy == nullptr) {
            // The position stays on the type that could not be copied, so a later Next tries it
            // again.
            break;
        }
        types[handed++] = copy;
        ++position_;
    }
    if (fetched != nullptr) {
        *fetched = handed;
    }
    return handed == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnum::Skip(ULONG count) {
    position_ += count;
    // With three types and position 1, Skip(2) lands on the end and returns S_OK; Skip(3) is
    // clamped there and returns S_FALSE.
    if (position_ > types_.size()) {
        position_ = types_.size();
        return S_FALSE;
    }
    return S_OK;
}

HRESULT MediaTypeEnum::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT MediaTypeEnum::Clone(IEnumMediaTypes** copy) {
    if (copy == nullptr) {
        return E_POINTER;
    }
    *copy = MakeCom<MediaTypeEnum>(types_, position_).Detach();
    return S_OK;
}

}  // namespace dshow
