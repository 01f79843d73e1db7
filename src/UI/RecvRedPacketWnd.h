// The card that tells a viewer what a red-packet reward brought, placed over a control of the main window. It
// closes itself 30 seconds after it was made, or at its close button.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "UI/RoomPopup.h"

class IWndManager;

class RecvRedPacketWnd : public RoomPopup {
public:
    static constexpr int kAutoCloseMs = 30000;

    // The registry's single window of this class, made owned by the host window of `anchor` when missing.
    static RecvRedPacketWnd* Open(IWndManager* registry, toolkit::SWindow* anchor);

    // Shows the amount (hundredths of a yuan) and the description, with the card's corner on the anchor's corner.
    void Show(int64_t amount, const std::string& description);
    // Kills the auto-close and closes the card.
    void Close() override;

    // "12.34" of an amount in hundredths, by integer arithmetic (the money text of both red-packet windows).
    static std::string YuanText(int64_t hundredths);

    int64_t GetAmount() const { return amount_; }
    const std::string& GetDescription() const { return description_; }
    toolkit::SWindow* GetAnchor() const { return anchor_; }
    bool IsAutoClosePending() const { return timer_ != 0; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    explicit RecvRedPacketWnd(toolkit::SWindow* anchor);
    ~RecvRedPacketWnd() override;

    void KillAutoClose();

    toolkit::SWindow* anchor_;  // not owned
    uint64_t timer_ = 0;
    int64_t amount_ = 0;
    std::string description_;
};
