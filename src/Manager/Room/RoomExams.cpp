// The exam and questionnaire windows of the room: the four list windows behind the main window's buttons, the page
// windows of one exam or questionnaire, the questionnaire statistics, the exam results and the red-packet rewards
// with their pay page. The windows call no service: this object answers each of their callbacks with the exam,
// questionnaire and chat-room services.
#include "Manager/Room/RoomExams.h"

#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomServices.h"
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
constexpr int kExamListRefreshMs = 1500;
// Together with the interval this bounds the refresh after an exam page closes: 5 ticks of 1500 ms
// cover 7.5 seconds.
constexpr int kExamListRefreshTicks = 5;
// SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW.
constexpr unsigned kShowInPlace = 0x47;
// Tells the list window that the reward window was closed, as distinct from 0 for success and 1
// for a request that could not be made.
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

// Calls `done` unless it is empty.
void Complete(const RoomExams::ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

// A counted hold on a room record for as long as a request or a window needs it.
std::shared_ptr<ChatRoomDetail> Hold(ChatRoomDetail* room) {
    // The room must not be null, as it is used at once. The reference taken here is given back by
    // the deleter, which calls Release instead of deleting, so copies of the pointer share one
    // count on the record.
    room->AddRef();
    return std::shared_ptr<ChatRoomDetail>(room, [](ChatRoomDetail* r) { r->Release(); });
}

}  // namespace

RoomExams::RoomExams(IRoomHost& host) : host_(host) {}

RoomExams::~RoomExams() = default;

void RoomExams::UnLoad() {
    thread_.Check();
    // Id 0 stands for no running refresh, so a second call finds nothing to stop. The id is reset
    // even when the timer service is already gone.
    if (m_examListTimer != 0 && host_.Services().timer) host_.Services().timer->KillTimer(m_examListTimer);
    m_examListTimer = 0;
}

// ---- The list windows ----

void RoomExams::OpenQueAnchorWnd() {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    // The publishing side is open to the anchor and the room's admin; a viewer is turned away here
    // and has a window of its own in OpenQueViewerWnd.
    if (!room || (room->identity != Member_Anchor && room->identity != Member_RoomAdmin) ||
        !host_.Services().wndManager)
        return;
    // A true answer from the view stops the opening. Without a view there is nobody to ask and the
    // window opens.
    if (host_.View() && host_.View()->CheckLiveAnswerBlocking(room, kActionQue, host_.View()->GetHwnd())) return;
    auto* wnd = IWndManager::GetOrCreate<QueAnchorWnd>(host_.Services().wndManager,
                                                       host_.View() ? host_.View()->GetDialogOwner() : nullptr);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    // Each callback checks the token before it calls a method, because the window may still be up
    // when this object is gone. The list window's completion is moved on, so the method called
    // becomes responsible for answering it.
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
    // The window first shows the list already held in the room record, so it is not empty while
    // the query below is under way. The reply then replaces it.
    wnd->UpdateList(room->anchorQuestionnaires);
    wnd->CenterWindow(wnd->GetOwner());
    wnd->ShowWindow(win::SW_SHOW);
    if (!host_.Services().chatRoom) return;
    // The hold keeps the room record alive until the reply, even if the user leaves the room
    // first. The list is read from that same record, not from whichever room is current by then.
    host_.Services().chatRoom->QueryAnchorQuestionnaires(room, [this, alive, held = Hold(room)](int code, std::string) {
        if (code != 0 || !alive.IsValid()) return;
        // The window is looked up again instead of captured, since the user may have closed it
        // while the query was running.
        if (auto* open = IWndManager::Find<QueAnchorWnd>(host_.Services().wndManager))
            open->UpdateList(held->anchorQuestionnaires);
    });
}

void RoomExams::OpenQueViewerWnd() {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    // Only a viewer passes. Unlike the anchor's window, no blocking check by the view is made on
    // this road.
    if (!room || room->identity != Member_Viewer || !host_.Services().wndManager) return;
    auto* wnd = IWndManager::GetOrCreate<QueViewerWnd>(host_.Services().wndManager,
                                                       host_.View() ? host_.View()->GetDialogOwner() : nullptr);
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
    if (!host_.Services().chatRoom) return;
    // The reply goes through OnViewerQuestionnairesRefreshed, which reads the current room. The
    // hold is not read here; it only keeps the queried record alive for the service.
    host_.Services().chatRoom->QueryViewerQuestionnaires(room, [this, alive, held = Hold(room)](int code, std::string) {
        if (alive.IsValid()) OnViewerQuestionnairesRefreshed(code);
    });
}

