// Captures what the process writes to its standard error (descriptor 2) while the object lives: a test checks that a
// library prints nothing it must not (traces, secrets).
//
// Threads: one test thread; other threads' writes to descriptor 2 are captured as well while it is redirected.
#pragma once

#include <string>

namespace vktest {

class StderrCapture {
public:
    StderrCapture();
    // Puts descriptor 2 back.
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written since the capture began (or since the last Take); the capture goes on.
    std::string Take();

private:
    int saved_ = -1;
    int file_ = -1;
    long long read_ = 0;
};

}  // namespace vktest
