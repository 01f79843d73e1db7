// Where the application service finds the main window.
#include "Entry/MainWndSource.h"

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "UI/MainWnd.h"

win::HWND MainWndHandleFromRegistry() {
    IWndManager* registry = Get<IWndManager>();
    if (!registry) return nullptr;
    MainWnd* wnd = IWndManager::GetOrCreate<MainWnd>(registry);
    return wnd ? wnd->GetHwnd() : nullptr;
}
