// Output test helpers.
#include "OutputWatch.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace onair_test {

// Follows an output through its "stop" signal. The constructor takes a reference and connects
// OnStop, which stores the code under the mutex and wakes WaitStop; the destructor disconnects
// before it gives up the reference, because the signal handler belongs to the output.
OutputWatch::OutputWatch(obs_output_t* output) : output_(obs_output_get_ref(output)) {
    signal_handler_connect(obs_output_get_signal_handler(output_), "stop", &OutputWatch::OnStop, this);
}

OutputWatch::~OutputWatch() {
    signal_handler_disconnect(obs_output_get_signal_handler(output_), "stop", &OutputWatch::OnStop, this);
    obs_output_release(output_);
}

void OutputWatch::OnStop(void* data, calldata_t* cd) {
    auto* self = static_cast<OutputWatch*>(data);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->stopped_) return;
    self->code_ = static_cast<int>(calldata_int(cd, "code"));
    self->stopped_ = true;
    self->cv_.notify_all();
}

bool OutputWatch::WaitStop(int* code) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a signal that came before the wait began. On a timeout the
    // caller's code is left untouched.
    if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return stopped_; })) return false;
    *code = code_;
    return true;
}

bool OutputWatch::WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

uintmax_t OutputWatch::FileSize(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // A file that does not exist yet counts as empty, so it can be polled before it is created.
    return error ? 0 : size;
}

}  // namespace onair_test
