// Owning handles of one reference of a counted record: releasing the handle releases the reference. RefHeld is the
// single owner; SharedRef may be copied (into completions), the last copy releasing.
//
// Threads: as the record's class says.
#pragma once

#include <memory>

#include "base/RefObj.h"

namespace base {

struct ReleaseRef {
    void operator()(RefObj* r) const { r->Release(); }
};

template <class T>
using RefHeld = std::unique_ptr<T, ReleaseRef>;

// Takes a reference of its own on `record` (not null) and holds it.
template <class T>
RefHeld<T> HoldRef(T* record) {
    record->AddRef();
    return RefHeld<T>(record);
}

// Takes a reference of its own on `record` (not null) and shares it.
template <class T>
std::shared_ptr<T> SharedRef(T* record) {
    record->AddRef();
    return std::shared_ptr<T>(record, ReleaseRef());
}

}  // namespace base
