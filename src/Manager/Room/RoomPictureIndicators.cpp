// Small room operations behind the main window's controls — pull quality, the pass-code entry, a recommended
// product, the anchor's real-name check, the anchor's lottery publishing and its winners — and the live indicators
// of the status bar (network latency, upload rate, processor use), the leave when the anchor's report ended and a
// lecturer's changed authorisation.
#include <cmath>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/IRoomOnAir.h"
#include "Manager/Room/RoomPicture.h"
#include "Manager/Room/RoomServices.h"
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
#include "UI/PopupTip.h"
#include "UI/RealNameVerifyWnd.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RecommendProductsContext.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

// Runs one-off requests from the main window against the current room and keeps the status bar's
// figures fresh. A request checks the room and the service it needs, starts an asynchronous call,
// and passes the outcome to the caller's callback, a toast or an open window. Replies that use the
// object test a token from alive_ first, since it can be gone by then. The timer ids link the
// start and stop methods, with 0 meaning that no timer runs. Leaving after the anchor's report
// also waits on the host's busy flag.
constexpr const char* kTag = "LiveRoom";

constexpr int kToastMs = 1500;
constexpr int kTickMs = 1000;
constexpr int kReportEndRetryMs = 1000;

constexpr const char* kTextNoContext = "context is error";
constexpr const char* kTextVerifyFirst = "请完成主播实名认证后再尝试";
constexpr const char* kTextVerifying = "人工认证中";
constexpr const char* kWinnerPhotos = "LotteryWinning";

// Values of verifyStatus that CheckRealNameVerify tells apart; it answers 0 and -1 with the text
// asking to verify first, and other values with code 1 and no text.
constexpr int kVerified = 1;
constexpr int kUnderReview = 2;

void Complete(const IRoomPicture::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

}  // namespace

// ---- Operations ----

void RoomPicture::ChangePullStreamQuality(int quality, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    const std::string live = room ? host_.LiveAnchorId(*room) : std::string();
    if (live.empty() || !host_.Services().av) return Complete(done, 1, kTextNoContext);
    const int code = host_.Services().av->ChangePullStreamQuality(live, quality);
    // Remembered only after the media service accepted it; a refusal leaves the earlier value in
    // PullStreamQuality.
    if (code == 0) m_pullStreamQuality = quality;
    Complete(done, code, "");
}

// Two replies follow each other: the window's gives room id and pass code, then OpenLiveRoom's
// gives the code that reaches done. While the host is busy no window is shown and done gets 0 at
// once, so 0 alone does not prove that a room was entered.
void RoomPicture::OpenLoginSecretWnd(ResultCallback done) {
    thread_.Check();
    if (host_.IsBusy()) return Complete(done, 0, "");
    LoginSecretWnd wnd;
    wnd.DoModal(host_.View() ? host_.View()->GetHwnd() : nullptr,
                [this, alive = alive_.Token(), done](int code, const std::string& roomId, const std::string& secret) {
                    if (!alive.IsValid()) return;
                    if (code != 0) return Complete(done, code, "");
                    if (host_.View()) host_.View()->List().ShowEnterRoomLoading(true);
                    host_.OpenLiveRoom(roomId, secret, true, false, [this, alive, done](int code, const std::string&) {
                        // The loading sign goes off for success and failure alike, or it would
                        // stay on after a refused entry. Only the view needs the object alive;
                        // done is called either way.
                        if (alive.IsValid() && host_.View()) host_.View()->List().ShowEnterRoomLoading(false);
                        Complete(done, code, "");
                    });
                });
}

void RoomPicture::OpenRecommendProduct(RecommendProductsContext* product) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !product || !host_.Services().chatRoom) return;
    product->busy = true;
    // This reference keeps the product alive until the reply. The reply clears busy and gives the
    // reference back before it tests the token, so the count balances even when this object is
    // gone.
    product->AddRef();
    host_.Services().chatRoom->OpenRecommendProduct(
        room->roomId, product->id, [this, alive = alive_.Token(), product](int code, std::string text) {
            product->busy = false;
            product->Release();
            if (!alive.IsValid()) return;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
                return;
            }
            host_.OnAir().ShowRecommendProducts();
        });
}

