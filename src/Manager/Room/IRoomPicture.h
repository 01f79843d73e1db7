// The room's picture as the windows and the room's other features reach it: the video seats, the pulled remote
// streams and their quality, the live indicators, and the small operations behind the main window's controls (the
// pass-code entry, a recommended product, the anchor's real-name check, the anchor's lottery).
//
// Threads: UI thread only; completions run there.
#pragma once

#include <functional>
#include <string>

class RecommendProductsContext;

class IRoomPicture {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;
    // (value, text): QueryRoomDetailForAnchor gives hasConfigLottery.
    using ValueCallback = std::function<void(int, const std::string&)>;

    // The seat controls of the main window's views.
    virtual void SwitchVideoSeq(int seat) = 0;
    virtual void CloseVideoSeq(int seat) = 0;
    virtual void HideVideoSeq(int seat, bool hide) = 0;
    // Quality flag 1, 2 or 4.
    virtual void ChangePullStreamQuality(int quality, ResultCallback done) = 0;
    virtual void OpenLoginSecretWnd(ResultCallback done) = 0;
    // Opens the product `product` (its busy flag set while the request runs) for the current room.
    virtual void OpenRecommendProduct(RecommendProductsContext* product) = 0;
    // With `onlyWhenRequired` false, opens the real-name verification flow.
    virtual void CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) = 0;
    virtual void QueryRoomDetailForAnchor(ValueCallback done) = 0;
    virtual void PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) = 0;
    // Never calls its completion: the winners go to the lottery window.
    virtual void QueryLotteryWinning(const std::string& lotteryId, ResultCallback done) = 0;

    // The number of the view that shows `userId`'s seat of `kind` (1 big view, 2 to 4 small views; its frame size is
    // noted in the seat and its hide flag given in `hidden`), or 0 when no seat shows it. Takes no lock, allocates
    // nothing.
    virtual int FindSeatForFrame(const std::string& userId, int kind, int width, int height, bool& hidden) = 0;
    // The room entry's success step: opens the streams announced while the media room was being entered into the
    // current room; those of another room are dropped.
    virtual void OpenHeldRemoteStreams() = 0;
    // The processor-use indicator, from an anchor's video start to the leave (a new start replaces the running one).
    virtual void StartCpuMonitor() = 0;
    virtual void StopCpuMonitor() = 0;
    // The pull quality chosen for the presenter's stream (0: the stream's own), back to 0 when the live ends.
    virtual int PullStreamQuality() const = 0;
    virtual void ResetPullStreamQuality() = 0;

protected:
    ~IRoomPicture() = default;
};
