// An enumerator over a fixed list of media types; Next hands out task-allocator copies (freed with
// DeleteMediaType).
//
// Threads: one thread at a time.
#pragma once

#include <vector>

#include "dshow/ComObject.h"
#include "dshow/IEnumMediaTypes.h"
#include "dshow/MediaType.h"

namespace dshow {

class MediaTypeEnum : public ComObject<IEnumMediaTypes> {
public:
    explicit MediaTypeEnum(std::vector<MediaType> types, size_t position = 0);

    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** copy) override;

private:
    std::vector<MediaType> types_;
    size_t position_;
};

}  // namespace dshow
