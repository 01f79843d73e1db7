#include "UI/ImQueAnchorWnd.h"

#include "Service/ImQue/ImQueInfo.h"
#include "toolkit/SStockControls.h"

namespace {

// Replaces `kept` by `records`, taking a reference on each new record before releasing the old ones.
void Keep(std::vector<ImQueInfo*>& kept, const std::vector<ImQueInfo*>& records) {
    for (ImQueInfo* record : records) record->AddRef();
    for (ImQueInfo* record : kept) base::SafeRelease(record);
    kept = records;
}

}  // namespace

ImQueAnchorWnd::~ImQueAnchorWnd() {
    Keep(onWall_, {});
    Keep(all_, {});
}

void ImQueAnchorWnd::SetAutoOnWallCheck(bool enable) {
    if (auto* box = FindCtl<toolkit::SCheckBox>("chk_auto_show")) box->SetCheck(enable);
}

bool ImQueAnchorWnd::AutoOnWallCheck() {
    auto* box = FindCtl<toolkit::SCheckBox>("chk_auto_show");
    return box && box->IsChecked();
}

void ImQueAnchorWnd::SetLists(const std::vector<ImQueInfo*>& onWall, const std::vector<ImQueInfo*>& all) {
    Keep(onWall_, onWall);
    Keep(all_, all);
    ShowWindow(win::SW_SHOW);
    SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

bool ImQueAnchorWnd::OnCommand(const std::string& name, toolkit::SWindow* /*sender*/) {
    if (name != "btn_refresh") return false;
    // The handler may replace itself while it runs.
    if (std::function<void()> refresh = refresh_) refresh();
    return true;
}
