// The questionnaire's red-packet reward window ("layout:que.config.packet"), kept under the questionnaire's id:
// number of packets and money per packet paid from the 米粒 balance. The opener binds configure, balance, pay and
// refund; it calls ShowConfigured for a questionnaire that already has a reward, else ShowConfigPage, and attaches
// the list's completion to the destroyed event. A first balance that cannot be read closes the window.
//
// Threads: UI thread only.
#pragma once

#include "UI/PacketConfigWnd.h"

class QueConfigPacketWnd : public PacketConfigWnd {
public:
    // (intgId, money per packet in fen, packet count, completion).
    using ConfigFunc = std::function<void(const std::string&, int, int, Done)>;

    // The registry's creator: owned by `owner` (the anchor's questionnaire list), initialised, hidden.
    static QueConfigPacketWnd* CreateWnd(win::HWND owner, const std::string& intgId);

    void SetOnConfig(ConfigFunc config) { config_ = std::move(config); }
    void ShowConfigured(int moneyFen, int count) { ShowConfiguredPage(moneyFen, count); }
    using PacketConfigWnd::ShowConfigPage;

private:
    explicit QueConfigPacketWnd(const std::string& intgId);

    void Configure(Done done) override;
    void ShowCurrentConfigured() override { ShowConfiguredPage(money_, count_); }

    ConfigFunc config_;
};
