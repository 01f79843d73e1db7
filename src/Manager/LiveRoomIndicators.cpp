// Small room operations behind the main window's controls — pull quality, the pass-code entry, a recommended
// product, the anchor's real-name check, the anchor's lottery publishing and its winners — and the live indicators
// of the status bar (network latency, upload rate, processor use), the leave when the anchor's report ended and a
// lecturer's changed authorisation.
#include <cmath>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LiveDetailEx.h"
#include "Service/ChatRoom/LotteryWinnerItem.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/Login/LoginSecretWnd.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"
#include "UI/RealNameVerifyWnd.h"
#include "UI/View/RecommendProductsContext.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
constexpr int kTickMs = 1000;
constexpr int kReportEndRetryMs = 1000;

constexpr const char* kTextNoContext = "context is error";
constexpr const char* kTextVerifyFirst = "请完成主播实名认证后再尝试";
constexpr const char* kTextVerifying = "人工认证中";
constexpr const char* kWinnerPhotos = "LotteryWinning";

// The two verifyStatus values that CheckRealNameVerify names. It also gives 0 and -1 a text of
// their own, and refuses any other value without a text.
constexpr int kVerified = 1;
constexpr int kUnderReview = 2;

}  // namespace

// ---- Operations ----

void LiveRoomManager::ChangePullStreamQuality(int quality, ResultCallback done) {
    // The request goes by the live presenter's user id, so without a room, a live presenter or the
    // media service it ends with code 1. The chosen quality is stored when the service answers 0;
    // after a refusal the field keeps its earlier value.
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    const std::string live = room ? LiveAnchorId(*room) : std::string();
    if (live.empty() || !svc_.av) return Complete(done, 1, kTextNoContext);
    const int code = svc_.av->ChangePullStreamQuality(live, quality);
    if (code == 0) m_pullStreamQuality = quality;
    Complete(done, code, "");
}

// A busy controller answers 0 without showing the window, so a 0 here does not prove that a room
// was entered. A non-zero code from the window ends the call before any room is opened.
void LiveRoomManager::OpenLoginSecretWnd(ResultCallback done) {
    thread_.Check();
    if (m_bBusy) return Complete(done, 0, "");
    LoginSecretWnd wnd;
    wnd.DoModal(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr,
                [this, alive = alive_.Token(), done](int code, const std::string& roomId, const std::string& secret) {
                    if (!alive.IsValid()) return;
                    if (code != 0) return Complete(done, code, "");
                    if (m_pMainWnd) m_pMainWnd->ShowEnterRoomLoading(true);
                    // The loading state shown just above is taken down on success and on failure
                    // alike. The window pointer is tested again because the main window may be
                    // destroyed while the room opens; done is answered even when the controller
                    // has gone.
                    OpenLiveRoom(roomId, secret, true, false, [this, alive, done](int code, const std::string&) {
                        if (alive.IsValid() && m_pMainWnd) m_pMainWnd->ShowEnterRoomLoading(false);
                        Complete(done, code, "");
                    });
                });
}

void LiveRoomManager::OpenRecommendProduct(RecommendProductsContext* product) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !product || !svc_.chatRoom) return;
    product->busy = true;
    // This reference keeps the product alive until the answer arrives. The callback gives it back
    // before its first return, so it is released even when the controller has gone.
    product->AddRef();
    svc_.chatRoom->OpenRecommendProduct(room->roomId, product->id,
                                        [this, alive = alive_.Token(), product](int code, std::string text) {
                                            product->busy = false;
                                            product->Release();
                                            if (!alive.IsValid()) return;
                                            if (code != 0) {
                                                PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
                                                return;
                                            }
                                            ShowRecommendProducts();
                                        });
}

