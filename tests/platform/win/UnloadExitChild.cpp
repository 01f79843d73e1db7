// A program that adds unload steps while it exits, after the exit has destroyed the static objects made before that
// moment, as a worker that ends while the process exits does. It ends with 0 when the unload layer took the steps.
#include <cstdlib>

#include "win/LibraryUnload.h"

namespace {

void AddStepsWhileExiting() {
    win::OnLibraryUnload([] {});
    win::FreeOnLibraryUnload([] {});
}

}  // namespace

int main() {
    // Registered before the unload layer holds a step, so it runs after everything the layer made at that first step
    // has met the exit.
    std::atexit(AddStepsWhileExiting);
    win::OnLibraryUnload([] {});
    win::FreeOnLibraryUnload([] {});
    return 0;
}
