// Bounded little-endian input for the drawing save file.
#include "ByteReader.h"

#include <cstring>

namespace VKLiveWbss {

bool ByteReader::Int32(int32_t& value, int32_t preset) {
    value = preset;
    if (Left() < 4) {
        // A short read uses up the rest, so later reads of one byte or more fail too. With 2 bytes
        // left, Int32 answers false and Left() becomes 0.
        pos_ = data_.size();
        return false;
    }
    // Bytes are read as unsigned, lowest first: 2C 01 00 00 gives 300.
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    value =
        static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
    pos_ += 4;
    return true;
}

bool ByteReader::Float32(float& value) {
    value = 0;
    int32_t bits = 0;
    if (!Int32(bits)) return false;
    const uint32_t u = static_cast<uint32_t>(bits);
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&value, &u, sizeof value);
    return true;
}

bool ByteReader::Bytes(std::string& out, size_t size) {
    out.clear();
    if (Left() < size) {
        pos_ = data_.size();
        return false;
    }
    out.assign(data_, pos_, size);
    pos_ += size;
    return true;
}

}  // namespace VKLiveWbss
