// Tells a callback whether the object that started it still lives: the object keeps a WeakToken, hands each
// callback a Ref from Token(), and the callback returns early when its Ref is no longer valid. Destroying the token
// (with its object) or calling Invalidate ends every Ref handed out before.
//
// Threads: the token belongs to its owner's thread (Token and Invalidate run there). A Ref may be copied and checked
// on any thread, but the answer holds only on the owner's thread: elsewhere the owner may die right after the check,
// so callbacks check their Ref once they run on the owner's thread.
#pragma once

#include <memory>

namespace base {

class WeakToken {
public:
    // What a callback keeps. A default Ref is never valid.
    class Ref {
    public:
        Ref() = default;
        // True while the token that gave it lives and has not been invalidated since.
        bool IsValid() const { return !flag_.expired(); }

    private:
        friend class WeakToken;
        explicit Ref(std::weak_ptr<const void> flag) : flag_(std::move(flag)) {}
        std::weak_ptr<const void> flag_;
    };

    WeakToken() : flag_(std::make_shared<const char>(0)) {}
    WeakToken(const WeakToken&) = delete;
    WeakToken& operator=(const WeakToken&) = delete;

    Ref Token() const { return Ref(flag_); }
    // Ends every Ref handed out so far; Refs taken afterwards are valid again.
    void Invalidate() { flag_ = std::make_shared<const char>(0); }

private:
    std::shared_ptr<const void> flag_;
};

}  // namespace base
