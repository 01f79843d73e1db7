// School-room notice: the download link from the configuration, two ways to close.
#include "UI/Small/NoticeVKLiveWnd.h"

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:notice_vk_live";
constexpr char kLink[] = "link_download";
constexpr char kBtnClose[] = "btn_close";
constexpr char kBtnCancel[] = "btn_cancel";
constexpr char kUrlKey[] = "server.quibra.schoolClientUrl";
constexpr char kDefaultUrl[] = "https://www.vklive.cn/download/school";

}  // namespace

NoticeVKLiveWnd::NoticeVKLiveWnd() : WndBase(kLayout) {}

NoticeVKLiveWnd* NoticeVKLiveWnd::CreateWnd() { return new NoticeVKLiveWnd(); }

// A notice that already has its window is returned as it is, neither shown again nor filled again.
// Only one without a window goes through the steps below.
NoticeVKLiveWnd* NoticeVKLiveWnd::Open(IWndManager* registry, win::HWND owner) {
    NoticeVKLiveWnd* wnd = IWndManager::GetOrCreate<NoticeVKLiveWnd>(registry);
    if (!wnd || wnd->IsWindow()) return wnd;
    if (!wnd->Create(owner, 0, 0, 0, 0)) return nullptr;  // failed on WM_CREATE: already gone, event fired
    // Sent, not posted: OnInitDialog has filled in the link text by the time the window is shown.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    return wnd;
}

// A missing config service, a missing global store, an absent key and an empty value all end in
// the default, so the result is never empty.
std::string NoticeVKLiveWnd::DownloadUrl() {
    IConfig* config = Get<IConfig>();
    ConfigStore* store = config ? config->GlobalStore() : nullptr;
    std::string url = store ? store->Find(kUrlKey, "") : "";
    return url.empty() ? kDefaultUrl : url;
}

bool NoticeVKLiveWnd::OnInitDialog(win::HWND, win::LPARAM) {
    // Read once per window: a later change of the configuration shows only in a notice opened
    // after this one has closed.
    if (toolkit::SWindow* link = FindChildByName(kLink)) link->SetWindowText(base::Utf8ToWide(DownloadUrl()));
    return true;
}

bool NoticeVKLiveWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && (evt->nameFrom == kBtnClose || evt->nameFrom == kBtnCancel)) {
        // Posted: the clicked button is still on the stack of this event.
        PostMessage(win::WM_CLOSE, 0, 0);
        return true;
    }
    return WndBase::_HandleEvent(evt);
}
