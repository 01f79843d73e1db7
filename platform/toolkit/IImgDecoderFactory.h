// Picture decoders made by the image-decoder components.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolkit/IRenderTarget.h"

namespace toolkit {

class IImgDecoderFactory {
public:
    virtual ~IImgDecoderFactory() = default;
    // Decodes one picture; null when the bytes are not a picture this decoder reads.
    virtual std::shared_ptr<IBitmap> Decode(const uint8_t* data, size_t size) = 0;
};

}  // namespace toolkit
