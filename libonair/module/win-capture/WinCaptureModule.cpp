// The capture module's rows.
#include "module/win-capture/WinCaptureModule.h"

#include "common/ModuleTable.h"
#include "module/win-capture/monitor-capture.h"
#include "module/win-capture/window-capture.h"

namespace win_capture {

// Builds the monitor and window source records and stores each in the module table under its own
// id, replacing any row already there.
void InstallWinCaptureRows() {
    const obs_func::obs_source_info monitor = MonitorCaptureInfo();
    obs_func::ModuleTable::SetSource(monitor.id, monitor);
    const obs_func::obs_source_info window = WindowCaptureInfo();
    obs_func::ModuleTable::SetSource(window.id, window);
}

}  // namespace win_capture