// With onlyWhenRequired, users who need no check get 0 at once, and a status of 2 skips the page
// and is asked for again directly. Other calls open the verification page and ask once it has
// closed; without the flag that happens even for a status of 1 or 2. If the object or the session
// service is gone when a reply comes, done is not called.
void RoomPicture::CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) {
    thread_.Check();
    if (!host_.Services().userSession) return Complete(done, 1, "");
    const int status = host_.Services().userSession->GetPersonInfo().verifyStatus;
    if (onlyWhenRequired) {
        const ChatRoomDetail* room = host_.CurRoom();
        // Only an unverified anchor whose room is neither a school live nor of liveKind 1 has to
        // go on; without a room the check is not needed either.
        const bool notNeeded = status == kVerified || !room || room->isSchoolLive || room->liveKind == 1 ||
                               room->identity != Member_Anchor;
        if (notNeeded) return Complete(done, 0, "");
    }
    // The refreshed status decides; the main window shows it first.
    auto refreshed = [this, alive = alive_.Token(), done] {
        if (!alive.IsValid() || !host_.Services().userSession) return;
        host_.Services().userSession->getUserRealNameVerifyStatus(
            [this, alive, done](int code, const std::string& text) {
                if (!alive.IsValid() || !host_.Services().userSession) return;
                if (code != 0) return Complete(done, code, text);
                const int now = host_.Services().userSession->GetPersonInfo().verifyStatus;
                if (host_.View()) host_.View()->List().UpdateRealNameState();
                if (now == kVerified) return Complete(done, 0, "");
                if (now == 0 || now == -1) return Complete(done, 1, kTextVerifyFirst);
                if (now == kUnderReview) return Complete(done, 1, kTextVerifying);
                Complete(done, 1, "");
            });
    };
    if (onlyWhenRequired && status == kUnderReview) return refreshed();
    RealNameVerifyWnd* wnd = host_.Services().wndManager
                                 ? IWndManager::GetOrCreate<RealNameVerifyWnd>(host_.Services().wndManager)
                                 : nullptr;
    if (!wnd) {
        VKLOG_ERROR(kTag, "%s", "CheckRealNameVerify: the verification window could not be made");
        return Complete(done, 1, "");
    }
    m_pRealNameWnd = wnd;
    // The page's end is the window's: the status is asked again once it is gone, for every check waiting on it.
    wnd->destroyHandlers += [this, alive = alive_.Token(), refreshed] {
        if (!alive.IsValid()) return;
        // Cleared before the new query, because the window is being destroyed and the pointer must
        // not be used again.
        m_pRealNameWnd = nullptr;
        refreshed();
    };
    wnd->ShowVerifyPage();
}

// done receives a value where others get a code: hasConfigLottery of the room's detail. It also
// gets 0 for a failed query, a missing detail, no room, or a user who is neither anchor nor room
// admin, so the caller cannot tell these cases apart.
void RoomPicture::QueryRoomDetailForAnchor(ValueCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom ||
        (room->identity != Member_Anchor && room->identity != Member_RoomAdmin)) {
        return Complete(done, 0, "");
    }
    host_.Services().chatRoom->QueryRoomDetailForAnchor(
        room->roomId, [done](int code, std::string, LiveDetailEx* detail) {
            Complete(done, code == 0 && detail ? detail->hasConfigLottery : 0, "");
        });
}

void RoomPicture::PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return Complete(done, 1, "");
    host_.Services().chatRoom->PushLottery(room->roomId, lotteryId, remaining, [done](int code, std::string text) {
        // A refusal is told to the user; the caller waits for a publish that did not happen.
        if (code != 0) {
            PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
            return;
        }
        Complete(done, 0, "");
    });
}

// Winners go to the open LiveLotteryWnd in two steps: first the whole list without waiting for
// photos, then each winner again when its download has ended.
void RoomPicture::QueryLotteryWinning(const std::string& lotteryId, ResultCallback) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) return;
    host_.Services().chatRoom->QueryLotteryWinning(
        room->roomId, lotteryId,
        [this, alive = alive_.Token()](int code, std::string text, std::vector<LotteryWinnerItem*>& winners) {
            if (!alive.IsValid()) return;
            auto* wnd =
                host_.Services().wndManager ? IWndManager::Find<LiveLotteryWnd>(host_.Services().wndManager) : nullptr;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, nullptr);
                if (wnd) wnd->ShowEmptyWinnerPage();
                return;
            }
            if (wnd) wnd->SetWinnerList(std::vector<LotteryWinnerItem*>(winners));
            if (!host_.Services().userFiles) return;
            for (LotteryWinnerItem* winner : winners) {
                // One reference per download keeps the winner alive until its file reply, which
                // gives it back as its last step. A failed download sets an empty path, and the
                // window is still updated.
                winner->AddRef();
                host_.Services().userFiles->DownloadFile(
                    kWinnerPhotos, base::Url(winner->photo),
                    [this, alive, winner](int fileCode, std::string, SvrFile* file) {
                        winner->localPhoto = fileCode == 0 && file ? file->GetLocalPath() : std::string();
                        if (alive.IsValid() && host_.Services().wndManager) {
                            // Looked up again for each photo, because the window may have been
                            // closed while the file was loading.
                            if (auto* open = IWndManager::Find<LiveLotteryWnd>(host_.Services().wndManager))
                                open->UpdateWinner(winner);
                        }
                        winner->Release();
                    },
                    nullptr);
            }
        });
}

