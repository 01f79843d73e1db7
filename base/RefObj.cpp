// The reference count of shared records.
#include "base/RefObj.h"

namespace base {

int32_t RefObj::AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t RefObj::Release() {
    const int32_t before = count_.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
        delete this;
    }
    return before - 1;
}

}  // namespace base
