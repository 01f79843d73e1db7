// The questionnaire id window.
#include "UI/QueMainWnd.h"

namespace {
constexpr int kWidth = 800;
constexpr int kHeight = 600;
}  // namespace

QueMainWnd* QueMainWnd::CreateWnd(win::HWND owner, const std::string& queId) {
    auto* wnd = new QueMainWnd(queId);
    if (!wnd->Create(owner, 0, 0, kWidth, kHeight)) return nullptr;  // the final message deleted the object
    wnd->SetOwner(owner);
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}
