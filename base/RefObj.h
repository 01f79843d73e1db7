// Intrusive reference count under the records that travel between modules and windows: the count starts at 1 and
// the record deletes itself when Release brings it to 0.
//
// Threads: AddRef and Release are atomic, so a record may be passed between threads; its other fields belong to
// whoever the record's class names.
#pragma once

#include <atomic>
#include <cstdint>

namespace base {

class RefObj {
public:
    RefObj() = default;
    // A copy is a new record: it starts with its own count of 1, whatever the source's count is.
    RefObj(const RefObj&) {}
    // Assignment copies fields of derived records only; each record keeps its own count.
    RefObj& operator=(const RefObj&) { return *this; }
    virtual ~RefObj() = default;

    // Answers the new count.
    int32_t AddRef();
    // Answers the new count; deletes the record when it reaches 0.
    int32_t Release();
    int32_t RefCount() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> count_{1};
};

// Releases a record if not null (for owners that may hold none).
inline void SafeRelease(RefObj* obj) {
    if (obj != nullptr) {
        obj->Release();
    }
}

}  // namespace base
