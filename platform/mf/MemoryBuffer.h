// A memory buffer of a fixed maximum length (MFCreateMemoryBuffer).
//
// Threads: any thread; lengths are kept atomically, the bytes belong to whoever holds the lock.
#pragma once

#include <atomic>
#include <memory>

#include "mf/IMFMediaBuffer.h"
#include "win/ComObject.h"

namespace mf {

class MemoryBuffer : public win::ComObject<IMFMediaBuffer> {
public:
    explicit MemoryBuffer(DWORD maxLength);

    HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override;
    HRESULT Unlock() override;
    HRESULT GetCurrentLength(DWORD* length) override;
    HRESULT SetCurrentLength(DWORD length) override;
    HRESULT GetMaxLength(DWORD* length) override;

private:
    std::unique_ptr<BYTE[]> data_;
    DWORD maxLength_;
    std::atomic<DWORD> currentLength_{0};
};

}  // namespace mf
