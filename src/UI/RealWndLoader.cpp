// Native windows of "realwnd" elements.
#include "UI/RealWndLoader.h"

#include "toolkit/SRealWnd.h"
#include "win/WindowState.h"

namespace {
const char kUrlClass[] = "cwnd_url";
const char kWebViewClass[] = "cef_view";
const char kWebViewStartUrl[] = "about:blank";
}  // namespace

// Ends whatever OnRealWndDestroy has not ended yet. The IsWindow test matters because Windows
// destroys owned windows together with their owner, so a URL window may already be gone.
RealWndLoader::~RealWndLoader() {
    for (auto& [wnd, url] : urlWnds_) {
        if (url->IsWindow()) url->DestroyWindow();
    }
    for (auto& [wnd, view] : webViews_) view->Close();
}

win::HWND RealWndLoader::OnRealWndCreate(toolkit::SRealWnd* wnd) {
    if (wnd->GetWndClass() == kWebViewClass) {
        auto view = std::make_shared<WebView>();
        view->Create(wnd->GetHostHwnd(), kWebViewStartUrl);
        // The element gets a plain pointer while the map keeps the object alive; OnRealWndDestroy
        // therefore resets the data to null when it drops the entry.
        wnd->SetData(view.get());
        webViews_[wnd] = std::move(view);
        return nullptr;
    }
    if (wnd->GetWndClass() != kUrlClass) return nullptr;
    auto url = std::make_unique<RealwndURL>();
    win::HWND hwnd = url->Create(nullptr, win::WS_VISIBLE, 0, 0, 0, 0, 0);
    if (!hwnd) return nullptr;
    win::SetWindowOwner(hwnd, wnd->GetHostHwnd());
    wnd->SetData(url.get());
    // Moving the unique_ptr does not move the object, so the pointer given to SetData stays valid.
    urlWnds_[wnd] = std::move(url);
    return hwnd;
}

void RealWndLoader::OnRealWndDestroy(toolkit::SRealWnd* wnd) {
    auto view = webViews_.find(wnd);
    if (view != webViews_.end()) {
        view->second->Close();
        webViews_.erase(view);
        wnd->SetData(nullptr);
        return;
    }
    auto it = urlWnds_.find(wnd);
    if (it == urlWnds_.end()) return;
    // The native window has to go before the erase, which deletes the C++ object behind it.
    if (it->second->IsWindow()) it->second->DestroyWindow();
    urlWnds_.erase(it);
    wnd->SetData(nullptr);
}

bool RealWndLoader::OnRealWndInit(toolkit::SRealWnd*) { return false; }

bool RealWndLoader::OnRealWndSize(toolkit::SRealWnd*) { return false; }
