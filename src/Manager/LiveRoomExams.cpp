// The exam and questionnaire windows of the room: the four list windows behind the main window's buttons, the page
// windows of one exam or questionnaire, the questionnaire statistics, the exam results and the red-packet rewards
// with their pay page. The windows call no service: the controller answers each of their callbacks with the exam,
// questionnaire and chat-room services.
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/WndGroup.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Exam/BaseExam.h"
#include "Service/Exam/IExamService.h"
#include "Service/Que/AnchorQue.h"
#include "Service/Que/IQueService.h"
#include "Service/Que/QueResult.h"
#include "Service/Que/ViewerQue.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/ExamAnchorWnd.h"
#include "UI/ExamConfigPacketWnd.h"
#include "UI/ExamMainWnd.h"
#include "UI/ExamResultWnd.h"
#include "UI/ExamViewerWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/QueAnchorWnd.h"
#include "UI/QueConfigPacketWnd.h"
#include "UI/QueMainWnd.h"
#include "UI/QueResultWnd.h"
#include "UI/QueViewerWnd.h"
#include "UI/ResultDetailWnd.h"
#include "UI/View/IRoomView.h"
#include "base/Url.h"

namespace {

constexpr int kToastMs = 1500;
constexpr int kAvatarOriginal = 0;
// With five ticks 1500 ms apart, one refresh run of the exam list spans about 7.5 seconds.
constexpr int kExamListRefreshMs = 1500;
constexpr int kExamListRefreshTicks = 5;
// SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW.
constexpr unsigned kShowInPlace = 0x47;
// Tells a closed configuration window apart from the 0 of success and the 1 that this code reports
// when a request can't be sent.
constexpr int kCodeClosed = 2;

constexpr const char* kActionQue = "问卷";
constexpr const char* kActionExam = "考试";
constexpr const char* kChargeName = "H5ChargeCenter";
constexpr const wchar_t* kTextStatFailed = L"获取问卷结果失败";
constexpr const wchar_t* kTextBusy = L"正在操作中，请稍后再试";
constexpr const wchar_t* kTextDetailFailed = L"获取详情信息失败";
constexpr const char* kTextNetwork = "网络异常，请稍后重试";
constexpr const char* kTextPayClosed = "closed pay window";
constexpr const char* kTextNetworkInvalid = "network invalid";
constexpr const char* kTextConfigClosed = "closed config window";

// A counted hold on a room record for as long as a request or a window needs it.
std::shared_ptr<ChatRoomDetail> Hold(ChatRoomDetail* room) {
    room->AddRef();
    return std::shared_ptr<ChatRoomDetail>(room, [](ChatRoomDetail* r) { r->Release(); });
}

}  // namespace

// ---- The list windows ----

void LiveRoomManager::OpenQueAnchorWnd() {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || (room->identity != Member_Anchor && room->identity != Member_RoomAdmin) || !svc_.wndManager) return;
    // A true answer from the main window stops the opening before any list window is created.
    // Without a main window this check is skipped.
    if (m_pMainWnd && m_pMainWnd->CheckLiveAnswerBlocking(room, kActionQue, m_pMainWnd->GetHwnd())) return;
    auto* wnd =
        IWndManager::GetOrCreate<QueAnchorWnd>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
    if (!wnd) return;
    // The callbacks capture a raw this and can run after the manager is gone, so each one tests
    // this token before it touches a member.
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->SetOnConfigPacket([this, alive](const std::string& id, int money, int count, QueAnchorWnd::PacketDone done) {
        if (alive.IsValid()) SetUpQueReward(id, money, count, std::move(done));
    });
    wnd->SetOnPublish([this, alive](const std::string& id, QueAnchorWnd::Done done) {
        if (alive.IsValid()) PublishQuestionnaire(id, std::move(done));
    });
    wnd->SetOnShowResult([this, alive](const std::string& id, const std::string& title, QueAnchorWnd::Done done) {
        if (alive.IsValid()) QueryQuestionnaireResult(id, title, std::move(done));
    });
    wnd->SetOnLoadCover([this, alive](const std::string& url, quelist::CoverDone done) {
        if (alive.IsValid()) GetAvatarFile(url, std::move(done));
    });
    wnd->UpdateList(room->anchorQuestionnaires);
    wnd->CenterWindow(wnd->GetOwner());
    wnd->ShowWindow(win::SW_SHOW);
    if (!svc_.chatRoom) return;
    // The answer is read from the held record, so the hold must last until then even if the user
    // leaves the room. The window is looked up again instead of captured, because it may have been
    // closed while the request was running.
    svc_.chatRoom->QueryAnchorQuestionnaires(room, [this, alive, held = Hold(room)](int code, std::string) {
        if (code != 0 || !alive.IsValid()) return;
        if (auto* open = IWndManager::Find<QueAnchorWnd>(svc_.wndManager)) open->UpdateList(held->anchorQuestionnaires);
    });
}

