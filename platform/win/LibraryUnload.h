// What a shared library does when it is unloaded (dlclose), in place of DllMain's DLL_PROCESS_DETACH: it stops and
// joins its threads and frees its process-wide objects, before its static objects are destroyed. Each shared library
// links its own copy of this layer, so each runs only its own steps.
//
// At process exit nothing runs: the library's static objects may already be gone, and the process's end ends its
// threads. The list of steps itself is never destroyed, so a thread still running then may still add steps. A program
// (no library) never runs the steps either.
//
// Threads: OnLibraryUnload from any thread. The steps run on the thread that unloads the library.
#pragma once

#include <functional>

namespace win {

// Adds a step to run when this library is unloaded; steps run in the reverse order of their registration.
void OnLibraryUnload(std::function<void()> step);
// Adds a step that frees one of the library's process-wide objects (a registry, a font, an output sink). These run
// after every OnLibraryUnload step, when the library has no thread left to use them, in the reverse order of their
// registration.
void FreeOnLibraryUnload(std::function<void()> step);

// The library's one T (a registry, a sink), made on first use. It is never destroyed at exit, where threads may still
// use it during static destruction, and is freed when the library unloads. T is a type of the calling file's own
// (in an unnamed namespace), so that each library keeps its own object.
template <class T>
T& LibraryObject() {
    static T* const object = [] {
        auto* made = new T;
        FreeOnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *object;
}

namespace test {
// Runs and forgets the registered steps now, as an unload would (for tests that link the library statically).
void RunLibraryUnloadSteps();
}  // namespace test

}  // namespace win
