// Small helpers for code that runs inside a signal handler: text appended to a fixed buffer without allocation or
// locks, and whole writes to a descriptor.
//
// Threads: any thread, async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

// A fixed-size text buffer; text past its end is dropped. Always NUL-terminated.
class SignalSafeText {
public:
    SignalSafeText(char* buffer, size_t size);
    SignalSafeText& Add(const char* text);
    SignalSafeText& AddDec(int64_t value);
    SignalSafeText& AddHex(uint64_t value);  // lower-case, no leading zeros, no "0x"
    const char* Text() const { return buf_; }
    size_t Length() const { return len_; }

private:
    char* buf_;
    size_t size_;
    size_t len_ = 0;
};

// Writes all of `data` to `fd`, retrying after interruptions; false on failure.
bool WriteAll(int fd, const void* data, size_t size);
bool WriteText(int fd, const char* text);

}  // namespace win