void RoomExams::OnViewerQuestionnairesRefreshed(int code) {
    if (code != 0) return;
    // The count in the header is set before the window is looked for, because it must be right
    // whether or not the list is open.
    if (host_.View()) host_.View()->Header().SetQueCount(host_.UndoQueCount());
    const ChatRoomDetail* now = host_.CurRoom();
    auto* list = IWndManager::Find<QueViewerWnd>(host_.Services().wndManager);
    // The room may have changed between request and reply. The list is therefore taken from the
    // room that is current now, and only while the user is a viewer there.
    if (now && list && now->identity == Member_Viewer) list->UpdateList(now->viewerQuestionnaires);
}

void RoomExams::OpenExamAnchorWnd() {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || (room->identity != Member_Anchor && room->identity != Member_RoomAdmin) ||
        !host_.Services().wndManager)
        return;
    if (host_.View() && host_.View()->CheckLiveAnswerBlocking(room, kActionExam, host_.View()->GetHwnd())) return;
    auto* wnd = IWndManager::GetOrCreate<ExamAnchorWnd>(host_.Services().wndManager,
                                                        host_.View() ? host_.View()->GetDialogOwner() : nullptr);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->SetOnConfigPacket([this, alive](const std::string& id, int money, int count, int limitScore, int totalScore,
                                         ExamAnchorWnd::ConfigDone done) {
        // The reward travels with the exam's passing limit and total score, two values the
        // questionnaire's callback does not have.
        if (alive.IsValid()) SetUpExamReward(id, money, count, limitScore, totalScore, std::move(done));
    });
    wnd->SetOnPush([this, alive](const std::string& id, ExamAnchorWnd::PushDone done) {
        if (alive.IsValid()) PushExam(id, std::move(done));
    });
    wnd->SetOnShowResult([this, alive](const std::string& id, const std::string& title, ExamAnchorWnd::Done done) {
        if (alive.IsValid()) OpenExamResult(id, title, std::move(done));
    });
    wnd->UpdateList(room->anchorExams);
    // Rooms of the secret kind open the window in mode 1, all others in mode 0.
    wnd->ShowWindowCentered(room->dataSource == IExamService::kSecretRoomKind ? 1 : 0);
    // The window is handed a loader, not a list, and calls it with the completion it wants
    // answered. QueryAnchorExamList does the query and passes the exams back through that
    // completion.
    wnd->RequestList([this, alive](ExamAnchorWnd::ListDone done) {
        // The window is still answered when this object is gone, with code 1 and no exams, so its
        // request does not stay open.
        if (!alive.IsValid()) return done(1, "", {});
        QueryAnchorExamList(std::move(done));
    });
}

void RoomExams::OpenExamViewerWnd() {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->identity != Member_Viewer || !host_.Services().wndManager) return;
    auto* wnd = IWndManager::GetOrCreate<ExamViewerWnd>(host_.Services().wndManager,
                                                        host_.View() ? host_.View()->GetDialogOwner() : nullptr);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    // The callback brings only an id and a title, so it goes through the form of OpenExamPage that
    // has nobody to answer.
    wnd->SetOnOpenExam([this, alive](const std::string& id, const std::string& title) {
        if (alive.IsValid()) OpenExamPageNoCallback(id, title);
    });
    // QueryViewerExamList serves this loader and the timed refresh in StartExamListRefresh, so the
    // header's exam count is renewed on both occasions.
    wnd->RequestList([this, alive](ExamViewerWnd::ListDone done) {
        if (!alive.IsValid()) return done(1, "", {});
        QueryViewerExamList(std::move(done));
    });
    wnd->ShowWindowCentered();
}

// ---- Questionnaires ----

