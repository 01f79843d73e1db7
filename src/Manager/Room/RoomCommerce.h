// The room's commerce: red packets paid from the balance or on the platform's pay page, the viewers' luck draw with
// the prize's postal address, the treasure box, the paid room's trial and payment, paid effects and the viewer's
// rating of a class. Owned by the room's controller, which binds its handlers and reaches it through IRoomCommerce.
//
// Threads: UI thread only (checked in debug builds); every event it handles fires there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Manager/Room/IRoomCommerce.h"
#include "Manager/ViewerLiveDetailEx.h"
#include "Service/ChatRoom/LiveRoomLottery.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class CPrizeGiftWnd;
class ConfigStore;
class EffectUnit;
class IRoomHost;
class SendRedPacketWnd;
class prizeInfo;
class winnerInfo;

class RoomCommerce final : public IRoomCommerce {
public:
    // A failed balance query of the red-packet window is asked again this long after the failure (ms), at most the
    // limit's times, while the window is open and its room current.
    static constexpr const char* kBalanceRetryDelayKey = "room.balanceRetryDelayMs";
    static constexpr int kDefaultBalanceRetryDelayMs = 1000;
    static constexpr const char* kBalanceRetryLimitKey = "room.balanceRetryLimit";
    static constexpr int kDefaultBalanceRetryLimit = 5;
    // The red-packet pay page of the platform for `roomId`, `amount` fen per packet and `count` packets, on the web
    // host of the environment the global store names, every value percent-encoded; "" for an unknown environment or
    // a host that is not reached over https (the page carries the session id `sid`).
    static std::string RedPacketPayPageUrl(const ConfigStore* global, const std::string& sid, const std::string& roomId,
                                           int amount, int count);

    explicit RoomCommerce(IRoomHost& host);
    ~RoomCommerce();
    RoomCommerce(const RoomCommerce&) = delete;
    RoomCommerce& operator=(const RoomCommerce&) = delete;

    // The controller's UnLoad: the balance queries and the trial's retry stop.
    void UnLoad();

    // IRoomCommerce.
    void OpenSendRedPacketWnd() override;
    void OpenSendLuckDrawWnd() override;
    void OpenGiftAddressWnd(const std::string& statementId) override;
    void QueryRoomDetailForViewer() override;
    void JoinRoomLottery(const std::string& lotteryId, ResultCallback done) override;
    int GetLotteryLeftTime() override;
    void OpenGoldBox(ResultCallback done) override;
    void PayLiveRoom() override;
    void UseEffect() override;
    bool IsRatingOwed(const ChatRoomDetail& room) const override;
    bool IsRatingDue(const ChatRoomDetail& room) const override;
    void ShowRateDialog(ChatRoomDetail* room) override;
    void CloseLuckDraw() override;
    void ResetGoldBoxType() override;

    // Event handlers, bound by the controller.
    // A luck draw started in a room (room notice 6300).
    void OnLuckDrawStart(const std::string& roomId, const std::string& text, const std::string& lotteryId, int seconds);
    // The treasure box's count-down started or ticked: (seconds left, kind of box).
    void OnTreasureBoxEvent(int seconds, int boxType);
    // The paid room's trial: its free minutes and price, and its end (the leave, then the offer to pay).
    void OnPayTrialInfo(int freeMinutes, int price);
    void OnPayTrialEnded();
    // An effect message of the room: (message code, effect code).
    void OnGiftEffect(const std::string& code, const std::string& effectCode);

private:
    friend class LiveRoomManagerTestPeer;

    // Calls `done` unless it is empty.
    static void Complete(const ResultCallback& done, int code, const std::string& text);

    // ---- Red packets and charging (RoomCommerceRedPacket.cpp) ----
    // The red-packet window's send: (count, fen per packet, paid from the balance) for the room `roomId` it was
    // opened in.
    void OnRedPacketConfirmed(const std::string& roomId, int count, int amount, bool fromBalance);
    // Shows the balance in the open red-packet window; a failed query is repeated (see kBalanceRetryDelayKey).
    void RefreshRedPacketBalance();
    void QueryRedPacketBalance(uint64_t generation, const std::string& roomId, int retries);
    void StopRedPacketBalance();
    // The recharge page "H5ChargeCenter" with the platform's recharge address.
    void OpenChargeCenter();
    // The H5 pay page "zfb" of a red packet; `done` runs when the page reports the payment.
    void OpenRedPacketPayPage(const std::string& roomId, int amount, int count, std::function<void()> done);
    // The animation and the chat line of a sent red packet.
    void OnRedPacketSent();
    void SendRedPacketNotice();

    // ---- The viewers' luck draw and the prize address (RoomCommerceLuckDraw.cpp) ----
    // Shows the luck-draw button counting down from `seconds` (-1: without a time), replacing a running count-down.
    void StartLuckDrawCountdown(int seconds);
    void OnLuckDrawTick();
    void OnLotteryJoined(const std::string& lotteryId, int code, const std::string& text, LiveRoomLottery* prize,
                         const ResultCallback& done);
    // Tells the room that the user won `prizeName` (notice 6301).
    void BroadcastLotteryWin(const std::string& prizeName);
    // The prize's postal address form for the winning statement `statementId`, filled from `address` (may be null).
    void ShowAddressForm(const std::string& statementId, winnerInfo* address);
    // The end of an address save: the form stays open for another try on failure, else closes with the finish box.
    void OnAddressSaved(int code);

    // ---- Treasure box, paid room (RoomCommerceTreasure.cpp) ----
    void OnGoldBoxResult(int code, const std::string& text, const std::string& statementId, prizeInfo* prize,
                         const ResultCallback& done);
    void ShowGoodsPrize(const std::string& statementId, const std::string& prizeName, const std::string& picUrl);
    // The trial box after the leave: pays `fee` points of `points` for `roomId`, then enters it again.
    void OfferTrialPayment(const std::string& roomId, int fee, int points);

    // ---- Paid effects (RoomCommerceEffects.cpp) ----
    void OnEffectChosen(EffectUnit* effect);
    void OnEffectRecharge();

    IRoomHost& host_;
    base::ThreadChecker thread_;

    SendRedPacketWnd* m_pRedPacketWnd = nullptr;
    CPrizeGiftWnd* m_pPrizeGiftWnd = nullptr;
    int m_goldBoxType = 0;
    uint64_t m_lotteryTimer = 0;
    ViewerLiveDetailEx m_luckDraw;     // the lottery running in the room
    LiveRoomLottery m_lottery;         // the last prize won
    uint64_t m_balanceRetryTimer = 0;  // the red-packet window's next balance query, 0 when none waits
    uint64_t m_balanceGeneration = 0;  // numbers the balance queries: only the newest window's chain goes on
    uint64_t m_trialRetryTimer = 0;    // the next try of a trial end that met a running leave
    base::WeakToken alive_;            // last: completions check it before touching the object
};
