// Counting the test process's threads.
#include "support/ThreadCount.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace test_support {

// Lists /proc/self/task, where Linux keeps one entry per thread, the caller's included, to count
// threads or read their names. The waiting functions poll that count against a steady-clock
// deadline, and BaselineThreadCount builds on them. A folder that can't be opened counts as 0.
size_t ProcessThreadCount() {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

size_t WaitForThreadCount(size_t count, uint64_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t now = ProcessThreadCount();
    // A timeout isn't reported separately: the caller sees it as a result still above `count`.
    while (now > count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        now = ProcessThreadCount();
    }
    return now;
}

}  // namespace test_support

namespace test_support {
size_t WaitForSteadyThreadCount(uint64_t steadyMs, uint64_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t last = ProcessThreadCount();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const size_t now = ProcessThreadCount();
        // A change in either direction restarts the steady period: with 200 ms asked for, a thread
        // seen at 150 ms moves the earliest end to about 350 ms. At the deadline the latest count
        // is returned, steady or not.
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(steadyMs)) {
            break;
        }
    }
    return last;
}

size_t BaselineThreadCount() {
    std::thread([] {}).join();
    return WaitForSteadyThreadCount();
}

std::string ProcessThreadNames() {
    std::string out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // A thread that ends between the listing and this open leaves an empty name, so the result
        // shows a bare comma.
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        out += name + ",";
    }
    return out;
}

size_t ProcessThreadsNamed(const std::string& name) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string seen;
        std::getline(comm, seen);
        // The match is exact, and the kernel keeps at most 15 characters of a thread's name, so a
        // longer `name` finds none.
        if (seen == name) ++n;
    }
    return n;
}
}  // namespace test_support
