// The anchor's red-packet form: the number of packets, the amount of each, the total and the balance of 米粒 it is
// paid from. The window checks the input and computes the total in hundredths; its opener supplies the balance and
// does the sending, the top-up and the balance refresh through the functions it gives.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/RoomPopup.h"

class VerifyEdit;

class SendRedPacketWnd : public RoomPopup {
public:
    static constexpr int kMaxCount = 666;
    static constexpr int kMaxAmount = 20000;      // hundredths per packet
    static constexpr int kMaxCashTotal = 500000;  // hundredths

    // (count, amount per packet in hundredths, pay with 米粒).
    using SendFunc = std::function<void(int, int, bool)>;

    // The registry's maker (IWndManager::GetOrCreate<SendRedPacketWnd>(registry, owner)): a pop-up tool window owned
    // by `owner`, initialised and shown; null when it could not be made.
    static SendRedPacketWnd* CreateWnd(win::HWND owner);

    // Keeps the send function and shows the window.
    void Show(SendFunc send);
    void SetTopUpCallback(std::function<void()> topUp) { topUp_ = std::move(topUp); }
    void SetRefreshCallback(std::function<void()> refresh) { refresh_ = std::move(refresh); }
    // The balance in hundredths; ignored until Show gave a send function.
    void SetBalance(int balance);

    int GetCount() const { return count_; }
    int GetAmount() const { return amount_; }
    int GetTotal() const { return amount_ * count_; }
    bool IsInsufficient() const { return insufficient_; }

    // "1000" for 100000 hundredths, "123.45" for 12345: whole units without decimals.
    static std::string ShortMoneyText(int hundredths);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    SendRedPacketWnd();

    void OnCountChanging(const std::string& old, std::string& text);
    void OnAmountChanging(const std::string& old, std::string& text);
    void Recompute();
    void OnSend();
    void OnRefresh();
    bool PayWithRice();

    int count_ = 0;
    int amount_ = 0;
    int balance_ = -1;
    bool balanceKnown_ = false;
    bool insufficient_ = false;
    SendFunc send_;
    std::function<void()> topUp_;
    std::function<void()> refresh_;
};
