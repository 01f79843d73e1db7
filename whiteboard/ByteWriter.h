// Builds the bytes of the drawing save file: little-endian int32 and float32 whatever the build.
//
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace VKLiveWbss {

class ByteWriter {
public:
    void Int32(int32_t value);
    void Float32(float value);
    void Bytes(const void* data, size_t size);
    const std::string& Data() const { return data_; }

private:
    std::string data_;
};

}  // namespace VKLiveWbss
