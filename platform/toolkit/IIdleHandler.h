// Idle work of a message loop: called while the thread's queue is empty.
// UI thread only.
#pragma once

namespace toolkit {

class IIdleHandler {
public:
    virtual ~IIdleHandler() = default;
    // Answers true when it did work and wants to be called again before the next message.
    virtual bool OnIdle() = 0;
};

}  // namespace toolkit
