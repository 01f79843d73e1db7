// An owned media type: the AM_MEDIA_TYPE record with its format block (task allocator) and a counted holder object,
// deep-copied and freed as a value. The stand-in's pins keep their types in it and hand out copies through the
// interfaces' out parameters.
//
// Threads: a value; one thread at a time.
#pragma once

#include <cstddef>

#include "dshow/Structs.h"

namespace dshow {

class MediaType {
public:
    MediaType() = default;
    // A deep copy of `source`; without memory for the block the copy has no format block.
    explicit MediaType(const AM_MEDIA_TYPE& source);
    MediaType(const MediaType& other);
    MediaType(MediaType&& other) noexcept;
    MediaType& operator=(const MediaType& other);
    MediaType& operator=(MediaType&& other) noexcept;
    ~MediaType();

    const AM_MEDIA_TYPE& Get() const { return type_; }
    AM_MEDIA_TYPE& Mutable() { return type_; }
    bool Empty() const { return type_.majortype == GUID_NULL; }

    // Replaces the format block by a copy of `size` bytes. False (no block) when memory runs out.
    bool SetFormat(const GUID& formatType, const void* data, size_t size);
    // The format block read as T, or null when the block is shorter than T.
    template <class T>
    const T* Format() const {
        return type_.cbFormat >= sizeof(T) ? reinterpret_cast<const T*>(type_.pbFormat) : nullptr;
    }
    template <class T>
    T* MutableFormat() {
        return type_.cbFormat >= sizeof(T) ? reinterpret_cast<T*>(type_.pbFormat) : nullptr;
    }

    // A copy made of task-allocator memory, record and block, for an out parameter (freed with DeleteMediaType).
    // Null when memory runs out.
    AM_MEDIA_TYPE* NewTaskCopy() const;
    // Deep copy into a caller's record; E_OUTOFMEMORY (record without block) when memory runs out.
    HRESULT CopyTo(AM_MEDIA_TYPE* destination) const;

private:
    AM_MEDIA_TYPE type_;
};

// Copies `source` into `destination`, whose fields are free: the record, a new format block and a reference on the
// holder. E_OUTOFMEMORY (destination without block) when memory runs out.
HRESULT CopyMediaTypeFields(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source);
// Frees a record's format block and releases its holder; the record stays, without block.
void FreeMediaTypeFields(AM_MEDIA_TYPE& type);
// Frees a task-allocator copy: its block, its holder and the record itself. Null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* type);

}  // namespace dshow
