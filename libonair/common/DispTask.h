// One delayed one-shot task of the older task queue: on its own thread it waits until its delay has passed since its
// creation, then calls its body once.
//
// Threads: the creator fills body and argument before handing the task on; run on one thread.
#pragma once

#include <cstdint>
#include <functional>

class DispTask {
public:
    explicit DispTask(int delayMs);
    virtual ~DispTask();
    DispTask(const DispTask&) = delete;
    DispTask& operator=(const DispTask&) = delete;

    // Does nothing when the delay is 0 or the body empty; else waits in 50 ms steps, calls the body, clears it.
    void run();

    int64_t delay;
    int64_t created;  // clock-layer milliseconds
    std::function<void(int)> body;
    int argument = 0;
};
