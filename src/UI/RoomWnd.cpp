/*
 * Holds the non-template helpers behind RoomWndOf, which reach the application module, the timer
 * service and the log.
 */
#include "UI/RoomWnd.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Timer/ITimer.h"
#include "Util/Log.h"
#include "win/WindowState.h"

namespace roomwnd {

win::HWND MainHwnd() {
    IApp* app = Get<IApp>();
    return app ? app->GetMainWndHandle() : nullptr;
}

void KillTimers(const std::vector<uint64_t*>& timers) {
    ITimer* timer = Get<ITimer>();
    for (uint64_t* id : timers) {
        // The id is zeroed even without a timer service, so a repeated Close finds nothing left to
        // kill.
        if (*id != 0 && timer) timer->KillTimer(*id);
        *id = 0;
    }
}

void LogFindFailed(const char* className, const std::string& name, int depth) {
    VKLOG_ERROR("", "FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] levels",
                className, name.c_str(), depth);
}

}  // namespace roomwnd
