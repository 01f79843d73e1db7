// The handle of one cancellable request, handed out as a shared handle (std::shared_ptr<CancelToken>): the
// request keeps one reference until it reports its result through InvokeResult, the caller keeps another for
// cancelling. A request's result is delivered once: whichever of its token's Cancel (when that calls a
// completion) or InvokeResult comes first claims the delivery; a Cancel after the result does nothing.
//
// Threads: any thread; the delivery claim and the flags are atomic.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// A completion of (code, text): 0 success, 2 cancelled, other codes the failing layer's own.
using ResultCallback = std::function<void(int, std::string)>;

class CancelToken {
public:
    virtual ~CancelToken() = default;
    virtual void Cancel() = 0;
    virtual bool IsCancelled() = 0;

    // Claims the one delivery of the request's result; true for the first claim only.
    bool ClaimDelivery() { return !delivered_.exchange(true, std::memory_order_acq_rel); }
    bool Delivered() const { return delivered_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> delivered_{false};
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