void RoomExams::PublishQuestionnaire(const std::string& queId, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // Code 1 with an empty text stands for a request that was never sent. The service's own codes
    // and texts are passed on unchanged further down.
    if (!room || !host_.Services().queService) return Complete(done, 1, "");
    // The reply uses nothing but the completion, so it needs no token and reaches the window even
    // after this object is gone.
    host_.Services().queService->PublishQue(room->roomId, queId,
                                            [done](int code, std::string text) { Complete(done, code, text); });
}

// Fetches the statistics and opens them in a window. Once the service replies, `done` gets 0 on
// each path: it says the request is over, not that it worked. A failure is told to the user by the
// message box instead.
void RoomExams::QueryQuestionnaireResult(const std::string& queId, const std::string& title, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().queService) return;
    host_.Services().queService->QueryIntgStatic(
        room->roomId, queId,
        [this, alive = alive_.Token(), queId, title, done](int code, std::string, int totalSubmit,
                                                           const std::vector<QueResult*>& questions) {
            if (!alive.IsValid()) return Complete(done, 0, "");
            const win::HWND owner = host_.View() ? host_.View()->GetDialogOwner() : nullptr;
            if (code != 0) {
                MyMsgBox::Show(owner, kTextStatFailed, L"", 0);
                return Complete(done, 0, "");
            }
            // Each request shows its statistics in a window of its own.
            if (auto* old = IWndManager::Find<ResultDetailWnd>(host_.Services().wndManager)) old->Close();
            auto* wnd = host_.Services().wndManager
                            ? IWndManager::GetOrCreate<ResultDetailWnd>(host_.Services().wndManager, owner)
                            : nullptr;
            if (wnd) {
                m_pResultDetailWnd = wnd;
                // The handler clears the pointer only if it still names this window. If an older
                // window is destroyed after a newer one was stored, the newer pointer stays.
                wnd->destroyHandlers += [this, alive, wnd] {
                    if (alive.IsValid() && m_pResultDetailWnd == wnd) m_pResultDetailWnd = nullptr;
                };
                wnd->SetData(questions);
                // Choosing a question in the statistics leads to ShowQuestionAnswers. The
                // questionnaire's id is captured because the question is looked up by both ids.
                wnd->Show(title, totalSubmit, [this, alive, queId](QueResult* question) {
                    if (alive.IsValid() && question) ShowQuestionAnswers(queId, question);
                });
            }
            Complete(done, 0, "");
        });
}

void RoomExams::ShowQuestionAnswers(const std::string& queId, QueResult* question) {
    const win::HWND owner = host_.View() ? host_.View()->GetDialogOwner() : nullptr;
    // The mark sits on the question, not on this object: a second click on the same question gets
    // the busy message, while another question can be asked for in the meantime.
    if (question->detailPending) {
        MyMsgBox::Show(owner, kTextBusy, L"", 0);
        return;
    }
    if (!host_.Services().queService) return;
    question->detailPending = true;
    // The reply below uses the raw pointer, and the statistics window may be closed before it
    // comes. This reference keeps the question alive until then.
    question->AddRef();
    host_.Services().queService->QueryIntgStaticDetail(
        queId, question->questionId,
        [this, alive = alive_.Token(), question](int code, std::string, const std::vector<SectionUnit*>& answers) {
            // The mark, the title and the release come before the token test on purpose: the
            // reference must be given back even when this object is gone. The title is copied
            // first because the question may not outlive Release.
            question->detailPending = false;
            const std::string title = question->question;
            question->Release();
            if (!alive.IsValid()) return;
            const win::HWND owner = host_.View() ? host_.View()->GetDialogOwner() : nullptr;
            if (code != 0) {
                MyMsgBox::Show(owner, kTextDetailFailed, L"", 0);
                return;
            }
            // One answer window at a time: the one for the previous question is closed before the
            // next is made.
            if (auto* old = IWndManager::Find<QueResultWnd>(host_.Services().wndManager)) old->Close();
            auto* wnd = host_.Services().wndManager
                            ? IWndManager::GetOrCreate<QueResultWnd>(host_.Services().wndManager, owner)
                            : nullptr;
            if (!wnd) return;
            m_pQueResultWnd = wnd;
            // Same rule as for the statistics window: a window clears the pointer only while it is
            // the one stored.
            wnd->destroyHandlers += [this, alive, wnd] {
                if (alive.IsValid() && m_pQueResultWnd == wnd) m_pQueResultWnd = nullptr;
            };
            wnd->SetData(answers);
            wnd->ShowQuestion(title);
        });
}

