// Little-endian output for the drawing save file.
#include "ByteWriter.h"

#include <cstring>

namespace VKLiveWbss {

void ByteWriter::Int32(int32_t value) {
    // Shifting the unsigned form keeps negative values well defined: -2 is written as FE FF FF FF.
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    data_.append(bytes, 4);
}

void ByteWriter::Float32(float value) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    // The float's bits are copied unchanged and then written by Int32, so 1.0f, 0x3F800000,
    // becomes 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    Int32(static_cast<int32_t>(bits));
}

void ByteWriter::Bytes(const void* data, size_t size) { data_.append(static_cast<const char*>(data), size); }

}  // namespace VKLiveWbss
