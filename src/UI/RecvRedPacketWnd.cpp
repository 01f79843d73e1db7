// The received red-packet card.
#include "UI/RecvRedPacketWnd.h"

#include <cinttypes>
#include <cstdio>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "base/TextConv.h"
#include "win/WindowState.h"

namespace {

const char kLayout[] = "layout:recv_red_packet";
const char kPebblerace[] = "text_packet_pebblerace";
const char kRmb[] = "text_packet_rmb";
const char kDesc[] = "text_packet_desc";
const char kGotFormat[] = "获得%s元";
const char kRmbFormat[] = "￥%s";

}  // namespace

// A second call returns the registered card with the anchor of the first call; the new anchor is
// ignored.
RecvRedPacketWnd* RecvRedPacketWnd::Open(IWndManager* registry, toolkit::SWindow* anchor) {
    if (!registry) return nullptr;
    const WndKey key = IWndManager::KeyOf<RecvRedPacketWnd>();
    if (const WndEntry* entry = registry->FindWnd(key)) return dynamic_cast<RecvRedPacketWnd*>(entry->wnd);
    auto* wnd = new RecvRedPacketWnd(anchor);
    win::HWND owner = anchor ? anchor->GetHostHwnd() : nullptr;
    if (!wnd->CreateOwned(owner, win::WS_POPUP, win::WS_EX_TOOLWINDOW)) return nullptr;  // deleted itself
    // Registered only after creation succeeded, so the registry does not receive a pointer to a
    // window that deleted itself.
    registry->RegisterWnd(key, WndEntry{key, static_cast<IWnd*>(wnd)});
    return wnd;
}

RecvRedPacketWnd::RecvRedPacketWnd(toolkit::SWindow* anchor) : RoomPopup(kLayout), anchor_(anchor) {}

RecvRedPacketWnd::~RecvRedPacketWnd() { KillAutoClose(); }

// The sign is written separately because integer division would lose it: -5 gives magnitude 5,
// then 0 and 05, hence "-0.05". 1234 gives "12.34".
std::string RecvRedPacketWnd::YuanText(int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Negating in unsigned arithmetic also handles the smallest int64_t, whose positive value does
    // not fit the signed type. The longest text, "-92233720368547758.08", has 21 characters and
    // fits the buffer.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    char text[32];
    std::snprintf(text, sizeof(text), "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

bool RecvRedPacketWnd::OnInitDialog(win::HWND, win::LPARAM) {
    if (ITimer* timer = Get<ITimer>()) {
        // The callback holds a bare `this`, so the timer must not outlive the card; both Close and
        // the destructor kill it.
        timer_ = timer->SetOnceTimer(kAutoCloseMs, [this](uint64_t) {
            // Cleared first, so the KillAutoClose inside Close finds nothing to kill for a timer
            // that has already fired.
            timer_ = 0;
            Close();
        });
    }
    return true;
}

void RecvRedPacketWnd::KillAutoClose() {
    if (timer_ == 0) return;
    if (ITimer* timer = Get<ITimer>()) timer->KillTimer(timer_);
    timer_ = 0;
}

void RecvRedPacketWnd::Close() {
    KillAutoClose();
    RoomPopup::Close();
}

// May be called again to replace the texts. It does not restart the auto-close, whose time runs
// from OnInitDialog.
void RecvRedPacketWnd::Show(int64_t amount, const std::string& description) {
    amount_ = amount;
    description_ = description;
    const std::string yuan = YuanText(amount);
    char text[64];
    if (auto* w = FindChildByName(kPebblerace)) {
        std::snprintf(text, sizeof(text), kGotFormat, yuan.c_str());
        w->SetWindowText(base::Utf8ToWide(text));
    }
    if (auto* w = FindChildByName(kRmb)) {
        std::snprintf(text, sizeof(text), kRmbFormat, yuan.c_str());
        w->SetWindowText(base::Utf8ToWide(text));
    }
    if (auto* w = FindChildByName(kDesc)) w->SetWindowText(base::Utf8ToWide(description));
    toolkit::CPoint corner;
    if (anchor_ && anchor_->GetHostHwnd()) {
        // The anchor's rectangle is relative to its host window, whereas a popup is placed in
        // screen coordinates. Without an anchor or host the corner stays as CPoint's default.
        win::POINT pt{anchor_->GetWindowRect().left, anchor_->GetWindowRect().top};
        win::ClientToScreen(anchor_->GetHostHwnd(), &pt);
        corner = toolkit::CPoint(static_cast<int>(pt.x), static_cast<int>(pt.y));
    }
    // SWP_NOSIZE makes the two zero sizes irrelevant, and SWP_SHOWWINDOW shows the card in the
    // same step as the move.
    SetWindowPos(nullptr, corner.x, corner.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_SHOWWINDOW);
}
