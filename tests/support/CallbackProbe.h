// Tells a test when the code under test has let go of every copy of a callback it was given: once that is so, the
// callback can never run again, so "nothing more arrives" is checked without waiting a fixed time. Wrap each
// callback with Watch(); AllDropped() answers whether every wrapped copy is gone.
//
// Threads: Watch and AllDropped on the test's thread; the wrapped callbacks may be copied, run and destroyed on any.
#pragma once

#include <memory>
#include <utility>

namespace vktest {

class CallbackProbe {
public:
    // `callback` with the probe's mark attached; callable as `callback` is.
    template <class F>
    auto Watch(F callback) const {
        return [mark = mark_, callback = std::move(callback)](auto&&... args) mutable -> decltype(auto) {
            return callback(std::forward<decltype(args)>(args)...);
        };
    }
    // True once every callback wrapped by Watch has been destroyed. The probe's own hold ends with the first call,
    // so Watch is used before it.
    bool AllDropped() {
        mark_.reset();
        return weak_.expired();
    }

private:
    std::shared_ptr<const char> mark_ = std::make_shared<const char>(0);
    std::weak_ptr<const char> weak_ = mark_;
};

}  // namespace vktest
