// The window in which the anchor or an assistant sees a live quiz's title and reward before starting it (start form),
// or pays for the room's paid quiz (pay form). It only reports the choice through its result callback: (1, "") for
// start, pay or recharge (both buttons then stay disabled until EnableButtons or Close), (0, "") for close.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "UI/GiftMessageBoxBase.h"

class LiveAnswerStartAnswer : public GiftMessageBoxBase {
public:
    // Makes the hidden window owned by the parent control's host window (the registry's factory).
    static LiveAnswerStartAnswer* CreateWnd(toolkit::SWindow* parent);

    // Start form, reward "线下奖励" with its description.
    void ShowOfflineReward(const std::string& title, const std::string& rewardDesc, ResultCallback callback);
    // Start form, reward "现金奖励" of `reward` rice.
    void ShowCashReward(const std::string& title, int reward, ResultCallback callback);
    // Pay form with "支付"; the balance is in hundredths of a rice.
    void ShowPay(const std::string& title, int reward, int64_t balanceFen, ResultCallback callback);
    // Pay form with "充值".
    void ShowRecharge(const std::string& title, int reward, int64_t balanceFen, ResultCallback callback);
    void EnableButtons(bool enable);

protected:
    explicit LiveAnswerStartAnswer(toolkit::SWindow* parent);
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    void ShowStart(const std::string& title, const std::wstring& line1, const std::wstring& line2,
                   ResultCallback callback);
    void FillPay(const std::string& title, int reward, int64_t balanceFen, ResultCallback callback);

    toolkit::SWindow* textTitle_ = nullptr;
    toolkit::SWindow* textLine1_ = nullptr;
    toolkit::SWindow* textLine2_ = nullptr;
    toolkit::SWindow* btnStart_ = nullptr;
    toolkit::SWindow* btnClose_ = nullptr;
    toolkit::SWindow* textDesc_ = nullptr;
};
