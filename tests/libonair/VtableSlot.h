// Test helper: the virtual-table index that a pointer to a virtual member function names (GCC's ABI stores one plus
// the byte offset of the entry); SIZE_MAX for a function that is not virtual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace onair_test {

template <typename F>
size_t SlotOf(F fn) {
    static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
    uintptr_t raw[2];
    std::memcpy(raw, &fn, sizeof(raw));
    if ((raw[0] & 1) == 0) return SIZE_MAX;
    return (raw[0] - 1) / sizeof(void*);
}

}  // namespace onair_test