// The viewer's counterpart of the anchor list. Its answer goes through
// OnViewerQuestionnairesRefreshed, which also updates the count in the main window's header.
void LiveRoomManager::OpenQueViewerWnd() {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || room->identity != Member_Viewer || !svc_.wndManager) return;
    auto* wnd =
        IWndManager::GetOrCreate<QueViewerWnd>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->SetOnAnswer([this, alive](const std::string& id, const std::string& title) {
        if (alive.IsValid()) OpenQuestionnairePage(id, title);
    });
    wnd->SetOnLoadCover([this, alive](const std::string& url, quelist::CoverDone done) {
        if (alive.IsValid()) GetAvatarFile(url, std::move(done));
    });
    wnd->UpdateList(room->viewerQuestionnaires);
    wnd->CenterWindow(wnd->GetOwner());
    wnd->ShowWindow(win::SW_SHOW);
    if (!svc_.chatRoom) return;
    // The callback never reads the hold; it is captured only to keep the room record in existence
    // until the request has been answered.
    svc_.chatRoom->QueryViewerQuestionnaires(room, [this, alive, held = Hold(room)](int code, std::string) {
        if (alive.IsValid()) OnViewerQuestionnairesRefreshed(code);
    });
}

// Shared by the list window's first query and by the query made after a questionnaire page closes.
// The header count is updated even when no list window is open. On a failed query both the count
// and the list stay as they were.
void LiveRoomManager::OnViewerQuestionnairesRefreshed(int code) {
    if (code != 0) return;
    if (m_pMainWnd) m_pMainWnd->Header().SetQueCount(GetUndoQueCount());
    const ChatRoomDetail* now = CurRoom();
    auto* list = IWndManager::Find<QueViewerWnd>(svc_.wndManager);
    // The room is taken afresh and the identity tested again, since the user may have changed
    // rooms or left between request and answer.
    if (now && list && now->identity == Member_Viewer) list->UpdateList(now->viewerQuestionnaires);
}

// Opens the exam list for an anchor or room admin. The stored exams are shown first; then the
// window is given a loader that it runs with its own completion callback.
void LiveRoomManager::OpenExamAnchorWnd() {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || (room->identity != Member_Anchor && room->identity != Member_RoomAdmin) || !svc_.wndManager) return;
    if (m_pMainWnd && m_pMainWnd->CheckLiveAnswerBlocking(room, kActionExam, m_pMainWnd->GetHwnd())) return;
    auto* wnd =
        IWndManager::GetOrCreate<ExamAnchorWnd>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->SetOnConfigPacket([this, alive](const std::string& id, int money, int count, int limitScore, int totalScore,
                                         ExamAnchorWnd::ConfigDone done) {
        if (alive.IsValid()) SetUpExamReward(id, money, count, limitScore, totalScore, std::move(done));
    });
    wnd->SetOnPush([this, alive](const std::string& id, ExamAnchorWnd::PushDone done) {
        if (alive.IsValid()) PushExam(id, std::move(done));
    });
    wnd->SetOnShowResult([this, alive](const std::string& id, const std::string& title, ExamAnchorWnd::Done done) {
        if (alive.IsValid()) OpenExamResult(id, title, std::move(done));
    });
    wnd->UpdateList(room->anchorExams);
    // A room of the secret kind passes 1 to the window, all others pass 0.
    wnd->ShowWindowCentered(room->dataSource == IExamService::kSecretRoomKind ? 1 : 0);
    wnd->RequestList([this, alive](ExamAnchorWnd::ListDone done) {
        // The loader answers with code 1 and an empty list when the manager is gone, so the window
        // still hears back about its request. QueryAnchorExamList does the same when there is no
        // room or service.
        if (!alive.IsValid()) return done(1, "", {});
        QueryAnchorExamList(std::move(done));
    });
}

