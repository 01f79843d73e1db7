// Where the application service finds the main window.
#include "Entry/MainWndSource.h"

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RoomViewFactory.h"

win::HWND MainWndHandleFromRegistry() {
    IRoomView* wnd = roomview::GetOrCreate(Get<IWndManager>());
    return wnd ? wnd->GetHwnd() : nullptr;
}
