// The exam's red-packet reward window ("layout:exam.config.packet"), kept under the exam's test id: number of
// packets, money per packet and the score from which a viewer can win a packet (at most the full marks), paid from
// the 米粒 balance. The opener binds configure, balance, pay and refund; it calls ShowConfigured for an exam that
// already has a reward, else ShowConfigPage, and attaches the list's completion to the destroyed event. A first
// balance that cannot be read closes the window; closing it activates its owner (the anchor's exam list).
//
// Threads: UI thread only.
#pragma once

#include "UI/PacketConfigWnd.h"

class ExamConfigPacketWnd : public PacketConfigWnd {
public:
    // (testId, money per packet in fen, packet count, score limit, completion).
    using ConfigFunc = std::function<void(const std::string&, int, int, int, Done)>;

    // The registry's creator: owned by `owner`, initialised, hidden.
    static ExamConfigPacketWnd* CreateWnd(win::HWND owner, const std::string& testId);

    void SetOnConfig(ConfigFunc config) { config_ = std::move(config); }
    // The configured page: "红包%d个", "金额%s元" and the limit's line. The typed numbers stay as they are.
    void ShowConfigured(int moneyFen, int count, int limitScore, int totalScore);
    // Reads the balance and shows the configure page for an exam of `totalScore` full marks.
    void ShowConfigPage(int totalScore);

    int LimitScore() const { return limit_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    explicit ExamConfigPacketWnd(const std::string& testId);

    bool CanConfigure() const override { return Total() > 0 && limit_ >= 0; }
    void Configure(Done done) override;
    void ShowCurrentConfigured() override { ShowConfigured(money_, count_, limit_, totalScore_); }
    void ResetInputs() override;
    void OnLimitChanging(const std::string& old, std::string& text);

    int limit_ = -1;  // -1: no limit typed
    int totalScore_ = 0;
    ConfigFunc config_;
};