// Opens the exam list for a viewer. Unlike the anchor's window it isn't filled from the room
// record first: its content comes through the loader, which ends in QueryViewerExamList.
void LiveRoomManager::OpenExamViewerWnd() {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || room->identity != Member_Viewer || !svc_.wndManager) return;
    auto* wnd =
        IWndManager::GetOrCreate<ExamViewerWnd>(svc_.wndManager, m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->SetOnOpenExam([this, alive](const std::string& id, const std::string& title) {
        if (alive.IsValid()) OpenExamPageNoCallback(id, title);
    });
    wnd->RequestList([this, alive](ExamViewerWnd::ListDone done) {
        if (!alive.IsValid()) return done(1, "", {});
        QueryViewerExamList(std::move(done));
    });
    wnd->ShowWindowCentered();
}

// ---- Questionnaires ----

void LiveRoomManager::PublishQuestionnaire(const std::string& queId, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.queService) return Complete(done, 1, "");
    svc_.queService->PublishQue(room->roomId, queId,
                                [done](int code, std::string text) { Complete(done, code, text); });
}

// Once the service has answered, done gets code 0 with empty text in every case. A failed query is
// told to the user by the message box instead, so the caller can't read success from the code.
void LiveRoomManager::QueryQuestionnaireResult(const std::string& queId, const std::string& title,
                                               ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.queService) return;
    svc_.queService->QueryIntgStatic(
        room->roomId, queId,
        [this, alive = alive_.Token(), queId, title, done](int code, std::string, int totalSubmit,
                                                           const std::vector<QueResult*>& questions) {
            if (!alive.IsValid()) return Complete(done, 0, "");
            const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
            if (code != 0) {
                MyMsgBox::Show(owner, kTextStatFailed, L"", 0);
                return Complete(done, 0, "");
            }
            // Each request shows its statistics in a window of its own.
            if (auto* old = IWndManager::Find<ResultDetailWnd>(svc_.wndManager)) old->Close();
            auto* wnd = svc_.wndManager ? IWndManager::GetOrCreate<ResultDetailWnd>(svc_.wndManager, owner) : nullptr;
            if (wnd) {
                m_pResultDetailWnd = wnd;
                wnd->destroyHandlers += [this, alive, wnd] {
                    // The pointer is cleared only if it still names this window. If a replaced
                    // window is destroyed after its successor has been stored, the comparison
                    // keeps the successor's pointer intact.
                    if (alive.IsValid() && m_pResultDetailWnd == wnd) m_pResultDetailWnd = nullptr;
                };
                wnd->SetData(questions);
                wnd->Show(title, totalSubmit, [this, alive, queId](QueResult* question) {
                    // ShowQuestionAnswers dereferences the question at once, so a null one is
                    // stopped here.
                    if (alive.IsValid() && question) ShowQuestionAnswers(queId, question);
                });
            }
            Complete(done, 0, "");
        });
}

