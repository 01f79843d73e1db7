// A media sample: buffers in order, time and duration.
#include "mf/Sample.h"

namespace mf {

// Keeps a sample's buffers in order, with an optional time and duration, under one mutex;
// attributes come from the inherited store. Buffers are held by pointer, not copied, so bytes
// written through a returned buffer show up in the sample. InterfaceFor adds the attribute
// interface to those ComObject answers.
void* Sample::InterfaceFor(const IID& iid) {
    if (iid == IMFAttributes::Iid()) {
        return static_cast<IMFAttributes*>(this);
    }
    return ComObject::InterfaceFor(iid);
}

HRESULT Sample::AddBuffer(IMFMediaBuffer* buffer) {
    if (buffer == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    buffers_.emplace_back(buffer);
    return S_OK;
}

HRESULT Sample::RemoveAllBuffers() {
    std::lock_guard lock(mutex_);
    buffers_.clear();
    return S_OK;
}

HRESULT Sample::GetBufferCount(DWORD* count) {
    if (count == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    *count = static_cast<DWORD>(buffers_.size());
    return S_OK;
}

HRESULT Sample::GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) {
    if (buffer == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    // This also refuses index 0 on a sample without buffers.
    if (index >= buffers_.size()) {
        return E_INVALIDARG;
    }
    // The reference is taken under the lock, so a concurrent RemoveAllBuffers cannot release the
    // buffer between the check and the copy.
    buffers_[index].CopyTo(buffer);
    return S_OK;
}

HRESULT Sample::GetSampleTime(LONGLONG* time) {
    if (time == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    // The optional keeps an unset time apart from a real time of 0.
    if (!time_) {
        return MF_E_NO_SAMPLE_TIMESTAMP;
    }
    *time = *time_;
    return S_OK;
}

HRESULT Sample::SetSampleTime(LONGLONG time) {
    std::lock_guard lock(mutex_);
    time_ = time;
    return S_OK;
}

HRESULT Sample::GetSampleDuration(LONGLONG* duration) {
    if (duration == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    if (!duration_) {
        return MF_E_NO_SAMPLE_DURATION;
    }
    *duration = *duration_;
    return S_OK;
}

HRESULT Sample::SetSampleDuration(LONGLONG duration) {
    std::lock_guard lock(mutex_);
    duration_ = duration;
    return S_OK;
}

}  // namespace mf
