// Reference counting and interface lookup for the platform stand-ins' COM objects. ComObject<I...> is an object with a
// count of its own, destroyed when the count reaches 0; ComPart<I...> is a part of another object (a pin of a filter)
// whose references count on its owner, as the pins of the system's filters do. Both answer QueryInterface for IUnknown
// and each listed interface; a class adds the interfaces its listed ones derive from by overriding InterfaceFor.
//
// Threads: counts change atomically; everything else is the deriving class's.
#pragma once

#include <atomic>
#include <type_traits>

#include "win/ComPtr.h"
#include "win/IUnknown.h"

namespace win {

namespace detail {
// The interface pointer of `object` for `iid` among Interfaces, or null.
template <class Object, class First, class... Rest>
void* FindListed(Object* object, const IID& iid) {
    if (iid == IUnknown::Iid()) {
        return static_cast<IUnknown*>(static_cast<First*>(object));
    }
    void* found = iid == First::Iid() ? static_cast<First*>(object) : nullptr;
    ((found == nullptr && iid == Rest::Iid() ? (found = static_cast<Rest*>(object)) : nullptr), ...);
    return found;
}

// The answer of QueryInterface for what was found (the caller then counts the reference handed out).
inline HRESULT HandOut(void** out, void* found) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = found;
    return found != nullptr ? S_OK : E_NOINTERFACE;
}
}  // namespace detail

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(const IID& iid, void** out) override {
        const HRESULT hr = detail::HandOut(out, out != nullptr ? InterfaceFor(iid) : nullptr);
        if (hr == S_OK) {
            AddRef();
        }
        return hr;
    }
    ULONG AddRef() override { return count_.fetch_add(1) + 1; }
    ULONG Release() override {
        const ULONG left = count_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    ~ComObject() override = default;

    virtual void* InterfaceFor(const IID& iid) { return detail::FindListed<ComObject, Interfaces...>(this, iid); }

private:
    std::atomic<ULONG> count_{0};
};

template <class... Interfaces>
class ComPart : public Interfaces... {
public:
    explicit ComPart(IUnknown* owner) : owner_(owner) {}
    ~ComPart() override = default;
    ComPart(const ComPart&) = delete;
    ComPart& operator=(const ComPart&) = delete;

    HRESULT QueryInterface(const IID& iid, void** out) override {
        const HRESULT hr = detail::HandOut(out, out != nullptr ? InterfaceFor(iid) : nullptr);
        if (hr == S_OK) {
            AddRef();
        }
        return hr;
    }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

protected:
    virtual void* InterfaceFor(const IID& iid) { return detail::FindListed<ComPart, Interfaces...>(this, iid); }
    IUnknown* Owner() const { return owner_; }

private:
    IUnknown* owner_;  // not counted: the owner holds this part
};

// A new object of class T with one counted reference.
template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace win