// Fetches the answers to one question and shows them in a fresh window. detailPending lets one
// request per question run at a time; a second click on the same question gets the busy message,
// while other questions can still be asked for.
void LiveRoomManager::ShowQuestionAnswers(const std::string& queId, QueResult* question) {
    const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    if (question->detailPending) {
        MyMsgBox::Show(owner, kTextBusy, L"", 0);
        return;
    }
    if (!svc_.queService) return;
    question->detailPending = true;
    // The request outlives this call, and the statistics window that supplied the question may
    // close before the answer comes. This reference keeps the question valid until the callback
    // releases it.
    question->AddRef();
    svc_.queService->QueryIntgStaticDetail(
        queId, question->questionId,
        [this, alive = alive_.Token(), question](int code, std::string, const std::vector<SectionUnit*>& answers) {
            // These steps come before the test of the manager, so that the flag and the reference
            // are settled even when it is gone. The title is copied before Release, because that
            // call may free the question.
            question->detailPending = false;
            const std::string title = question->question;
            question->Release();
            if (!alive.IsValid()) return;
            const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
            if (code != 0) {
                MyMsgBox::Show(owner, kTextDetailFailed, L"", 0);
                return;
            }
            if (auto* old = IWndManager::Find<QueResultWnd>(svc_.wndManager)) old->Close();
            auto* wnd = svc_.wndManager ? IWndManager::GetOrCreate<QueResultWnd>(svc_.wndManager, owner) : nullptr;
            if (!wnd) return;
            m_pQueResultWnd = wnd;
            wnd->destroyHandlers += [this, alive, wnd] {
                // As with the statistics window, the comparison protects the pointer to a newer
                // window from the late destruction of an older one.
                if (alive.IsValid() && m_pQueResultWnd == wnd) m_pQueResultWnd = nullptr;
            };
            wnd->SetData(answers);
            wnd->ShowQuestion(title);
        });
}

// Keeps one page window per questionnaire, keyed by its id. A page that is already open is centred
// and shown again without being reloaded, so answers in progress aren't disturbed by a second
// click in the list.
void LiveRoomManager::OpenQuestionnairePage(const std::string& queId, const std::string& /*title*/) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.wndManager || !svc_.userSession) return;
    const win::HWND owner = m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    if (const WndGroup* pages = svc_.wndManager->FindGroup(IWndManager::KeyOf<QueMainWnd>())) {
        auto* open = dynamic_cast<QueMainWnd*>(pages->Find(queId));
        // The cast gives null when the group has no page for this id or one of another type, and
        // IsWindow rules out an object whose window no longer exists.
        if (open && open->IsWindow()) {
            open->CenterWindow(owner);
            // The position and size zeros are ignored under these flags; the call only makes the
            // window visible.
            open->SetWindowPos(nullptr, 0, 0, 0, 0, kShowInPlace);
            return;
        }
    }
    auto* wnd = IWndManager::GetOrCreate<QueMainWnd>(svc_.wndManager, owner, queId);
    if (!wnd) return;
    // Answering changes what the viewer has left to do: the list is asked for again once the page is gone.
    wnd->destroyHandlers += [this, alive = alive_.Token(), held = Hold(room)] {
        if (!alive.IsValid() || !svc_.chatRoom) return;
        svc_.chatRoom->QueryViewerQuestionnaires(held.get(), [this, alive, held](int code, std::string) {
            if (alive.IsValid()) OnViewerQuestionnairesRefreshed(code);
        });
    };
    const SessionUserInfo& user = svc_.userSession->GetUserInfo();
    wnd->OpenQuestionnaire(queId, user.userId, user.sid, room->roomId);
}

// Connects the parts that questionnaire and exam rewards have in common, the balance refresh and
// the way to the pay page. It takes the shared base type, so both configuration windows can be
// passed in.
void LiveRoomManager::WireRewardBalance(PacketConfigWnd* wnd) {
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->SetOnRefresh([this, alive](PacketConfigWnd::BalanceDone balance) {
        if (!alive.IsValid() || !svc_.chatRoom) return balance(1, "", 0);
        // The last number of the service's answer is dropped; the window gets the code, the text
        // and the coins.
        svc_.chatRoom->QueryAccountBalance(
            [balance](int code, std::string text, int coins, int) { balance(code, text, coins); });
    });
    wnd->SetOnPay([this, alive](PacketConfigWnd::Done paid) {
        if (alive.IsValid()) OpenRewardPayPage(std::move(paid));
    });
}

