// The received red-packet card.
#include "UI/RecvRedPacketWnd.h"

#include "Manager/IWndManager.h"
#include "win/WindowState.h"

namespace {
constexpr int kWidth = 300;
constexpr int kHeight = 360;
}  // namespace

RecvRedPacketWnd* RecvRedPacketWnd::Open(IWndManager* registry, toolkit::SWindow* anchor) {
    if (!registry) return nullptr;
    const WndKey key = IWndManager::KeyOf<RecvRedPacketWnd>();
    if (const WndEntry* entry = registry->FindWnd(key)) return dynamic_cast<RecvRedPacketWnd*>(entry->wnd);
    auto* wnd = new RecvRedPacketWnd(anchor);
    win::HWND owner = anchor ? anchor->GetHostHwnd() : nullptr;
    if (!wnd->Create(owner, 0, 0, kWidth, kHeight)) return nullptr;  // the final message deleted the object
    wnd->SetOwner(owner);
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    registry->RegisterWnd(key, WndEntry{key, static_cast<IWnd*>(wnd)});
    return wnd;
}

void RecvRedPacketWnd::Show(int64_t amount, const std::string& description) {
    amount_ = amount;
    description_ = description;
    ShowWindow(win::SW_SHOW);
}
