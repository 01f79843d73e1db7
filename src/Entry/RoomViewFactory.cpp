// The one place that makes the main window for the room's controllers: they know it only as IRoomView.
#include "UI/View/RoomViewFactory.h"

#include "Manager/IWndManager.h"
#include "UI/MainWnd.h"

namespace roomview {

IRoomView* GetOrCreate(IWndManager* registry) {
    return registry ? IWndManager::GetOrCreate<MainWnd>(registry) : nullptr;
}

IRoomView* Find(IWndManager* registry) { return IWndManager::Find<MainWnd>(registry); }

}  // namespace roomview