// Answers 0 when the user may go on and a non-zero code otherwise. With onlyWhenRequired the check
// concerns an unverified anchor in a room that is neither a school live nor of liveKind 1, and
// other cases pass at once. Without it the verification window is opened whatever the stored
// status is.
void LiveRoomManager::CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) {
    thread_.Check();
    if (!svc_.userSession) return Complete(done, 1, "");
    const int status = svc_.userSession->GetPersonInfo().verifyStatus;
    if (onlyWhenRequired) {
        const ChatRoomDetail* room = CurRoom();
        const bool notNeeded = status == kVerified || !room || room->isSchoolLive || room->liveKind == 1 ||
                               room->identity != Member_Anchor;
        if (notNeeded) return Complete(done, 0, "");
    }
    // The refreshed status decides; the main window shows it first.
    auto refreshed = [this, alive = alive_.Token(), done] {
        if (!alive.IsValid() || !svc_.userSession) return;
        svc_.userSession->getUserRealNameVerifyStatus([this, alive, done](int code, const std::string& text) {
            if (!alive.IsValid() || !svc_.userSession) return;
            if (code != 0) return Complete(done, code, text);
            const int now = svc_.userSession->GetPersonInfo().verifyStatus;
            if (m_pMainWnd) m_pMainWnd->UpdateRealNameState();
            if (now == kVerified) return Complete(done, 0, "");
            if (now == 0 || now == -1) return Complete(done, 1, kTextVerifyFirst);
            if (now == kUnderReview) return Complete(done, 1, kTextVerifying);
            Complete(done, 1, "");
        });
    };
    // For an anchor already under review the window is skipped and the status is asked again
    // directly. A stored 2 that has become 1 then completes with 0; one that is still 2 gives code
    // 1 and the under-review text.
    if (onlyWhenRequired && status == kUnderReview) return refreshed();
    RealNameVerifyWnd* wnd = svc_.wndManager ? IWndManager::GetOrCreate<RealNameVerifyWnd>(svc_.wndManager) : nullptr;
    if (!wnd) {
        VKLOG_ERROR(kTag, "%s", "CheckRealNameVerify: the verification window could not be made");
        return Complete(done, 1, "");
    }
    m_pRealNameWnd = wnd;
    // The page's end is the window's: the status is asked again once it is gone, for every check waiting on it.
    wnd->destroyHandlers += [this, alive = alive_.Token(), refreshed] {
        if (!alive.IsValid()) return;
        m_pRealNameWnd = nullptr;
        refreshed();
    };
    wnd->ShowVerifyPage();
}

// done receives a value in the place of a code: hasConfigLottery, or 0 when the user has neither
// of the two roles, the query fails or no detail comes. A caller cannot tell a failure from a
// detail whose flag is 0.
void LiveRoomManager::QueryRoomDetailForAnchor(ValueCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom || (room->identity != Member_Anchor && room->identity != Member_RoomAdmin)) {
        return Complete(done, 0, "");
    }
    svc_.chatRoom->QueryRoomDetailForAnchor(room->roomId, [done](int code, std::string, LiveDetailEx* detail) {
        Complete(done, code == 0 && detail ? detail->hasConfigLottery : 0, "");
    });
}

void LiveRoomManager::PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return Complete(done, 1, "");
    svc_.chatRoom->PushLottery(room->roomId, lotteryId, remaining, [done](int code, std::string text) {
        // A refusal is told to the user; the caller waits for a publish that did not happen.
        if (code != 0) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
            return;
        }
        Complete(done, 0, "");
    });
}

// The winner list is shown first and the photos follow as their downloads end. The lottery window
// is looked up again at each step, since it may have been closed between two answers; the photos
// are fetched even without it.
void LiveRoomManager::QueryLotteryWinning(const std::string& lotteryId, ResultCallback) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) return;
    svc_.chatRoom->QueryLotteryWinning(
        room->roomId, lotteryId,
        [this, alive = alive_.Token()](int code, std::string text, std::vector<LotteryWinnerItem*>& winners) {
            if (!alive.IsValid()) return;
            auto* wnd = svc_.wndManager ? IWndManager::Find<LiveLotteryWnd>(svc_.wndManager) : nullptr;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
                if (wnd) wnd->ShowEmptyWinnerPage();
                return;
            }
            // The window gets its own copy of the vector, because the loop below still walks
            // winners.
            if (wnd) wnd->SetWinnerList(std::vector<LotteryWinnerItem*>(winners));
            if (!svc_.userFiles) return;
            for (LotteryWinnerItem* winner : winners) {
                // One reference for each download, given back at the end of its callback, so the
                // item outlives the list it came in. It is taken before the call, so that a
                // callback running at once could not release it too early.
                winner->AddRef();
                svc_.userFiles->DownloadFile(
                    kWinnerPhotos, base::Url(winner->photo),
                    [this, alive, winner](int fileCode, std::string, SvrFile* file) {
                        winner->localPhoto = fileCode == 0 && file ? file->GetLocalPath() : std::string();
                        if (alive.IsValid() && svc_.wndManager) {
                            if (auto* open = IWndManager::Find<LiveLotteryWnd>(svc_.wndManager))
                                open->UpdateWinner(winner);
                        }
                        winner->Release();
                    },
                    nullptr);
            }
        });
}