// Page windows are kept per questionnaire id, so two questionnaires can be open side by side while
// the same one is not opened twice.
void RoomExams::OpenQuestionnairePage(const std::string& queId, const std::string& /*title*/) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager || !host_.Services().userSession) return;
    const win::HWND owner = host_.View() ? host_.View()->GetDialogOwner() : nullptr;
    if (const WndGroup* pages = host_.Services().wndManager->FindGroup(IWndManager::KeyOf<QueMainWnd>())) {
        auto* open = dynamic_cast<QueMainWnd*>(pages->Find(queId));
        // A page that is already open is only centred and shown again. It is not loaded anew,
        // which would drop what the viewer has filled in so far.
        if (open && open->IsWindow()) {
            open->CenterWindow(owner);
            open->SetWindowPos(nullptr, 0, 0, 0, 0, kShowInPlace);
            return;
        }
    }
    auto* wnd = IWndManager::GetOrCreate<QueMainWnd>(host_.Services().wndManager, owner, queId);
    if (!wnd) return;
    // Answering changes what the viewer has left to do: the list is asked for again once the page is gone.
    wnd->destroyHandlers += [this, alive = alive_.Token(), held = Hold(room)] {
        if (!alive.IsValid() || !host_.Services().chatRoom) return;
        // The reply captures the hold as well, because the handler that owns the first copy may be
        // destroyed together with its window before the reply arrives.
        host_.Services().chatRoom->QueryViewerQuestionnaires(held.get(), [this, alive, held](int code, std::string) {
            if (alive.IsValid()) OnViewerQuestionnairesRefreshed(code);
        });
    };
    const SessionUserInfo& user = host_.Services().userSession->GetUserInfo();
    // The page is told who answers and where: the user's id and session id come from the session,
    // the room id from the current room.
    wnd->OpenQuestionnaire(queId, user.userId, user.sid, room->roomId);
}

// Shared by the questionnaire and the exam reward windows, whose balance line and pay button work
// alike. It is called before either window is shown, so both callbacks are in place when the user
// can act.
void RoomExams::WireRewardBalance(PacketConfigWnd* wnd) {
    const base::WeakToken::Ref alive = alive_.Token();
    wnd->SetOnRefresh([this, alive](PacketConfigWnd::BalanceDone balance) {
        // The window gets an answer in this case too: code 1 and a balance of 0.
        if (!alive.IsValid() || !host_.Services().chatRoom) return balance(1, "", 0);
        host_.Services().chatRoom->QueryAccountBalance(
            [balance](int code, std::string text, int coins, int) { balance(code, text, coins); });
    });
    wnd->SetOnPay([this, alive](PacketConfigWnd::Done paid) {
        if (alive.IsValid()) OpenRewardPayPage(std::move(paid));
    });
}

