// The unload steps of the shared library this copy of the layer is linked into.
//
// At dlclose the loader runs this file's destructor function before the library's C++ static objects are destroyed;
// at process exit it runs after them. The watch object below tells the two apart: its destructor has run only in the
// exit case.
#include "win/LibraryUnload.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace win {

namespace {

std::atomic<bool> g_staticsDestroyed{false};

struct StaticsWatch {
    ~StaticsWatch() { g_staticsDestroyed.store(true); }
};
StaticsWatch g_watch;

struct Steps {
    std::mutex mutex;
    std::vector<std::function<void()>> list;
    std::vector<std::function<void()>> frees;
};

// The registry is never destroyed: a thread still running while the process exits may register a step then (a
// worker that deletes its own object as the process ends). An unload leaves it holding nothing (RunSteps takes the
// lists out), and its storage goes with the library.
Steps& TheSteps() {
    union Kept {
        Steps steps;
        Kept() : steps() {}
        ~Kept() {}
    };
    static Kept kept;
    return kept.steps;
}

void RunInReverse(const std::vector<std::function<void()>>& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it) (*it)();
}

void RunSteps() {
    std::vector<std::function<void()>> list;
    std::vector<std::function<void()>> frees;
    {
        Steps& s = TheSteps();
        std::lock_guard<std::mutex> lock(s.mutex);
        list.swap(s.list);
        frees.swap(s.frees);
    }
    RunInReverse(list);
    RunInReverse(frees);
}

__attribute__((destructor)) void UnloadLibrary() {
    if (g_staticsDestroyed.load()) return;  // process exit
    RunSteps();
}

}  // namespace

void OnLibraryUnload(std::function<void()> step) {
    Steps& s = TheSteps();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.list.push_back(std::move(step));
}

void FreeOnLibraryUnload(std::function<void()> step) {
    Steps& s = TheSteps();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.frees.push_back(std::move(step));
}

namespace test {
void RunLibraryUnloadSteps() { RunSteps(); }
}  // namespace test

}  // namespace win
