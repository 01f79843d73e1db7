// The common form of the red-packet reward windows of exams and questionnaires: the number of packets and the money
// of each, typed in yuan and held as integer fen, the total, the balance of 米粒 it is paid from, a top-up when the
// balance is short, and a configured page from which the reward can be taken back and configured anew. The opener
// binds the balance, pay and refund callbacks (and the configure callback of the concrete window) to its services;
// every completion is ignored once the window is gone. The window is kept by the record's id in its class's group.
//
// Threads: UI thread only; every completion arrives on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomPopup.h"

class VerifyEdit;

class PacketConfigWnd : public RoomPopupOf<toolkit::SHostWnd, IIdWnd> {
public:
    static constexpr int kMaxCount = 666;
    static constexpr int kMaxMoney = 20000;  // fen per packet
    static constexpr int kToastMs = 1500;

    using Done = std::function<void(int code, const std::string& text)>;
    using BalanceDone = std::function<void(int code, const std::string& text, int balanceFen)>;

    void SetOnRefresh(std::function<void(BalanceDone)> refresh) { refresh_ = std::move(refresh); }
    void SetOnPay(std::function<void(Done)> pay) { pay_ = std::move(pay); }
    void SetOnReconfig(std::function<void(const std::string& id, Done)> refund) { refund_ = std::move(refund); }

    int64_t Balance() const { return balance_; }
    int Count() const { return count_; }
    int Money() const { return money_; }
    int64_t Total() const { return static_cast<int64_t>(count_) * money_; }

protected:
    // `prefix` names the configured page's texts ("<prefix>.config.count", "<prefix>.config.money").
    PacketConfigWnd(const std::string& layout, const std::string& id, std::string prefix, std::wstring reconfigAsk);

    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

    // Whether the typed numbers may be configured ("btn.config" enabled): a total above 0 here.
    virtual bool CanConfigure() const { return Total() > 0; }
    // Calls the concrete configure callback with the typed numbers; `done` gets its answer.
    virtual void Configure(Done done) = 0;
    // The configured page for the window's current numbers (after a configuration, or a failed balance read).
    virtual void ShowCurrentConfigured() = 0;
    virtual void ResetInputs();

    // Fills the count and money texts of the configured page, enables "btn.reconfig", selects the page and shows
    // the window when it is hidden.
    void ShowConfiguredPage(int moneyFen, int count);
    // Reads the balance; see the class comment of each window for what a failure does.
    void ShowConfigPage();
    void UpdateTotal();
    void SetBalance(int64_t fen);
    void Toast(const std::string& text);
    VerifyEdit* Edit(const char* name);

    int count_ = 0;
    int money_ = 0;

private:
    void OnCountChanging(const std::string& old, std::string& text);
    void OnMoneyChanging(const std::string& old, std::string& text);
    void OnConfig();
    void OnReconfig();
    void OnRefresh();
    void OnPay();

    const std::string prefix_;
    const std::wstring reconfigAsk_;
    int64_t balance_ = 0;
    std::function<void(BalanceDone)> refresh_;
    std::function<void(Done)> pay_;
    std::function<void(const std::string&, Done)> refund_;
};

namespace packetinput {
// Reads a typed digit text into `value`, saturating above `max` (the text then becomes `max` in decimal). False
// for a text with any other character, which the edit refuses. An empty text reads as `emptyValue`.
bool ReadDigits(std::string& text, int max, int emptyValue, int* value);
// Reads a typed yuan text into fen per packet, saturating above kMaxMoney (the text then becomes "200"); a text
// that begins with the dot gets a "0" in front. False for a text the edit refuses.
bool ReadMoney(std::string& text, int* fen);
}  // namespace packetinput
