#include "UI/ImQueViewerWnd.h"

#include "Service/ImQue/ImQueInfo.h"

ImQueViewerWnd::~ImQueViewerWnd() {
    for (ImQueInfo* record : list_) base::SafeRelease(record);
}

void ImQueViewerWnd::SetList(const std::vector<ImQueInfo*>& onWall) {
    for (ImQueInfo* record : onWall) record->AddRef();
    for (ImQueInfo* record : list_) base::SafeRelease(record);
    list_ = onWall;
    ShowWindow(win::SW_SHOW);
    SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

bool ImQueViewerWnd::OnCommand(const std::string& name, toolkit::SWindow* /*sender*/) {
    if (name != "btn_refresh") return false;
    if (std::function<void()> refresh = refresh_) refresh();
    return true;
}
