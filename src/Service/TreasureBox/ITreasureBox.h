// The treasure-box service: the viewer's five-minute count-down before the room's treasure box can be opened, the
// box's lottery result and the prize receiver's postal address.
//
// Guarantees: each request answers exactly once through its completion, on the UI thread, unless the completion is
// empty; a record handed to a completion is valid for the call, and a receiver that keeps it adds a reference.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"
#include "Service/TreasureBox/TreasureBoxRecords.h"

enum TreasureBoxState : int32_t {
    TreasureBox_NotOpen = 0,
    TreasureBox_CountDown = 1,
    TreasureBox_CountDownOver = 2,
    TreasureBox_Opened = 3,
};

// The state's name, "ErrorState" for a value outside the enumeration.
const char* TreasureBoxStateName(int state);

class ITreasureBox {
public:
    // (code, text, record or null).
    using AddressCallback = std::function<void(int, std::string, winnerInfo*)>;
    // (code, message, winningStatementId, prize or null).
    using LotteryResultCallback = std::function<void(int, std::string, std::string, prizeInfo*)>;
    // (code, message, lottery open, user eligible, holidayType).
    using LotteryInfoCallback = std::function<void(int, std::string, bool, bool, int)>;
    // (remaining seconds, holidayType).
    using CountDownHandler = HandlerList<void(int, int)>;

    // The length of the count-down, in seconds (one tick a second).
    static constexpr int kCountDownSeconds = 300;

    virtual ~ITreasureBox() = default;

    // 1. Saves the prize receiver's address: (result code, "").
    virtual void SaveReceiveAddress(const std::string& id, const std::string& receiverName,
                                    const std::string& receiverPhoneNum, const std::string& receiverAddressArea,
                                    const std::string& receiverAddressDetail, ResultCallback done) = 0;
    // 2. The user's last saved address: (0, "", record) or (code, "", null).
    virtual void QueryLastestAddress(AddressCallback done) = 0;
    // 3. Opens the box: (0, "", winningStatementId, prize) or (code, message for a negative code, "", null).
    virtual void QueryTreasureBoxLotteryResult(LotteryResultCallback done) = 0;
    // 4. Whether the room's treasure-box lottery is open and the user may take part; a failure answers both false.
    virtual void QueryUserLotteryInfo(LotteryInfoCallback done) = 0;
    // 5. Stops a running count-down: the state falls back to TreasureBox_NotOpen unless the count-down was over.
    virtual void StopTreasureBox() = 0;
    // 6. Asks the platform and starts the count-down when the box is closed, the lottery open and the user eligible;
    // after the count-down it fires CountDownEvent with 0 again.
    virtual void RefreshUserLotteryInfo() = 0;
    // 7.
    virtual TreasureBoxState GetTreasureBoxState() = 0;

    // Never fired by this system; kept for the windows that subscribe to it.
    CountDownHandler ReservedEvent;
    // The count-down started: (300, holidayType).
    CountDownHandler CountDownStartEvent;
    // Every tick of the count-down with the remaining seconds (299 to 0), and (0, holidayType) once it is over.
    CountDownHandler CountDownEvent;
};