// Opens the red-packet window of one questionnaire. done may be called several times: after a
// configuration attempt, after a refund attempt and when the window is destroyed. A successful
// configuration followed by closing gives code 0 and then code 2, so the caller must not take the
// closing code as undoing the first.
void LiveRoomManager::SetUpQueReward(const std::string& queId, int moneyFen, int count, QueRewardDone done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.wndManager) return;
    auto* list = IWndManager::Find<QueAnchorWnd>(svc_.wndManager);
    // The list window owns the dialog when it is open; otherwise the main window's dialog owner
    // does, and with neither the owner is null.
    const win::HWND owner = list ? list->GetHwnd() : m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    auto* wnd = IWndManager::GetOrCreate<QueConfigPacketWnd>(svc_.wndManager, owner, queId);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    // The id and name are copied because the callbacks run later, when the current room may be
    // another one or none.
    const std::string roomId = room->roomId;
    const std::string roomName = room->roomName;
    WireRewardBalance(wnd);
    wnd->SetOnConfig([this, alive, roomId, roomName, done](const std::string& id, int money, int packets,
                                                           PacketConfigWnd::Done configured) {
        if (!alive.IsValid() || !svc_.queService || !svc_.userSession) return configured(1, "");
        svc_.queService->ConfigQueRedPacket(
            roomId, roomName, id, svc_.userSession->GetPersonInfo().userName, money, packets,
            [configured, done, money, packets](int code, std::string text, std::string packetId, int, int) {
                // The configuration window hears the result before the caller does. The money and
                // packet count passed to done are those of the request, while the service's own
                // two numbers are ignored.
                configured(code, text);
                if (done) done(code, text, packetId, money, packets);
            });
    });
    wnd->SetOnReconfig([this, alive, roomId, done](const std::string& id, PacketConfigWnd::Done refunded) {
        if (!alive.IsValid() || !svc_.queService) return refunded(1, "");
        svc_.queService->RefundQueRedPacket(roomId, id, [refunded, done](int code, std::string text) {
            refunded(code, text);
            // A refund is reported with an empty packet id and zero amounts, and its text goes to
            // the window only. Zero amounts passed back into this method lead to the configuration
            // page, so a new reward can be set up.
            if (done) done(code, "", "", 0, 0);
        });
    });
    wnd->destroyHandlers += [done] {
        if (done) done(kCodeClosed, kTextConfigClosed, "", 0, 0);
    };
    // Both values must be positive for a reward to count as set. For example, 500 and 10 show the
    // configured page, while 500 and 0 show the page for entering a new one.
    if (moneyFen > 0 && count > 0) {
        wnd->ShowConfigured(moneyFen, count);
    } else {
        wnd->ShowConfigPage();
    }
}

// ---- Exams ----

void LiveRoomManager::SetUpExamReward(const std::string& examId, int moneyFen, int count, int limitScore,
                                      int totalScore, ExamRewardDone done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.wndManager) return;
    auto* list = IWndManager::Find<ExamAnchorWnd>(svc_.wndManager);
    const win::HWND owner = list ? list->GetHwnd() : m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr;
    auto* wnd = IWndManager::GetOrCreate<ExamConfigPacketWnd>(svc_.wndManager, owner, examId);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    const std::string roomId = room->roomId;
    const std::string roomName = room->roomName;
    WireRewardBalance(wnd);
    wnd->SetOnConfig([this, alive, roomId, roomName, done](const std::string& id, int money, int packets, int limit,
                                                           PacketConfigWnd::Done configured) {
        if (!alive.IsValid() || !svc_.examService || !svc_.userSession) return configured(1, "");
        svc_.examService->ConfigExamRedPacket(
            roomId, roomName, id, svc_.userSession->GetPersonInfo().userName, money, packets, limit,
            [configured, done, money, packets, limit](int code, std::string text, std::string packetId, int, int, int) {
                configured(code, text);
                if (done) done(code, text, packetId, money, packets, limit);
            });
    });
    wnd->SetOnReconfig([this, alive, roomId, done](const std::string& id, PacketConfigWnd::Done refunded) {
        if (!alive.IsValid() || !svc_.examService) return refunded(1, "");
        svc_.examService->RefundExamRedPacket(roomId, id, [refunded, done](int code, std::string text) {
            refunded(code, text);
            // The limit is reset to zero along with the amounts.
            if (done) done(code, "", "", 0, 0, 0);
        });
    });
    wnd->destroyHandlers += [done] {
        if (done) done(kCodeClosed, kTextConfigClosed, "", 0, 0, 0);
    };
    if (moneyFen > 0 && count > 0) {
        wnd->ShowConfigured(moneyFen, count, limitScore, totalScore);
    } else {
        wnd->ShowConfigPage(totalScore);
    }
}

