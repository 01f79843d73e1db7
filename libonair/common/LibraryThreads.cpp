// The media library's own thread group and its stop when the library is unloaded.
#include "common/LibraryThreads.h"

#include <string>

#include "util/OnairLog.h"
#include "win/LibraryUnload.h"
#include "win/TaskReport.h"

namespace VKLIVE_COMMON {

namespace {
const char kGroupName[] = "onair-req";
}  // namespace

win::ThreadGroup& LibraryThreads() {
    // Never destroyed: at process exit the threads end with the process; an unload stops and joins them first.
    static win::ThreadGroup* group = [] {
        // Reports on the library's threads and posted work (a job that threw) go to the library's log.
        win::SetTaskReport([](const std::string& line) { ONAIR_LOGE("%s", line.c_str()); });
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
