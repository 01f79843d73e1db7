// A counted reference to a COM interface: adds a reference when it takes a pointer, releases it when it lets go,
// and asks for other interfaces by their ids (T::Iid()).
//
// Threads: like a plain pointer: one ComPtr is used by one thread at a time; the object's count is atomic.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "win/IUnknown.h"

namespace win {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to `p`.
    explicit ComPtr(T* p) : p_(p) {
        if (p_ != nullptr) {
            p_->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    // From a pointer to a derived class (or a class implementing T).
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get())) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr copy(other);
        Swap(copy);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr moved(std::move(other));
        Swap(moved);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr Adopt(T* p) {
        ComPtr ptr;
        ptr.p_ = p;
        return ptr;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const ComPtr& other) const { return p_ == other.p_; }

    // Releases the reference held and hands out the slot for an out parameter of type T**.
    T** Put() {
        Reset();
        return &p_;
    }

    // Releases the reference held and hands out the slot for an out parameter of type void** (QueryInterface,
    // CoCreateInstance). The callee stores the interface pointer there as a void*, read back as T*.
    void** PutVoid() {
        Reset();
        return &raw_;
    }

    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* old = std::exchange(p_, nullptr)) {
            old->Release();
        }
    }
    // Hands a new counted reference to an out parameter.
    void CopyTo(T** out) const {
        if (p_ != nullptr) {
            p_->AddRef();
        }
        *out = p_;
    }
    // Asks the object for interface U.
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (p_ == nullptr) {
            *out = nullptr;
            return E_POINTER;
        }
        return p_->QueryInterface(U::Iid(), out->PutVoid());
    }

    void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

private:
    // One pointer, written as void* by out parameters of type void** and read as T* (both have one representation;
    // reading the other member of a union is defined by the compiler for exactly this).
    union {
        T* p_ = nullptr;
        void* raw_;
    };
};

}  // namespace win
