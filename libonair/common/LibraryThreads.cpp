// The media library's own thread group and its stop when the library is unloaded.
#include "common/LibraryThreads.h"

#include "win/LibraryUnload.h"

namespace VKLIVE_COMMON {

namespace {
const char kGroupName[] = "onair-req";
}  // namespace

win::ThreadGroup& LibraryThreads() {
    // Never destroyed: at process exit the threads end with the process; an unload stops and joins them first.
    static win::ThreadGroup* group = [] {
        auto* g = new win::ThreadGroup(kGroupName);
        win::OnLibraryUnload([g] {
            g->Stop();
            delete g;
        });
        return g;
    }();
    return *group;
}

}  // namespace VKLIVE_COMMON
