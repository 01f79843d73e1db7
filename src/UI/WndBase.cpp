// The hide-later steps of the program's host windows.
#include "UI/WndBase.h"

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"

namespace wndbase {

void HideLater(toolkit::SHostWnd* host, uint64_t* timer) {
    ITimer* timers = Get<ITimer>();
    if (!timers) {
        host->ShowWindow(win::SW_HIDE);
        return;
    }
    // Two live callbacks would share one slot: the older, firing first, would zero the newer id
    // and put that hide beyond CancelHide's reach.
    CancelHide(timer);
    *timer = timers->SetOnceTimer(0, [host, timer](uint64_t) {
        *timer = 0;
        host->ShowWindow(win::SW_HIDE);
    });
}

void CancelHide(uint64_t* timer) {
    // Zero means nothing is pending, so repeated cancels do nothing.
    if (*timer == 0) return;
    if (ITimer* timers = Get<ITimer>()) timers->KillTimer(*timer);
    *timer = 0;
}

}  // namespace wndbase
