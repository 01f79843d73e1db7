// The whiteboard's callback types. Texts are UTF-8; code 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "WbssDocData.h"

// The pixels of one rendered page, shared by whoever keeps them; never written after the document hands them out.
using WbssPage = std::shared_ptr<const uint8_t[]>;

using WbssResultCallback = std::function<void(int code, std::string message)>;
using WbssDocListCallback = std::function<void(int code, std::string message, std::vector<WbssDocData*> records)>;
// A rendered page: width × height pixels, rows top-down, 4 × width bytes a row, bytes B, G, R, A (straight alpha).
// Width 0, height 0 and null pixels when the document closes. The pixels live only for the call.
//
// The document renders each page into a buffer of its own that nobody writes once it is handed out (WbssPage). A
// consumer that draws the page later, on another thread, may keep that buffer instead of copying the pixels: its
// callable offers `TakePage(int width, int height, const WbssPage& page) const`, which the document calls in place of
// the plain call (a callback called by anyone else with plain pixels still gets the plain call).
//
// Made from any callable of (int, int, void*), like the std::function it wraps, it also remembers which target it
// calls, so the document can tell a second registration of one consumer from a second consumer: two callbacks have
// the same target when they were made from callables of one type with equal contents (one function pointer, one
// member function bound to one object, lambdas capturing the same references). A callable that owns what it holds
// (a captured string, a std::function, anything of more than 64 bytes) has no such identity: it never counts as the
// same target as another callback, so each registration of it stays and no removal names it. A std::function holding
// a plain function pointer has that pointer as its target.
class WbssFrameCallback {
public:
    using Function = std::function<void(int width, int height, void* pixels)>;

    WbssFrameCallback() = default;
    WbssFrameCallback(std::nullptr_t) {}
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, WbssFrameCallback> &&
                                                      std::is_invocable_v<F&, int, int, void*>>>
    WbssFrameCallback(F f) : key_(KeyOf(f)) {
        if constexpr (requires(const F& g, const WbssPage& page) { g.TakePage(0, 0, page); }) {
            take_ = [f](int width, int height, const WbssPage& page) { f.TakePage(width, height, page); };
        }
        fn_ = std::move(f);
    }

    void operator()(int width, int height, void* pixels) const { fn_(width, height, pixels); }
    // Hands a rendered page over: to the callable's TakePage when it has one, otherwise as pixels for the call.
    void Deliver(int width, int height, const WbssPage& page) const {
        if (take_) {
            take_(width, height, page);
        } else {
            fn_(width, height, const_cast<uint8_t*>(page.get()));
        }
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    // Both calls reach the same target (see above).
    bool SameTarget(const WbssFrameCallback& other) const { return !key_.empty() && key_ == other.key_; }

private:
    static constexpr size_t kMaxKeyedSize = 64;

    template <typename F>
    static std::string KeyOf(const F& f) {
        using Plain = void (*)(int, int, void*);
        if constexpr (std::is_same_v<F, Function>) {
            const Plain* target = f.template target<Plain>();
            return target != nullptr && *target != nullptr ? KeyOf(*target) : std::string();
        } else if constexpr (std::is_trivially_destructible_v<F> && std::is_copy_constructible_v<F> &&
                             sizeof(F) <= kMaxKeyedSize) {
            // The callable's bytes, copied into zeroed storage so padding compares equal.
            alignas(F) unsigned char storage[sizeof(F)] = {};
            const F* copy = ::new (static_cast<void*>(storage)) F(f);
            std::string key = typeid(F).name();
            key += '|';
            key.append(reinterpret_cast<const char*>(copy), sizeof(F));
            return key;
        } else {
            return std::string();
        }
    }

    std::string key_;
    Function fn_;
    std::function<void(int width, int height, const WbssPage& page)> take_;
};
using WbssProgressCallback = std::function<void(int code, std::string message, int percent, void* userData)>;
using WbssDetailCallback =
    std::function<void(int code, std::string message, int status, std::vector<std::string> pageUrls)>;