// ---- Live indicators ----

void LiveRoomManager::OnPlayStarted() {
    // Once a second this asks the media service for latency and push bandwidth and passes each
    // answer to the main window. The answers come through callbacks, so the controller and the
    // window are tested again in each.
    thread_.Check();
    if (!CurRoom() || !svc_.timer) return;
    // A second start replaces the running timer; otherwise its id would be lost and OnPlayStopped
    // could not kill it.
    if (m_playTickTimer != 0) svc_.timer->KillTimer(m_playTickTimer);
    m_playTickTimer = svc_.timer->SetRepeatTimer(kTickMs, [this, alive = alive_.Token()](uint64_t) {
        if (!alive.IsValid() || !svc_.av) return;
        svc_.av->GetPingLatency(
            [this, alive](int ms) {
                if (alive.IsValid() && m_pMainWnd) m_pMainWnd->SetNetworkLatency(ms);
            },
            true);
        svc_.av->GetPushBandwidth(
            [this, alive](int rate) {
                if (alive.IsValid() && m_pMainWnd) m_pMainWnd->SetUploadSpeed(rate);
            },
            true);
    });
}

// The id goes back to 0 even without a timer service, so a second stop does nothing and the next
// start has no stale id to kill.
void LiveRoomManager::OnPlayStopped() {
    thread_.Check();
    if (m_playTickTimer == 0) return;
    if (svc_.timer) svc_.timer->KillTimer(m_playTickTimer);
    m_playTickTimer = 0;
}

void LiveRoomManager::StartCpuMonitor() {
    thread_.Check();
    if (!svc_.timer) return;
    if (m_cpuTickTimer != 0) svc_.timer->KillTimer(m_cpuTickTimer);
    m_cpuTickTimer = svc_.timer->SetRepeatTimer(kTickMs, [this, alive = alive_.Token()](uint64_t) {
        if (!alive.IsValid() || !svc_.av) return;
        svc_.av->GetSysStatusInfo([this, alive](double cpu) {
            // Rounds to the nearest whole number, with halves away from zero: 12.4 becomes 12 and
            // 12.5 becomes 13.
            if (alive.IsValid() && m_pMainWnd) m_pMainWnd->SetCpuUsage(static_cast<int>(std::lround(cpu)));
        });
    });
}

// ---- Leaving when the anchor's report ended; lecturers ----

void LiveRoomManager::OnAnchorReportEnd() {
    // Leaves the room once nothing else is under way. While m_bBusy is set it tries again every
    // second: if the busy step ends after 2.5 seconds, the tries at 0, 1 and 2 seconds wait and
    // the one at 3 seconds leaves.
    thread_.Check();
    if (m_reportEndTimer != 0 && svc_.timer) svc_.timer->KillTimer(m_reportEndTimer);
    m_reportEndTimer = 0;
    // A room left meanwhile ends the waiting.
    if (!CurRoom()) return;
    if (m_bBusy) {
        if (!svc_.timer) return;
        m_reportEndTimer = svc_.timer->SetOnceTimer(kReportEndRetryMs, [this, alive = alive_.Token()](uint64_t) {
            if (!alive.IsValid()) return;
            m_reportEndTimer = 0;
            OnAnchorReportEnd();
        });
        return;
    }
    // Held until the leave reports, so that OpenLoginSecretWnd, which tests the same mark, opens
    // nothing meanwhile.
    m_bBusy = true;
    PauseLiveRoomInner(
        [this, alive = alive_.Token()](int, const std::string&) {
            if (alive.IsValid()) m_bBusy = false;
        },
        Pause_AnchorReportEnded);
}

// The user's own change is stored in the room before RefreshAcl, because IsAuthRole reads
// authorizeStatus for rooms of secretType 2. A change of someone else's status reaches the window
// and the access refresh but leaves the room's field alone.
void LiveRoomManager::OnLecturerAuthChanged(const std::string& userId, AuthorizeStat status) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    const std::string self = SelfId();
    if (!self.empty() && userId == self) {
        room->authorizeStatus = status;
        // A presenter whose authorisation is withdrawn may not go on presenting, so the play is
        // stopped before the window is updated.
        if (LiveAnchorId(*room) == self && status == Authorize_None) StopPlaySelfInner(nullptr, Pause_Normal);
    }
    if (m_pMainWnd) m_pMainWnd->SetLecturerState(userId, status);
    RefreshAcl();
}