// ---- Live indicators ----

void RoomPicture::OnPlayStarted() {
    thread_.Check();
    if (!host_.CurRoom() || !host_.Services().timer) return;
    // Without this the assignment below would lose the old id and leave a second timer that
    // nothing could stop.
    if (m_playTickTimer != 0) host_.Services().timer->KillTimer(m_playTickTimer);
    m_playTickTimer = host_.Services().timer->SetRepeatTimer(kTickMs, [this, alive = alive_.Token()](uint64_t) {
        if (!alive.IsValid() || !host_.Services().av) return;
        host_.Services().av->GetPingLatency(
            [this, alive](int ms) {
                if (alive.IsValid() && host_.View()) host_.View()->Toolbar().SetNetworkLatency(ms);
            },
            true);
        host_.Services().av->GetPushBandwidth(
            [this, alive](int rate) {
                if (alive.IsValid() && host_.View()) host_.View()->Toolbar().SetUploadSpeed(rate);
            },
            true);
    });
}

void RoomPicture::StopCpuMonitor() {
    thread_.Check();
    if (m_cpuTickTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_cpuTickTimer);
    m_cpuTickTimer = 0;
}

void RoomPicture::OnPlayStopped() {
    thread_.Check();
    if (m_playTickTimer == 0) return;
    if (host_.Services().timer) host_.Services().timer->KillTimer(m_playTickTimer);
    m_playTickTimer = 0;
}

void RoomPicture::StartCpuMonitor() {
    thread_.Check();
    if (!host_.Services().timer) return;
    if (m_cpuTickTimer != 0) host_.Services().timer->KillTimer(m_cpuTickTimer);
    m_cpuTickTimer = host_.Services().timer->SetRepeatTimer(kTickMs, [this, alive = alive_.Token()](uint64_t) {
        if (!alive.IsValid() || !host_.Services().av) return;
        // The figure is rounded to the nearest whole number: 12.4 is shown as 12 and 12.6 as 13.
        host_.Services().av->GetSysStatusInfo([this, alive](double cpu) {
            if (alive.IsValid() && host_.View())
                host_.View()->Toolbar().SetCpuUsage(static_cast<int>(std::lround(cpu)));
        });
    });
}

// ---- Leaving when the anchor's report ended; lecturers ----

void RoomPicture::OnAnchorReportEnd() {
    // Runs once per try: a busy host sets a single timer that calls this method again, until the
    // room is gone or the leave starts. If an operation takes 2.5 seconds, the tries at 0, 1 and 2
    // seconds find the host busy and the one at 3 seconds leaves.
    thread_.Check();
    if (m_reportEndTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_reportEndTimer);
    m_reportEndTimer = 0;
    // A room left meanwhile ends the waiting.
    if (!host_.CurRoom()) return;
    if (host_.IsBusy()) {
        if (!host_.Services().timer) return;
        m_reportEndTimer =
            host_.Services().timer->SetOnceTimer(kReportEndRetryMs, [this, alive = alive_.Token()](uint64_t) {
                if (!alive.IsValid()) return;
                // This timer has fired, so its id is dropped first; otherwise the new try would
                // kill an id no longer in use.
                m_reportEndTimer = 0;
                OnAnchorReportEnd();
            });
        return;
    }
    // Taken before the leave starts, to hold off operations that test the flag, and given back
    // whatever code the leave ends with.
    host_.SetBusy(true);
    host_.PauseLiveRoomInner(
        [this, alive = alive_.Token()](int, const std::string&) {
            if (alive.IsValid()) host_.SetBusy(false);
        },
        Pause_AnchorReportEnded);
}

void RoomPicture::OnLecturerAuthChanged(const std::string& userId, AuthorizeStat status) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    const std::string self = host_.SelfId();
    // The user's own new status is stored before RefreshAcl runs. Losing the authorisation while
    // being the one live also stops the user's own play. An empty own id is not allowed to match
    // an empty userId.
    if (!self.empty() && userId == self) {
        room->authorizeStatus = status;
        if (host_.LiveAnchorId(*room) == self && status == Authorize_None)
            host_.StopPlaySelfInner(nullptr, Pause_Normal);
    }
    if (host_.View()) host_.View()->Toolbar().SetLecturerState(userId, status);
    host_.RefreshAcl();
}
