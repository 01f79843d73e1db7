// Going on air in a room where anchors take turns, every client's answer to the start-play and stop-play notices,
// the stage hand-over between the anchors (the anchor's and the assistant's request windows and their actions), and
// the room's lists the platform keeps changing (on-stage requests, raised hands, exam and questionnaire pushes,
// recommended products). The controller owns it and binds its handlers.
//
// Threads: UI thread only (checked in debug builds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Manager/Room/IRoomOnAir.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/ChatRoom/MemAskData.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class AnchorAskWnd;
class IRoomHost;
class LiveRecommendProductsViewList;

class RoomOnAir final : public IRoomOnAir {
public:
    explicit RoomOnAir(IRoomHost& host);
    ~RoomOnAir();

    // The controller's UnLoad: the waits of an application, an agreement and the assistant's stop box end.
    void UnLoad();

    // IRoomOnAir.
    void StartOnLive(const EnterRoomParam& param, ResultCallback done) override;
    void UpdateApplyCount(int count) override;
    void ShowApplyWnd() override;
    void ShowRecommendProducts() override;
    void QueryRecommendProducts(const std::string& roomId, ValueCallback done) override;
    int GetUndoExamCount() override;
    int GetUndoQueCount() override;
    AssistantWnd* OpenAssistant() const override;
    bool IsApplyPending() const override { return m_bApplyPending; }
    void ClearApplyPending(bool endWait) override;

    // Handlers the controller binds: the start-play and stop-play notices, at the new presenter, at every member and
    // in the assistant's window; the other side of an agreed on-stage request (notice 4105); the hand-up list; the
    // exam and questionnaire pushes.
    void OnStartPlayNotify(const std::string& roomId, const std::string& userId, const std::string& userName,
                           const std::string& userPhoto, const std::string& oldAnchorId, PlayType type,
                           ConnectType connect, bool greenScreen);
    void OnStopLiveNotify(const std::string& roomId, const std::string& userId, PlayType type, bool,
                          bool selfAsPlayViewer, MemberIdentity by);
    void OnStartPlayForWnds(const std::string& roomId, const std::string& userId, const std::string& userName,
                            const std::string& userPhoto, const std::string& oldAnchorId, PlayType type,
                            ConnectType connect, bool greenScreen);
    void OnStopPlayForWnds(const std::string& roomId, const std::string& userId, PlayType type, bool,
                           bool selfAsPlayViewer, MemberIdentity by);
    void OnAnchorApplyCheck(const std::string& roomId, const std::string& senderId, const std::string& userId,
                            const std::string& userName, const std::string& avatar, PlayType type,
                            const std::string& context, int overTime);
    void OnHandupListChanged(int count);
    void OnExamPush(const std::string& roomId, const std::string& examId, const std::string& examName);
    void OnQuestionnairePush(const std::string& roomId, const std::string& queId, const std::string& title);

private:
    friend class LiveRoomManagerTestPeer;

    // ---- Going on air (RoomOnAir.cpp) ----
    // The free stage taken after the preview (video rooms) and the count-down, or an application while another
    // anchor presents (a question in audio rooms, the preview in video rooms).
    void TakeStage(const std::string& roomId, int liveMode, ResultCallback done);
    void ApplyForStage(const std::string& roomId, int liveMode, ResultCallback done);
    void OnRoleChangedForPlay(int code, const std::string& text, ConnectType connect, bool greenScreen);
    // The own play is open and pushing: reports, volume, green screen, the quiz and the school task.
    void OnOnAir(bool greenScreen);
    void OnPlayChangedForWnds(const std::string& userId, bool started);

    // ---- Anchor hand-over and on-stage requests (RoomOnAirStage.cpp) ----
    void OpenAssistantWnd();
    void OpenAnchorAskWnd();
    void OnAssistantAction(const std::string& roomId, int action, MemAskData* item, AskDone done);
    void OnAnchorAction(int action, MemAskData* item, AskDone done);
    // Source 4: from the assistant's window; any other: from the anchor's.
    void AgreeOnStageRequest(MemAskData* item, AskDone done, int source);
    void PutAnchorOnMic(MemAskData* item, AskDone done);
    void HoldAnchorUp(MemAskData* item, AskDone done);
    void TakeAnchorDown(MemAskData* item, AskDone done);
    // `done` wrapped so that it is dropped once the window of `source` (4 assistant, else anchor) that was open now
    // has gone.
    AskDone ForWindow(int source, AskDone done);
    // Asks the platform whether an anchor is being put on the microphone; `go` runs when none is, else `done` gets
    // the refusal.
    void CheckNoneGoingUp(const std::string& roomId, const AskDone& done, std::function<void()> go);
    // The confirmation box "上麦" (type 1) with `text`; true only for the answer 1.
    bool ConfirmStage(const std::wstring& text, bool reusable);
    // The 15 s after an agreement: withdraws a confirmation box and drops the request of `userId` in `roomId`.
    void OnStageConfirmExpired(const std::string& roomId, const std::string& userId);

    // ---- Request counts, request windows' rows (RoomOnAirRequests.cpp) ----
    // Rebuilds the request rows of the open request windows from the room (avatars first).
    void RefreshAskLists();
    // Rebuilds the assistant's anchor rows from the room (avatars first).
    void RefreshAnchorList();
    // Downloads the avatar of each row (`photoUrl` into `avatarUrl`), then hands the rows to `deliver` and releases
    // them.
    void LoadAskRows(std::vector<MemAskData*> rows, std::function<void(const std::vector<MemAskData*>&)> deliver);
    AnchorAskWnd* OpenAnchorAsk() const;

    IRoomHost& host_;
    base::ThreadChecker thread_;

    bool m_bApplyPending = false;
    uint64_t m_applyTimer = 0;     // ends a pending application to go on air
    uint64_t m_stopLiveTimer = 0;  // the assistant's stop box shortly after the own live was stopped
    uint64_t m_inviteTimer = 0;    // the live anchor's wait for an agreed applicant's confirmation
    // The request windows this object opened, each cleared when its window is destroyed.
    AnchorAskWnd* m_pAnchorAskWnd = nullptr;
    AssistantWnd* m_pAssistantWnd = nullptr;
    LiveRecommendProductsViewList* m_pRecommendWnd = nullptr;
    std::wstring m_busyText;
    // Numbers of the request-row refreshes: only the newest refresh's rows reach the windows.
    uint64_t m_askListGeneration = 0;
    uint64_t m_anchorListGeneration = 0;
    // Numbers of the request windows' openings: an answer goes only to the window its action came from.
    uint64_t m_anchorAskWndSerial = 0;
    uint64_t m_assistantWndSerial = 0;
    base::WeakToken alive_;  // last: completions check it before touching the object
};
