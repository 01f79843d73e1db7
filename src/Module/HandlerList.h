// A module's event member: an ordered list of handlers of one signature. `+=` appends (duplicates allowed), `-=`
// removes the first handler whose callable has the same type, and firing calls every handler in order.
//
// Firing re-reads the list's length at every step: a handler added during a firing runs in it; a handler removed
// during a firing shifts the later ones down, so the one after it is skipped in that firing only.
//
// Threads: no lock; add, remove and fire of one list happen on one thread (the UI thread for module events).
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

template <class Signature>
class HandlerList;

template <class... Args>
class HandlerList<void(Args...)> {
public:
    using Handler = std::function<void(Args...)>;

    template <class F>
    HandlerList& operator+=(F handler) {
        handlers_.emplace_back(std::move(handler));
        return *this;
    }

    // Removes the first handler whose stored callable has the type of `handler`; nothing when there is none.
    template <class F>
    HandlerList& operator-=(const F& handler) {
        const std::type_info& type = TargetType(handler);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->target_type() == type) {
                handlers_.erase(it);
                break;
            }
        }
        return *this;
    }

    // Calls every handler in order with copies of the arguments.
    void Fire(Args... args) {
        for (size_t i = 0; i < handlers_.size(); ++i) {
            Handler handler = handlers_[i];  // the list may change (and reallocate) while it runs
            if (handler) {
                handler(args...);
            }
        }
    }
    void operator()(Args... args) { Fire(args...); }

    size_t size() const { return handlers_.size(); }
    bool empty() const { return handlers_.empty(); }
    void clear() { handlers_.clear(); }

private:
    template <class F>
    static const std::type_info& TargetType(const F& handler) {
        if constexpr (std::is_same_v<F, Handler>) {
            return handler.target_type();  // an already-wrapped handler matches by what it wraps
        } else {
            (void)handler;
            return typeid(F);
        }
    }

    std::vector<Handler> handlers_;
};
