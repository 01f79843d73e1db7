// Signal-safe text and writes.
#include "win/SignalSafe.h"

#include <errno.h>
#include <unistd.h>

namespace win {

// Builds text in a buffer the caller owns and writes bytes to a descriptor, without allocation,
// locks or stdio. The number methods format into a local array and hand it to Add, which alone
// checks for the buffer's end.
SignalSafeText::SignalSafeText(char* buffer, size_t size) : buf_(buffer), size_(size) {
    if (size_) buf_[0] = '\0';
}

SignalSafeText& SignalSafeText::Add(const char* text) {
    // With a size of zero there is no room even for the terminator.
    if (!text || size_ == 0) return *this;
    while (*text && len_ + 1 < size_) buf_[len_++] = *text++;
    buf_[len_] = '\0';
    return *this;
}

SignalSafeText& SignalSafeText::AddDec(int64_t value) {
    char digits[24];
    int n = 0;
    // Negating the lowest int64_t would overflow, so one is added first and given back as
    // unsigned: -5 becomes 4, then 5.
    uint64_t v = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    // Digits come out lowest first and are reversed below; do-while makes zero print as "0".
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    char out[26];
    int k = 0;
    if (value < 0) out[k++] = '-';
    while (n) out[k++] = digits[--n];
    out[k] = '\0';
    return Add(out);
}

SignalSafeText& SignalSafeText::AddHex(uint64_t value) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value);
    char out[20];
    int k = 0;
    while (n) out[k++] = digits[--n];
    out[k] = '\0';
    return Add(out);
}

bool WriteAll(int fd, const void* data, size_t size) {
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data; the next round continues after it.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteText(int fd, const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return WriteAll(fd, text, n);
}

}  // namespace win
