// Real-window elements.
#include "toolkit/SRealWnd.h"

#include "toolkit/IRealWndHandler.h"
#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"
#include "win/WindowState.h"

namespace toolkit {

// Ties a layout element to a native window that the application's real-window handler makes.
// Attributes are stored first, OnInitFinished then lets the handler create and initialise the
// window, OnSize keeps it over the element, and OnDestroy tells the handler before the handle is
// dropped.
SRealWnd::~SRealWnd() = default;

HRESULT SRealWnd::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    std::string name = ToLower(ToUtf8(n));
    if (name == "wndclass") {
        wndClass_ = ToUtf8(v);
        return S_FALSE;
    }
    if (name == "wndname") {
        wndName_ = ToUtf8(v);
        return S_FALSE;
    }
    // Accepted without being stored, so they do not reach SWindow.
    if (name == "style" || name == "exstyle" || name == "init") return S_FALSE;
    return SWindow::SetAttribute(n, v, loading);
}

void SRealWnd::OnInitFinished(const pugi::xml_node&) {
    SApplication* app = SApplication::getSingletonPtr();
    IRealWndHandler* handler = app ? app->GetRealWndHandler() : nullptr;
    if (!handler) return;
    // Set before the handler runs, so OnDestroy notifies it even when creation answered a null
    // window.
    created_ = true;
    realHwnd_ = handler->OnRealWndCreate(this);
    handler->OnRealWndInit(this);
}

void SRealWnd::OnSize(unsigned type, CSize size) {
    SWindow::OnSize(type, size);
    SApplication* app = SApplication::getSingletonPtr();
    IRealWndHandler* handler = app ? app->GetRealWndHandler() : nullptr;
    // A handler that answers true has placed the window itself, and the default move is skipped.
    if (handler && handler->OnRealWndSize(this)) return;
    // A child window follows the element.
    if (realHwnd_ && win::IsWindow(realHwnd_) && (win::GetWindowStyle(realHwnd_) & win::WS_CHILD)) {
        CRect rc = GetWindowRect();
        win::MoveWindow(realHwnd_, rc.left, rc.top, rc.Width(), rc.Height(), 1);
    }
}

void SRealWnd::OnDestroy() {
    SApplication* app = SApplication::getSingletonPtr();
    IRealWndHandler* handler = app ? app->GetRealWndHandler() : nullptr;
    if (created_ && handler) handler->OnRealWndDestroy(this);
    created_ = false;
    realHwnd_ = nullptr;
    SWindow::OnDestroy();
}

}  // namespace toolkit
