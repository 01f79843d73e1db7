// What the room's windows and its other features reach of the room's commerce: the red packets of the presenter and
// the assistants, the viewers' luck draw and the address of a won prize, the treasure box, the paid room, paid
// effects and the viewer's rating of a class.
//
// Threads: UI thread only; completions run there, each once.
#pragma once

#include <functional>
#include <string>

class ChatRoomDetail;

class IRoomCommerce {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    // The red-packet window of the current room (nothing while one is open or nobody presents).
    virtual void OpenSendRedPacketWnd() = 0;
    // The prize window of the room's luck draw; the count-down button goes.
    virtual void OpenSendLuckDrawWnd() = 0;
    // The postal address form of the won prize of `statementId` (the full-screen viewer closes first).
    virtual void OpenGiftAddressWnd(const std::string& statementId) = 0;
    // Asks the platform for the room's luck draw and shows its count-down.
    virtual void QueryRoomDetailForViewer() = 0;
    // Joins the luck draw `lotteryId` of the current room; `done` gets (0, winning statement) for a won prize only.
    virtual void JoinRoomLottery(const std::string& lotteryId, ResultCallback done) = 0;
    // Seconds left of the room's running luck draw.
    virtual int GetLotteryLeftTime() = 0;
    // Opens the treasure box once its count-down is over, else shows that it cannot be opened yet.
    virtual void OpenGoldBox(ResultCallback done) = 0;
    // Pays the paid room's fee in points.
    virtual void PayLiveRoom() = 0;
    // The effect list with the balance, for buying an effect the room plays.
    virtual void UseEffect() = 0;

    // Whether `room` still waits for the user's rating and the user may give it (not the assistant, not presenting);
    // whether leaving it now offers the rating (also in the room for more than a minute); the modal rating dialog
    // for `room` (nothing while one is open), saving a committed rating.
    virtual bool IsRatingOwed(const ChatRoomDetail& room) const = 0;
    virtual bool IsRatingDue(const ChatRoomDetail& room) const = 0;
    virtual void ShowRateDialog(ChatRoomDetail* room) = 0;

    // The leave: the luck draw's count-down stops, its button hides and its prize window closes.
    virtual void CloseLuckDraw() = 0;
    // A stop of play: the treasure box's kind is forgotten.
    virtual void ResetGoldBoxType() = 0;

protected:
    ~IRoomCommerce() = default;
};