// Opens the reward window of one questionnaire. `done` belongs to the list window and can be
// called several times: after a configuration, after a refund, and with code 2 when the window is
// destroyed. A receiver must not treat its first call as the last.
void RoomExams::SetUpQueReward(const std::string& queId, int moneyFen, int count, QueRewardDone done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager) return;
    auto* list = IWndManager::Find<QueAnchorWnd>(host_.Services().wndManager);
    // The owner is the questionnaire list when it is open, so the reward window stays above it;
    // then the view's dialog owner; then none.
    const win::HWND owner = list ? list->GetHwnd() : host_.View() ? host_.View()->GetDialogOwner() : nullptr;
    auto* wnd = IWndManager::GetOrCreate<QueConfigPacketWnd>(host_.Services().wndManager, owner, queId);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    // Id and name are copied because the callbacks run later, when the room pointer may no longer
    // be valid. The reward thus stays with the room it was opened in.
    const std::string roomId = room->roomId;
    const std::string roomName = room->roomName;
    WireRewardBalance(wnd);
    wnd->SetOnConfig([this, alive, roomId, roomName, done](const std::string& id, int money, int packets,
                                                           PacketConfigWnd::Done configured) {
        if (!alive.IsValid() || !host_.Services().queService || !host_.Services().userSession) return configured(1, "");
        // The packet is sent under the user's name, taken at this moment and not when the window
        // opened.
        host_.Services().queService->ConfigQueRedPacket(
            roomId, roomName, id, host_.Services().userSession->GetPersonInfo().userName, money, packets,
            [configured, done, money, packets](int code, std::string text, std::string packetId, int, int) {
                // The reward window hears the result first and the list second. The list is given
                // the amounts that were asked for; the two numbers in the reply are not used.
                configured(code, text);
                if (done) done(code, text, packetId, money, packets);
            });
    });
    wnd->SetOnReconfig([this, alive, roomId, done](const std::string& id, PacketConfigWnd::Done refunded) {
        if (!alive.IsValid() || !host_.Services().queService) return refunded(1, "");
        // After a refund the list gets the code with an empty packet id and zero amounts, while
        // the service's text goes only to the reward window.
        host_.Services().queService->RefundQueRedPacket(roomId, id, [refunded, done](int code, std::string text) {
            refunded(code, text);
            if (done) done(code, "", "", 0, 0);
        });
    });
    // Runs on each closing, also after a successful configuration: the list may see 0 first and
    // then 2.
    wnd->destroyHandlers += [done] {
        if (done) done(kCodeClosed, kTextConfigClosed, "", 0, 0);
    };
    // Both values must be positive to count as an existing reward. With 500 fen and 10 packets the
    // configured page opens; with 500 and 0 the empty form does.
    if (moneyFen > 0 && count > 0) {
        wnd->ShowConfigured(moneyFen, count);
    } else {
        wnd->ShowConfigPage();
    }
}

// ---- Exams ----

void RoomExams::SetUpExamReward(const std::string& examId, int moneyFen, int count, int limitScore, int totalScore,
                                ExamRewardDone done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager) return;
    // Built like SetUpQueReward, with the exam list as the preferred owner and one window per exam
    // id.
    auto* list = IWndManager::Find<ExamAnchorWnd>(host_.Services().wndManager);
    const win::HWND owner = list ? list->GetHwnd() : host_.View() ? host_.View()->GetDialogOwner() : nullptr;
    auto* wnd = IWndManager::GetOrCreate<ExamConfigPacketWnd>(host_.Services().wndManager, owner, examId);
    if (!wnd) return;
    const base::WeakToken::Ref alive = alive_.Token();
    const std::string roomId = room->roomId;
    const std::string roomName = room->roomName;
    WireRewardBalance(wnd);
    wnd->SetOnConfig([this, alive, roomId, roomName, done](const std::string& id, int money, int packets, int limit,
                                                           PacketConfigWnd::Done configured) {
        if (!alive.IsValid() || !host_.Services().examService || !host_.Services().userSession)
            return configured(1, "");
        // The limit score goes to the service and back to the list along with money and packets,
        // so the list's row can show the values the user entered.
        host_.Services().examService->ConfigExamRedPacket(
            roomId, roomName, id, host_.Services().userSession->GetPersonInfo().userName, money, packets, limit,
            [configured, done, money, packets, limit](int code, std::string text, std::string packetId, int, int, int) {
                configured(code, text);
                if (done) done(code, text, packetId, money, packets, limit);
            });
    });
    wnd->SetOnReconfig([this, alive, roomId, done](const std::string& id, PacketConfigWnd::Done refunded) {
        if (!alive.IsValid() || !host_.Services().examService) return refunded(1, "");
        // A refund clears the limit as well: the list receives three zeros, one more than for a
        // questionnaire.
        host_.Services().examService->RefundExamRedPacket(roomId, id, [refunded, done](int code, std::string text) {
            refunded(code, text);
            if (done) done(code, "", "", 0, 0, 0);
        });
    });
    // The completion is captured without a token because the handler touches nothing of this
    // object.
    wnd->destroyHandlers += [done] {
        if (done) done(kCodeClosed, kTextConfigClosed, "", 0, 0, 0);
    };
    if (moneyFen > 0 && count > 0) {
        wnd->ShowConfigured(moneyFen, count, limitScore, totalScore);
    } else {
        // The total score is needed in the empty form too. The limit score has no meaning before a
        // reward exists, so it is passed only to the configured page.
        wnd->ShowConfigPage(totalScore);
    }
}

