// Helpers of the output tests: the output's "stop" signal with its code, and bounded waits on files that media
// flowing in real time fills.
#pragma once

#include <obs.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace onair_test {

// Keeps the code of the output's first "stop" signal after construction. Holds a reference to the output, so it may
// outlive the test's own.
class OutputWatch {
public:
    explicit OutputWatch(obs_output_t* output);
    ~OutputWatch();
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    // Waits up to 20 s for the signal; false when none came.
    bool WaitStop(int* code);

    // Polls `done` every 20 ms for up to 20 s (the media flows in real time).
    static bool WaitFor(const std::function<bool()>& done);
    static uintmax_t FileSize(const std::string& path);

private:
    static void OnStop(void* data, calldata_t* cd);

    obs_output_t* output_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
    int code_ = 0;
};

}  // namespace onair_test
