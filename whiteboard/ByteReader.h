// Reads the drawing save file's bytes: little-endian int32 and float32. A read past the end leaves the value at the
// preset the caller gives and answers false, so a cut file fails at its next check.
//
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace VKLiveWbss {

class ByteReader {
public:
    explicit ByteReader(std::string data) : data_(std::move(data)) {}

    bool Int32(int32_t& value, int32_t preset = 0);
    bool Float32(float& value);
    bool Bytes(std::string& out, size_t size);
    size_t Left() const { return data_.size() - pos_; }

private:
    std::string data_;
    size_t pos_ = 0;
};

}  // namespace VKLiveWbss