// Asks for the recharge address first and creates the pay window only once that has succeeded.
// done gets code 1 if no page could be opened and code 0 when the window closes. That 0 says only
// that the window is gone, not that a payment was made.
void LiveRoomManager::OpenRewardPayPage(ResultCallback done) {
    if (!svc_.chatRoom) return Complete(done, 1, kTextNetworkInvalid);
    svc_.chatRoom->QueryRechargeUrl([this, alive = alive_.Token(), done](int code, std::string, std::string url) {
        if (!alive.IsValid()) return Complete(done, 1, kTextNetworkInvalid);
        // It stays null when the address query fails, when there is no window manager and when no
        // window could be created, so one test below covers all three failures.
        ChargeRiceWnd* charge = nullptr;
        if (code == 0 && svc_.wndManager) {
            charge = IWndManager::GetOrCreate<ChargeRiceWnd>(svc_.wndManager,
                                                             m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, kChargeName);
        }
        if (!charge) {
            Complete(done, 1, kTextNetworkInvalid);
            PopupTip::Show(std::string(kTextNetwork), PopupTip::kWarning, kToastMs, nullptr);
            return;
        }
        charge->LoadPayPage(url);
        // Handlers are added, not replaced, so if the manager returns a pay window that is already
        // open, earlier callers are still told when it closes.
        charge->destroyHandlers += [done] { Complete(done, 0, kTextPayClosed); };
    });
}

// Also serves as the cover loader of both questionnaire lists. Without a file service done gets
// false and an empty path straight away.
void LiveRoomManager::GetAvatarFile(const std::string& url, CoverDone done) {
    if (!svc_.userFiles) {
        if (done) done(false, "");
        return;
    }
    svc_.userFiles->GetAvatar(kAvatarOriginal, base::Url(url), [done](int code, std::string, SvrFile* file) {
        if (!done) return;
        // A zero code alone isn't enough: the file may still be null, and its path is read only
        // when both tests pass.
        const bool ok = code == 0 && file != nullptr;
        done(ok, ok ? file->GetLocalPath() : std::string());
    });
}

// Sends the exam together with the room's data source. A missing room or service is answered with
// code 1 and two empty strings, so the list window isn't left waiting.
void LiveRoomManager::PushExam(const std::string& examId, ExamPushDone done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.examService) {
        if (done) done(1, "", "");
        return;
    }
    svc_.examService->PushExam(room->roomId, examId, room->dataSource,
                               [done](int code, std::string text, std::string pushedId) {
                                   if (done) done(code, text, pushedId);
                               });
}

// done is kept until the result window is destroyed and then gets code 0, so the caller stays
// informed for as long as the window is up. Code 1 comes back at once if the window can't be
// opened.
void LiveRoomManager::OpenExamResult(const std::string& examId, const std::string& title, ResultCallback done) {
    thread_.Check();
    // Without a room there is no result page to show.
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.wndManager) return Complete(done, 1, "");
    auto* wnd = IWndManager::GetOrCreate<ExamResultWnd>(svc_.wndManager,
                                                        m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, examId);
    if (!wnd) return Complete(done, 1, "");
    wnd->destroyHandlers += [done] { Complete(done, 0, ""); };
    wnd->OpenExam(examId, title, room->roomId);
}

// Fits the list window's two-argument callback to OpenExamPage, with nobody to be told of the
// result.
void LiveRoomManager::OpenExamPageNoCallback(const std::string& examId, const std::string& examName) {
    OpenExamPage(examId, examName, nullptr);
}