void RoomExams::OpenRewardPayPage(ResultCallback done) {
    if (!host_.Services().chatRoom) return Complete(done, 1, kTextNetworkInvalid);
    host_.Services().chatRoom->QueryRechargeUrl(
        [this, alive = alive_.Token(), done](int code, std::string, std::string url) {
            if (!alive.IsValid()) return Complete(done, 1, kTextNetworkInvalid);
            // Stays null if the address query failed, there is no window manager, or the window
            // could not be made. One branch below then handles all three.
            ChargeRiceWnd* charge = nullptr;
            if (code == 0 && host_.Services().wndManager) {
                charge = IWndManager::GetOrCreate<ChargeRiceWnd>(
                    host_.Services().wndManager, host_.View() ? host_.View()->GetHwnd() : nullptr, kChargeName);
            }
            if (!charge) {
                // The reward window is answered before the tip appears, with the same code and
                // text as the other failures of this method.
                Complete(done, 1, kTextNetworkInvalid);
                PopupTip::Show(std::string(kTextNetwork), PopupTip::kWarning, kToastMs, nullptr);
                return;
            }
            charge->LoadPayPage(url);
            // The answer comes when the pay window is destroyed. Code 0 says that it was closed,
            // not that anything was paid; the balance has to be asked for again to know.
            charge->destroyHandlers += [done] { Complete(done, 0, kTextPayClosed); };
        });
}

// Loads the covers of both questionnaire lists through the user file service. An empty `done` is
// allowed, and without the service it gets false and an empty path.
void RoomExams::GetAvatarFile(const std::string& url, CoverDone done) {
    if (!host_.Services().userFiles) {
        if (done) done(false, "");
        return;
    }
    host_.Services().userFiles->GetAvatar(kAvatarOriginal, base::Url(url),
                                          [done](int code, std::string, SvrFile* file) {
                                              if (!done) return;
                                              // Both conditions are needed: a reply with code 0
                                              // but no file counts as a failure, and the path is
                                              // read only after the pointer was tested.
                                              const bool ok = code == 0 && file != nullptr;
                                              done(ok, ok ? file->GetLocalPath() : std::string());
                                          });
}

void RoomExams::PushExam(const std::string& examId, ExamPushDone done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().examService) {
        if (done) done(1, "", "");
        return;
    }
    // The room's data source is passed along with the ids, and the id in the reply goes back to
    // the list as a third value that the plain completion has no place for.
    host_.Services().examService->PushExam(room->roomId, examId, room->dataSource,
                                           [done](int code, std::string text, std::string pushedId) {
                                               if (done) done(code, text, pushedId);
                                           });
}

void RoomExams::OpenExamResult(const std::string& examId, const std::string& title, ResultCallback done) {
    thread_.Check();
    // Without a room there is no result page to show.
    const ChatRoomDetail* room = host_.CurRoom();
    // Unlike OpenQuestionnairePage, this answers its caller when it cannot start, since the list
    // window is waiting for the completion.
    if (!room || !host_.Services().wndManager) return Complete(done, 1, "");
    auto* wnd = IWndManager::GetOrCreate<ExamResultWnd>(
        host_.Services().wndManager, host_.View() ? host_.View()->GetDialogOwner() : nullptr, examId);
    if (!wnd) return Complete(done, 1, "");
    // The caller stays unanswered while the results are on screen and gets 0 when the window is
    // destroyed. A repeated call for the same exam finds the open window and adds its own handler,
    // so each caller is answered at that moment.
    wnd->destroyHandlers += [done] { Complete(done, 0, ""); };
    wnd->OpenExam(examId, title, room->roomId);
}

void RoomExams::OpenExamPageNoCallback(const std::string& examId, const std::string& examName) {
    // The empty completion is accepted by Complete, which skips it.
    OpenExamPage(examId, examName, nullptr);
}

