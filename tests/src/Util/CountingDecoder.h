// A picture decoder for tests: decodes with platform/gdi, as the toolkit's own decoder component does, and counts
// the pictures it was given, so a test sees which decoder a bitmap went through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolkit/SComponents.h"

class CountingDecoder : public toolkit::IImgDecoderFactory {
public:
    std::shared_ptr<toolkit::IBitmap> Decode(const uint8_t* data, size_t size) override {
        ++decoded;
        return inner_.Decode(data, size);
    }

    int decoded = 0;

private:
    toolkit::SImgDecoderFactory inner_{false};
};
