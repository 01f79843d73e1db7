// The room's picture: the seat controls, the remote camera and share streams pulled and dropped (those announced
// before the media room is entered held until it is), the presenter's camera loss, the seats that follow the user's
// own shares, the seat lookup of the frame path, the live indicators of the status bar, the leave when the anchor's
// report ended, a lecturer's changed authorisation, and the small operations behind the main window's controls. The
// controller owns it and binds its handlers.
//
// Threads: UI thread only (checked in debug builds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Manager/Room/IRoomPicture.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/ChatRoom/VideoShowSeq.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IRoomHost;
class RealNameVerifyWnd;

class RoomPicture final : public IRoomPicture {
public:
    explicit RoomPicture(IRoomHost& host);
    ~RoomPicture();

    // The controller's UnLoad: the wait to leave after the anchor's report ended stops.
    void UnLoad();

    // IRoomPicture.
    void SwitchVideoSeq(int seat) override;
    void CloseVideoSeq(int seat) override;
    void HideVideoSeq(int seat, bool hide) override;
    void ChangePullStreamQuality(int quality, ResultCallback done) override;
    void OpenLoginSecretWnd(ResultCallback done) override;
    void OpenRecommendProduct(RecommendProductsContext* product) override;
    void CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) override;
    void QueryRoomDetailForAnchor(ValueCallback done) override;
    void PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) override;
    void QueryLotteryWinning(const std::string& lotteryId, ResultCallback done) override;
    int FindSeatForFrame(const std::string& userId, int kind, int width, int height, bool& hidden) override;
    void OpenHeldRemoteStreams() override;
    void StartCpuMonitor() override;
    void StopCpuMonitor() override;
    int PullStreamQuality() const override { return m_pullStreamQuality; }
    void ResetPullStreamQuality() override { m_pullStreamQuality = 0; }

    // Handlers the controller binds.
    // A remote camera or share stream appeared; one announced while the media room is not entered yet is kept and
    // opened by OpenHeldRemoteStreams.
    void OnRemoteCameraAdded(std::string streamId);
    void OnRemoteShareAdded(std::string streamId);
    // A remote camera or share stream stopped. The media service reports these on an SDK thread; the binding posts
    // them here, to the UI thread (BoundPosted).
    void OnCameraInStop(std::string userId, std::string streamId, bool isJoin);
    void OnShareStreamStopped(std::string userId, std::string streamId);
    // One of the user's own items (an AvDevType bit) opened or closed.
    void OnAvItemOpened(int kind);
    void OnAvItemClosed(int kind);
    void OnVideoSeqsChanged(std::vector<VideoShowSeq>& seats);
    // Live indicators: network latency and upload rate from a live's start to its stop, processor use from an
    // anchor's video start to the leave; one timer each, a new start replacing the running one.
    void OnPlayStarted();
    void OnPlayStopped();
    // The anchor's report ended: leaves the room (reason 3) once no other operation runs, asking every second.
    void OnAnchorReportEnd();
    // A lecturer's authorisation in a secret room changed.
    void OnLecturerAuthChanged(const std::string& userId, AuthorizeStat status);

private:
    friend class LiveRoomManagerTestPeer;

    // Keeps a stream announced before the media room was entered; false when the media room is entered.
    bool HoldRemoteStream(const std::string& streamId, bool share);
    // Closes the open window of class `Wnd`, if any.
    template <class Wnd>
    void CloseOpenWnd();

    IRoomHost& host_;
    base::ThreadChecker thread_;

    bool m_bSeqLocked = false;  // a media file is shared: the seats do not switch
    int m_pullStreamQuality = 0;
    // Remote streams announced while the media room was not entered yet, opened once the entry succeeds.
    struct HeldStream {
        std::string roomId;  // the room current when it was announced ("" when none)
        std::string streamId;
        bool share = false;
    };
    std::vector<HeldStream> m_heldStreams;
    uint64_t m_playTickTimer = 0;
    uint64_t m_cpuTickTimer = 0;
    uint64_t m_reportEndTimer = 0;  // the next try to leave after the anchor's report ended
    RealNameVerifyWnd* m_pRealNameWnd = nullptr;
    base::WeakToken alive_;  // last: completions check it before touching the object
};