void RoomExams::OpenExamPage(const std::string& examId, const std::string& title, ResultCallback done) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().wndManager) return;
    const WndGroup* pages = host_.Services().wndManager->FindGroup(IWndManager::KeyOf<ExamMainWnd>());
    // Windows are kept per exam id. The cast gives null for a window of another type, and the code
    // then takes the road of a new page.
    auto* wnd = pages ? dynamic_cast<ExamMainWnd*>(pages->Find(examId)) : nullptr;
    // The destroy handler is attached only to a window made here. An open page found above already
    // has one, so its closing starts a single refresh.
    if (!wnd) {
        wnd = IWndManager::GetOrCreate<ExamMainWnd>(host_.Services().wndManager,
                                                    host_.View() ? host_.View()->GetDialogOwner() : nullptr, examId);
        if (!wnd) return;
        // A handed-in paper changes the viewer's list: it is asked for again a few times while the platform scores.
        wnd->destroyHandlers += [this, alive = alive_.Token()] {
            if (alive.IsValid()) StartExamListRefresh();
        };
    }
    // Called for an open page as well, so a second click leads it to the exam again. The
    // questionnaire page differs: there an open window is only brought back.
    wnd->OpenExam(examId, title, room->roomId);
    // Answered as soon as the page has been told to open, without waiting for the exam to be
    // handed in.
    Complete(done, 0, "");
}

void RoomExams::StartExamListRefresh() {
    if (!host_.Services().timer) return;
    // One refresh at a time: a new one replaces the running one.
    if (m_examListTimer != 0) host_.Services().timer->KillTimer(m_examListTimer);
    m_examListTimer = 0;
    // The end callback needs the timer's id, which SetTimer returns only after that callback was
    // built. The shared slot is filled by the return value and read when the callback runs.
    auto id = std::make_shared<uint64_t>(0);
    const base::WeakToken::Ref alive = alive_.Token();
    *id = host_.Services().timer->SetTimer(
        kExamListRefreshMs, kExamListRefreshTicks,
        [this, alive](uint64_t tick) {
            if (!alive.IsValid()) return;
            auto* list = IWndManager::Find<ExamViewerWnd>(host_.Services().wndManager);
            // The window is asked to reload itself through the same loader as at its opening. If
            // the list has been closed there is nothing to refresh, and the timer is stopped
            // before its ticks run out.
            if (list && list->IsWindow()) {
                list->RequestList([this, alive](ExamViewerWnd::ListDone done) {
                    if (!alive.IsValid()) return done(1, "", {});
                    QueryViewerExamList(std::move(done));
                });
                return;
            }
            // The tick callback is given its own timer's id, so it stops exactly the timer that
            // called it.
            if (host_.Services().timer) host_.Services().timer->KillTimer(tick);
            // Compared before clearing, because a newer refresh may already have stored its id
            // here.
            if (m_examListTimer == tick) m_examListTimer = 0;
        },
        [this, alive, id] {
            // Runs when the ticks are used up. Without the comparison, an old timer ending late
            // would erase the id of its replacement, and UnLoad could then no longer stop that
            // one.
            if (alive.IsValid() && m_examListTimer == *id) m_examListTimer = 0;
        });
    m_examListTimer = *id;
}

void RoomExams::QueryAnchorExamList(ExamListDone done) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) {
        if (done) done(1, "", {});
        return;
    }
    // The service fills the record it was given, and the exams are read from the same held record.
    // They are passed on with any code, so after a failure the window gets the list as the record
    // has it, next to the code.
    host_.Services().chatRoom->QueryAnchorExams(room, [done, held = Hold(room)](int code, std::string text) {
        if (done) done(code, text, held->anchorExams);
    });
}

void RoomExams::QueryViewerExamList(ExamListDone done) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom) {
        if (done) done(1, "", {});
        return;
    }
    host_.Services().chatRoom->QueryViewerExams(
        room, [this, alive = alive_.Token(), done, held = Hold(room)](int code, std::string text) {
            // The header's count is renewed whatever the code, and it counts for the room that is
            // current now. Only this step depends on the token.
            if (alive.IsValid() && host_.View()) host_.View()->Header().SetExamCount(host_.UndoExamCount());
            // The list comes from the held record, not from this object, so the window is answered
            // even if the object is gone by then.
            if (done) done(code, text, held->viewerExams);
        });
}
