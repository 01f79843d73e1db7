// The card that tells a viewer what a red-packet reward brought, placed over a control of the main window. Its
// card, texts and auto-close are filled by the red-packet windows' own work; here it keeps what it was shown.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "UI/WndBase.h"

class IWndManager;

class RecvRedPacketWnd : public WndBase {
public:
    // The registry's single window of this class, made owned by the host window of `anchor` when missing.
    static RecvRedPacketWnd* Open(IWndManager* registry, toolkit::SWindow* anchor);

    // Shows the amount (hundredths of a yuan) and the description.
    void Show(int64_t amount, const std::string& description);

    int64_t GetAmount() const { return amount_; }
    const std::string& GetDescription() const { return description_; }
    toolkit::SWindow* GetAnchor() const { return anchor_; }

private:
    explicit RecvRedPacketWnd(toolkit::SWindow* anchor) : anchor_(anchor) {}

    toolkit::SWindow* anchor_;  // not owned
    int64_t amount_ = 0;
    std::string description_;
};