// Uses one page window per exam id. Unlike a questionnaire page, a window found open is told to
// open the exam again. done gets code 0 as soon as that has been asked for; it doesn't wait for
// the paper to be handed in.
void LiveRoomManager::OpenExamPage(const std::string& examId, const std::string& title, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.wndManager) return;
    const WndGroup* pages = svc_.wndManager->FindGroup(IWndManager::KeyOf<ExamMainWnd>());
    auto* wnd = pages ? dynamic_cast<ExamMainWnd*>(pages->Find(examId)) : nullptr;
    if (!wnd) {
        wnd = IWndManager::GetOrCreate<ExamMainWnd>(svc_.wndManager,
                                                    m_pMainWnd ? m_pMainWnd->GetDialogOwner() : nullptr, examId);
        if (!wnd) return;
        // A handed-in paper changes the viewer's list: it is asked for again a few times while the platform scores.
        wnd->destroyHandlers += [this, alive = alive_.Token()] {
            if (alive.IsValid()) StartExamListRefresh();
        };
    }
    wnd->OpenExam(examId, title, room->roomId);
    Complete(done, 0, "");
}

// Runs a limited series of list requests, with m_raiseHandTimer holding the id of the running
// timer and 0 when there is none. Each request goes through the list window's loader to
// QueryViewerExamList, which updates the header count too.
void LiveRoomManager::StartExamListRefresh() {
    if (!svc_.timer) return;
    // One refresh at a time: a new one replaces the running one.
    if (m_raiseHandTimer != 0) svc_.timer->KillTimer(m_raiseHandTimer);
    m_raiseHandTimer = 0;
    // The finishing callback is built before SetTimer has returned the id, so it shares this
    // variable and reads the id once it has been filled in.
    auto id = std::make_shared<uint64_t>(0);
    const base::WeakToken::Ref alive = alive_.Token();
    *id = svc_.timer->SetTimer(
        kExamListRefreshMs, kExamListRefreshTicks,
        [this, alive](uint64_t tick) {
            if (!alive.IsValid()) return;
            // The list is looked up on every tick, as it can be closed at any time. While it is
            // open the tick asks for the exams and returns; once it is gone, the code below ends
            // the timer before its ticks run out.
            auto* list = IWndManager::Find<ExamViewerWnd>(svc_.wndManager);
            if (list && list->IsWindow()) {
                list->RequestList([this, alive](ExamViewerWnd::ListDone done) {
                    if (!alive.IsValid()) return done(1, "", {});
                    QueryViewerExamList(std::move(done));
                });
                return;
            }
            if (svc_.timer) svc_.timer->KillTimer(tick);
            // The ids are compared so that a tick of an older timer can't erase the id of a newer
            // one.
            if (m_raiseHandTimer == tick) m_raiseHandTimer = 0;
        },
        [this, alive, id] {
            // The same comparison guards the normal end of the series: only the timer that is
            // still the current one resets the field.
            if (alive.IsValid() && m_raiseHandTimer == *id) m_raiseHandTimer = 0;
        });
    m_raiseHandTimer = *id;
}

// The service fills the room record and the callback hands on the exams from there. After a
// failure done gets the error code together with whatever the record holds. No this is captured,
// so the hold on the room is enough for the callback to run.
void LiveRoomManager::QueryAnchorExamList(ExamListDone done) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) {
        if (done) done(1, "", {});
        return;
    }
    svc_.chatRoom->QueryAnchorExams(room, [done, held = Hold(room)](int code, std::string text) {
        if (done) done(code, text, held->anchorExams);
    });
}

// Like the anchor's query, but the header count is updated as well, before done runs and whatever
// the code. Only the header needs the manager to be alive; done gets its answer from the held
// record either way.
void LiveRoomManager::QueryViewerExamList(ExamListDone done) {
    thread_.Check();
    ChatRoomDetail* room = CurRoom();
    if (!room || !svc_.chatRoom) {
        if (done) done(1, "", {});
        return;
    }
    svc_.chatRoom->QueryViewerExams(
        room, [this, alive = alive_.Token(), done, held = Hold(room)](int code, std::string text) {
            if (alive.IsValid() && m_pMainWnd) m_pMainWnd->Header().SetExamCount(GetUndoExamCount());
            if (done) done(code, text, held->viewerExams);
        });
}
