// The treasure-box service: the count-down state and timer, and the box's five platform requests.
//
// Threads: UI thread only. Requests, timer ticks and the day change are answered there.
#pragma once

#include <cstdint>

#include "Module/ModuleSingleton.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IHttpClient;
class ITimer;
class IUserSession;

class TreasureBoxService : public ModuleSingleton<TreasureBoxService, ITreasureBox> {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // ITreasureBox
    void SaveReceiveAddress(const std::string& id, const std::string& receiverName, const std::string& receiverPhoneNum,
                            const std::string& receiverAddressArea, const std::string& receiverAddressDetail,
                            ResultCallback done) override;
    void QueryLastestAddress(AddressCallback done) override;
    void QueryTreasureBoxLotteryResult(LotteryResultCallback done) override;
    void QueryUserLotteryInfo(LotteryInfoCallback done) override;
    void StopTreasureBox() override;
    void RefreshUserLotteryInfo() override;
    TreasureBoxState GetTreasureBoxState() override { return state_; }

    // The timer service's day change: the count-down stops and the box is closed again.
    void OnDayChanged();

private:
    friend class ModuleSingleton<TreasureBoxService, ITreasureBox>;
    TreasureBoxService();
    ~TreasureBoxService() override = default;

    void SetTreasureBoxState(TreasureBoxState state);
    void OnLotteryInfo(int code, bool open, bool eligible, int holidayType);
    void KillCountDown();

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    ITimer* timer_ = nullptr;
    uint64_t timerId_ = 0;
    TreasureBoxState state_ = TreasureBox_NotOpen;
    int ticks_ = 0;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
