/*
 * Runs the live quiz of a room, as a pass quiz or as a person or team competition, by connecting
 * the quiz service with the quiz windows. Windows call back into the manager for each step; the
 * step goes to the platform and is then passed on, by an assistant as a message to the live anchor
 * and by the live anchor as a stream notice. The service's events bring those notices back in, and
 * the On... handlers open, update or close the matching windows. Windows are looked up in the
 * registry at each step, and asynchronous completions test a weak token before they use the
 * manager. Load must come first, and BindMainWnd supplies the main window that parents and owns
 * the others.
 */
#include "Manager/LiveAnswerManager.h"

#include <memory>
#include <utility>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/LiveAnswer/AnswerResult.h"
#include "Service/LiveAnswer/CompeteRankInfo.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/LiveAnswer/LiveQueInfo.h"
#include "Service/LiveAnswer/QueUnit.h"
#include "Service/LiveAnswer/RankInfo.h"
#include "Service/LiveAnswer/ReGetQueInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/LiveAnswer/LiveAnswerCompetition.h"
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerOverGame.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerSendAnswer2Viewer.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/LiveAnswer/LiveAnswerTeamAward.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RoomViewFactory.h"

namespace {

// Quiz steps reported to the platform.
constexpr int kStepPublished = 1002;
constexpr int kStepRanked = 1003;
// The pass quiz reports its ranking under this step, while a competition reports its published
// results under kStepRanked.
constexpr int kStepPassRanked = 1004;
// Also compared with the status that ReAccess returns, to recognise a team competition that had
// already ended.
constexpr int kStepEnded = 1005;
// Access types of the team ranks: the list's ranking tab, the award.
constexpr int kRanksForList = 1;
constexpr int kRanksForAward = 2;
// Quiz kinds (the room's answerType) beside the pass quiz.
constexpr int kPersonCompetition = 2;
constexpr int kTeamCompetition = 3;
// Values of ChatRoomDetail::identity. Several anchors may share identity 1, so the one who is live
// is told by user id, in IsLiveAnchor.
constexpr int kAnchor = 1;
constexpr int kAssistant = 4;

// Holds one counted reference for as long as a callback that captured it lives.
template <class Record>
std::shared_ptr<Record> Hold(Record* record) {
    // A null record takes no reference, yet the shared_ptr still runs its deleter with null at the
    // end.
    if (record) record->AddRef();
    return std::shared_ptr<Record>(record, [](Record* r) { base::SafeRelease(r); });
}

}  // namespace

// Fetches the services and subscribes to their events. The quiz steps below use the service
// pointer without testing it again.
void LiveAnswerManager::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    chat_ = Get<IChatRoom>();
    registry_ = Get<IWndManager>();
    av_ = Get<IAVService>();
    session_ = Get<IUserSession>();
    live_ = Get<ILiveAnswer>();
    // The subscriptions stay until the process ends; a handler that fires after the module went does nothing.
    const base::WeakToken::Ref alive = alive_.Token();
    // Wraps a handler so that it runs only while the module is alive. Arguments are passed by
    // value: strings are copied, but a record pointer is still borrowed, so a handler that needs
    // the record later has to hold it.
    auto guarded = [alive](auto handler) {
        return [alive, handler](auto... args) {
            if (alive.IsValid()) handler(args...);
        };
    };
    if (live_) {
        // The handlers of the first four events act for the live anchor alone and pass the step on
        // to the stream. The handlers with Stream in their names show the step to the others in
        // the room.
        live_->OnStartAnswer += guarded([this](std::string, std::string) { OnStartAnswer(); });
        live_->OnPushQue += guarded([this](QueUnitEx* q) { OnPushQue(q); });
        live_->OnQueAnswer += guarded([this](AnswerResultEx* r) { OnQueAnswer(r); });
        live_->OnRank += guarded([this](RankInfo* r) { OnRank(r); });
        live_->OnStartAnswerStream += guarded([this](std::string, std::string) { OnStartAnswerStream(); });
        live_->OnPushQueStream += guarded([this](QueUnitEx* q) { OnPushQueStream(q); });
        live_->OnQueAnswerStream += guarded([this](AnswerResultEx* r) { OnQueAnswerStream(r); });
        live_->OnRankStream += guarded([this](RankInfo* r) { OnRankStream(r); });
        live_->OnNextQue += guarded([this](QueUnitEx* q) { OnNextQue(q); });
        live_->OnCompeteRank += guarded([this](RankInfo* r) { OnCompeteRank(r); });
    }
    if (av_)
        av_->OnFirstRemoteFrame +=
            guarded([this](std::string userId, int first, int) { OnFirstRemoteFrame(userId, first); });
}

// ---- Room facts and windows -------------------------------------------------------------------------------------

ChatRoomDetail* LiveAnswerManager::Room() const { return chat_ ? chat_->GetCurRoom() : nullptr; }

std::string LiveAnswerManager::OwnId() const { return session_ ? session_->GetUserInfo().userId : std::string(); }

// The empty test matters: without a session the own id is empty too, and would otherwise match a
// room in which nobody is live.
bool LiveAnswerManager::IsLiveAnchor(const ChatRoomDetail& room) const {
    return !room.liveAnchor.userId.empty() && room.liveAnchor.userId == OwnId();
}

// Goes by role and not by user id, so every assistant in the room passes. IsSponsor is the test
// that picks out the one user who operates the pass quiz.
bool LiveAnswerManager::IsAssistant(const ChatRoomDetail& room) { return room.identity == kAssistant; }

// The sponsor is the user recorded as having started the pass quiz. An empty id matches nobody, so
// before the start there is no sponsor.
bool LiveAnswerManager::IsSponsor(const ChatRoomDetail& room) const {
    return !room.sponsorAnswerUser.empty() && room.sponsorAnswerUser == OwnId();
}

// This and the next two answer null while no main window is bound, so windows and toasts then get
// no parent or owner.
toolkit::SWindow* LiveAnswerManager::Master() const { return mainWnd_ ? mainWnd_->GetLiveRoomMaster() : nullptr; }

toolkit::SWindow* LiveAnswerManager::MainRoot() const { return mainWnd_ ? mainWnd_->GetHostWnd() : nullptr; }

win::HWND LiveAnswerManager::MainHwnd() const { return mainWnd_ ? mainWnd_->GetHwnd() : nullptr; }

void LiveAnswerManager::Warn(const std::string& text) const {
    PopupTip::Show(text, PopupTip::kWarning, kToastMs, MainHwnd());
}

void LiveAnswerManager::Toast(const std::string& text) const {
    PopupTip::Show(text, PopupTip::kNormal, kToastMs, MainHwnd());
}

template <class Wnd>
Wnd* LiveAnswerManager::Find() const {
    // The registry is the one source of open windows. Completions look a window up again through
    // here instead of keeping a pointer that the user may have closed.
    const WndEntry* entry = registry_ ? registry_->FindWnd(IWndManager::KeyOf<Wnd>()) : nullptr;
    return entry ? dynamic_cast<Wnd*>(entry->wnd) : nullptr;
}

template <class Wnd>
void LiveAnswerManager::CloseWnd() const {
    if (Wnd* wnd = Find<Wnd>()) wnd->Close();
}

IRoomView* LiveAnswerManager::BindMainWnd() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    IRoomView* wnd = roomview::GetOrCreate(registry_);
    // The handler is added only when the window differs from the bound one, so repeated calls do
    // not pile up handlers on it.
    if (wnd && wnd != mainWnd_) {
        // Toasts and windows of a step that ends after the main window went get no owner.
        const base::WeakToken::Ref alive = alive_.Token();
        wnd->DestroyHandlers() += [this, alive, wnd] {
            // The comparison keeps the late destruction of an old main window from clearing the
            // pointer to a newer one.
            if (alive.IsValid() && mainWnd_ == wnd) mainWnd_ = nullptr;
        };
    }
    mainWnd_ = wnd;
    return mainWnd_;
}

// ---- Start, load, resume ----------------------------------------------------------------------------------------

void LiveAnswerManager::StartLiveAnswer() {
    // Entry point for the quiz button. It turns away a start that collides with another room
    // activity, then checks readiness, then branches by the kind of quiz.
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = Room();
    if (!room) return;
    // Once the quiz is over the button leads to its results, so open hand raising, sign-in or
    // discussion no longer stands in the way. The first conflict found is the one warned about.
    if (room->answerStatus != ILiveAnswer::kRoomQuizOver) {
        if (room->viewerApplyOpen) return Warn(kStopRaiseHand);
        if (room->signInOpen) return Warn(kStopSignIn);
        if (room->discussStatus != Discuss_None) return Warn(kStopDiscussion);
    }
    if (!CheckQuizReady(*room)) return;
    if (room->answerType == ILiveAnswer::kPassQuiz) {
        StartPassQuiz();
    } else {
        StartCompetition();
    }
}

// A true answer guarantees that the quiz description is loaded, which OpenPassQuiz relies on when
// it reads the description without a further test.
bool LiveAnswerManager::CheckQuizReady(const ChatRoomDetail& room) {
    // A pending resume counts as missing information, so a new start cannot run into the restoring
    // of an old state.
    if (!live_ || !live_->GetLiveQueInfo() || resumePending_) {
        Warn(kInfoPending);
        return false;
    }
    // An assistant does not need a camera of their own: they need a live anchor whose stream
    // arrives here. Everyone else must have their own camera push started.
    if (IsAssistant(room)) {
        if (room.liveAnchor.userId.empty() || !av_ || !av_->HasRemoteStream()) {
            Warn(kNoLiveAnchor);
            return false;
        }
    } else if (!av_ || av_->GetCameraPushState() != AVCAMERA_PUSH_START) {
        Warn(kNotPushing);
        return false;
    }
    return true;
}

void LiveAnswerManager::LoadLiveAnswerInfo(std::string roomId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const ChatRoomDetail* room = Room();
    // The id is compared because the room may have changed since the load was requested. Answer
    // type 0 loads nothing.
    if (!room || room->roomId != roomId || room->answerType == 0) return;
    if (room->identity != kAnchor && room->identity != kAssistant) return;
    // No completion is passed; the later steps read the description through GetLiveQueInfo and
    // treat null as not ready.
    live_->GetLiveAnswerInfo(roomId, nullptr);
}

// Restores the quiz after the user comes back into a room. From here until the completion runs,
// CheckQuizReady refuses a start, so every path of the resume methods has to call its completion.
void LiveAnswerManager::ResumeLiveAnswer(std::string roomId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    resumePending_ = true;
    const ChatRoomDetail* room = Room();
    const int kind = room ? room->answerType : 0;
    base::WeakToken::Ref alive = alive_.Token();
    Completion clear = [this, alive](int, const std::string&) {
        if (alive.IsValid()) resumePending_ = false;
    };
    // Without a room the kind is 0, which falls to the default case and lifts the block at once.
    switch (kind) {
        case ILiveAnswer::kPassQuiz:
            return ResumePassQuiz(roomId, std::move(clear));
        case kPersonCompetition:
            return ResumePersonCompetition(roomId, std::move(clear));
        case kTeamCompetition:
            return ResumeTeamCompetition(roomId, std::move(clear));
        default:
            resumePending_ = false;
    }
}

// An assistant's resume waits for the live anchor's picture: it starts at the first frame whose
// sender is the live anchor. Frames of other users, and calls with `first` other than 1, are
// ignored.
void LiveAnswerManager::OnFirstRemoteFrame(const std::string& userId, int first) {
    const ChatRoomDetail* room = Room();
    if (!room || first != 1 || !IsAssistant(*room)) return;
    if (room->liveAnchor.userId.empty() || userId != room->liveAnchor.userId) return;
    ResumeLiveAnswer(room->roomId);
}

// ---- Steps of a question ----------------------------------------------------------------------------------------

void LiveAnswerManager::PushQuestion(QueUnit* question, Completion done) {
    // An assistant's message to the live anchor goes out before the platform is asked, whereas the
    // live anchor's stream notice waits until the platform has accepted the question.
    ChatRoomDetail* room = Room();
    if (!room || !question) return;
    if (IsAssistant(*room)) live_->SendPushQueMsg(room->roomId, room->liveAnchor.userId, question);
    // Users in neither role send nothing, but their window still gets a success so that it can go
    // on.
    if (!IsLiveAnchor(*room) && !IsAssistant(*room)) {
        if (done) done(0, "");
        return;
    }
    // Keeps the question alive until the platform has answered, even if the window that passed it
    // closes.
    std::shared_ptr<QueUnit> held = Hold(question);
    base::WeakToken::Ref alive = alive_.Token();
    live_->StartAnswer(room->roomId, question, room->answerType,
                       [this, alive, held, done = std::move(done)](int code, std::string text) {
                           if (!alive.IsValid()) return;
                           if (code != 0) {
                               Warn(text);
                               if (done) done(code, text);
                               return;
                           }
                           // The role is read again, because the user may have left the room or
                           // stopped being the live anchor during the request.
                           if (const ChatRoomDetail* now = Room(); now && IsLiveAnchor(*now))
                               live_->SendPushQueStream(held.get(), now->answerType);
                           if (done) done(0, text);
                       });
}

// Fetches the raw result of a question and hands `done` the merged form. The merged record is
// released as soon as `done` returns, so a receiver that wants to keep it must take its own
// reference.
void LiveAnswerManager::CollectAnswers(const std::string& questionId, CollectCompletion done) {
    const ChatRoomDetail* room = Room();
    if (!room) return;
    base::WeakToken::Ref alive = alive_.Token();
    live_->GetQuestionResult(room->roomId, questionId,
                             [this, alive, done = std::move(done)](int code, std::string text, AnswerResult* result) {
                                 if (!alive.IsValid()) return;
                                 if (code != 0) {
                                     Warn(text);
                                     if (done) done(code, text, nullptr);
                                     return;
                                 }
                                 AnswerResultEx* merged = live_->MergeAnswerResultInfo(result);
                                 if (done) done(0, text, merged);
                                 base::SafeRelease(merged);
                             });
}

// Reports the published answer first and passes the result on only after the platform accepted it.
// Without a room or a result, `done` gets code 1.
void LiveAnswerManager::PublishAnswer(AnswerResultEx* result, Completion done) {
    const ChatRoomDetail* room = Room();
    if (!room || !result) {
        if (done) done(1, "");
        return;
    }
    std::shared_ptr<AnswerResultEx> held = Hold(result);
    ReportStatus(
        room->roomId, result->questionId, kStepPublished,
        [this, held](const ChatRoomDetail& now) {
            // The assistant's message reaches the live anchor, whose OnQueAnswer sends the stream
            // notice; the live anchor sends that notice directly from here.
            if (IsAssistant(now)) {
                live_->SendQueAnswerMsg(now.roomId, now.liveAnchor.userId, held.get());
            } else if (IsLiveAnchor(now)) {
                live_->SendQueAnswerStream(held.get(), now.answerType);
            }
        },
        std::move(done));
}

// Shared by the steps that report a status and then tell others. `relay` runs only after a success
// and while a room is current, and gets that room as it is now. A failure skips it and shows no
// warning, leaving that to `done`.
void LiveAnswerManager::ReportStatus(const std::string& roomId, const std::string& questionId, int status,
                                     std::function<void(const ChatRoomDetail&)> relay, Completion done) {
    base::WeakToken::Ref alive = alive_.Token();
    live_->UpAnswerStatus(roomId, questionId, status,
                          [this, alive, relay = std::move(relay), done = std::move(done)](int code, std::string text) {
                              if (!alive.IsValid()) return;
                              if (code != 0) {
                                  if (done) done(code, text);
                                  return;
                              }
                              if (const ChatRoomDetail* now = Room()) relay(*now);
                              if (done) done(0, "ok");
                          });
}

// ---- Pass quiz --------------------------------------------------------------------------------------------------

void LiveAnswerManager::StartPassQuiz() {
    // Status 0 opens or joins the quiz, and a finished quiz shows its ranking. In any other status
    // the button does nothing.
    const ChatRoomDetail* room = Room();
    if (!room) return;
    if (room->answerStatus == 0) return OpenPassQuiz();
    if (room->answerStatus == ILiveAnswer::kRoomQuizOver) ShowPassList(true, nullptr);
}

// Opens or reuses the question window. Both roles can collect answers, but only the operator gets
// the callbacks that push, publish, finish and move on, so an observer's window follows the quiz
// without steering it.
LiveAnswerDoingAnswer* LiveAnswerManager::OpenQuestionWindow(bool asOperator, toolkit::SWindow* parent) {
    LiveAnswerDoingAnswer* wnd = GetOrCreateBox<LiveAnswerDoingAnswer>(registry_, parent ? parent : Master());
    if (!wnd) return nullptr;
    wnd->onCollectAnswers = [this](const std::string& id, CollectCompletion done) {
        CollectAnswers(id, std::move(done));
    };
    if (asOperator) {
        wnd->onPushQuestion = [this](QueUnit* q, Completion done) { PushQuestion(q, std::move(done)); };
        wnd->onPublishAnswer = [this](AnswerResultEx* r, Completion done) { PublishAnswer(r, std::move(done)); };
        wnd->onFinish = [this](bool fromStart, Completion done) { ShowPassList(fromStart, std::move(done)); };
        wnd->onNextQuestion = [this](QueUnit* q, Completion done) { NextQuestion(q, std::move(done)); };
    }
    // The second argument is 1 for the operator and 0 for an observer.
    wnd->SetQuizInfo(live_->GetLiveQueInfo(), asOperator ? 1 : 0);
    return wnd;
}

void LiveAnswerManager::ShowFirstQuestion(LiveAnswerDoingAnswer* wnd) {
    const LiveQueInfo* info = live_->GetLiveQueInfo();
    // Accepts a null window, so callers can pass the result of OpenQuestionWindow straight in. A
    // missing or empty quiz shows nothing.
    if (wnd && info && !info->questionList.empty()) wnd->ShowQuestionById(info->questionList.front()->questionId);
}

void LiveAnswerManager::OpenPassQuiz() {
    // A start dialog that is already open is brought up again instead of being made twice.
    if (LiveAnswerStartAnswer* dialog = Find<LiveAnswerStartAnswer>()) {
        dialog->ShowWindow(win::SW_SHOWNORMAL);
        return;
    }
    ChatRoomDetail* room = Room();
    if (!room) return;
    // Someone has already started this quiz: its sponsor gets the operator's window back, and
    // anybody else an observer's window set to the first question.
    if (!room->sponsorAnswerUser.empty()) {
        const bool asOperator = IsSponsor(*room);
        LiveAnswerDoingAnswer* wnd = OpenQuestionWindow(asOperator);
        if (!asOperator) ShowFirstQuestion(wnd);
        return;
    }
    if (!CheckQuizReady(*room)) return;
    LiveQueInfo* info = live_->GetLiveQueInfo();
    LiveAnswerStartAnswer* dialog = GetOrCreateBox<LiveAnswerStartAnswer>(registry_, Master());
    if (!dialog) return;
    // The dialog may outlive the room and the description: its callback keeps the room's id and acts only while
    // that room is still current.
    std::shared_ptr<LiveQueInfo> quiz = Hold(info);
    base::WeakToken::Ref alive = alive_.Token();
    auto onStart = [this, alive, quiz, roomId = room->roomId](int code, const std::string&) {
        if (alive.IsValid()) OnStartPressed(roomId, code);
    };
    // Price type "1" shows the reward as the description's text; every other value shows the
    // amount set for the room.
    if (info->priceType == "1") {
        dialog->ShowOfflineReward(info->activityName, info->priceContent, std::move(onStart));
    } else {
        dialog->ShowCashReward(info->activityName, room->answerPayPrice, std::move(onStart));
    }
}

// Code 1 is the start button, and any other code ends here. The room and the role are checked
// again because the dialog may have stayed open for a long time.
void LiveAnswerManager::OnStartPressed(const std::string& roomId, int code) {
    const ChatRoomDetail* room = Room();
    if (code != 1 || !room || room->roomId != roomId) return;
    if (!IsLiveAnchor(*room) && !IsAssistant(*room)) return;
    base::WeakToken::Ref alive = alive_.Token();
    // The user is recorded as the quiz's starter before anyone is told. If that fails, the dialog
    // stays open with its buttons enabled again, so the user can retry.
    live_->RecordPlanStartAnswerUser(roomId, [this, alive, roomId](int code, std::string text) {
        if (!alive.IsValid()) return;
        LiveAnswerStartAnswer* dialog = Find<LiveAnswerStartAnswer>();
        if (code != 0) {
            if (dialog) dialog->EnableButtons(true);
            Warn(text);
            return;
        }
        const ChatRoomDetail* now = Room();
        if (!now || now->roomId != roomId) return;
        // An assistant asks the live anchor, whose OnStartAnswer then sends the stream notice; the
        // live anchor sends it at once.
        if (IsAssistant(*now)) {
            live_->SendStartAnswerMsg(roomId, now->liveAnchor.userId);
        } else if (IsLiveAnchor(*now)) {
            live_->SendStartAnswerStream();
        }
        if (dialog) dialog->Close();
        // The user who pressed start operates the quiz, so the window opens with the operator's
        // callbacks.
        OpenQuestionWindow(true);
    });
}

void LiveAnswerManager::NextQuestion(QueUnit* question, Completion) {
    const ChatRoomDetail* room = Room();
    // Sent to the room without naming a receiver. OnNextQue acts on it for anchors and assistants
    // other than the sponsor.
    if (room && question) live_->SendNextQueMsg(room->roomId, question);
}

// The publish handler is set before the ranking is shown, and only for callers that may publish;
// OnCompeteRank passes false.
void LiveAnswerManager::ShowRanking(RankInfo* rank, int role, bool withPublish, toolkit::SWindow* parent) {
    LiveAnswerRankinglist* wnd = GetOrCreateBox<LiveAnswerRankinglist>(registry_, parent);
    if (!wnd) return;
    if (withPublish) wnd->SetOnPublishRanking([this](RankInfo* r, Completion done) { PublishRanking(r, done); });
    wnd->ShowRanking(rank, role);
}

// Loads the ranking and swaps the question window for it. From the start button it is just shown,
// with role 0; at the end of a quiz it is also sent to the other staff and shown with role 1.
void LiveAnswerManager::ShowPassList(bool fromStartButton, Completion done) {
    const ChatRoomDetail* room = Room();
    if (!room) return;
    base::WeakToken::Ref alive = alive_.Token();
    live_->GetPassList(room->roomId, [this, alive, fromStartButton, roomId = room->roomId, done = std::move(done)](
                                         int code, std::string text, RankInfo* rank) {
        if (!alive.IsValid()) return;
        if (code != 0) {
            Warn(text);
            if (done) done(code, text);
            return;
        }
        // Received as OnCompeteRank, where staff who are not the sponsor switch to the same
        // ranking.
        if (!fromStartButton) live_->SendCompeteRankMsg(roomId, rank);
        CloseWnd<LiveAnswerDoingAnswer>();
        ShowRanking(rank, fromStartButton ? 0 : 1, true, Master());
    });
}

void LiveAnswerManager::PublishRanking(RankInfo* rank, Completion done) {
    const ChatRoomDetail* room = Room();
    if (!room) {
        if (done) done(1, "");
        return;
    }
    // The window's ranking has to survive until the platform has answered and the relay has sent
    // it.
    std::shared_ptr<RankInfo> held = Hold(rank);
    // The question id is empty because this step concerns the whole quiz and not one question.
    ReportStatus(
        room->roomId, "", kStepPassRanked,
        [this, held](const ChatRoomDetail& now) {
            if (IsAssistant(now)) {
                live_->SendRankMsg(now.roomId, now.liveAnchor.userId, held.get());
            } else if (IsLiveAnchor(now)) {
                live_->SendRankStream(held.get());
            }
        },
        std::move(done));
}

// Decides from the room alone where it can and asks the platform only for a running quiz. Every
// exit calls `done`, since that is what lifts the block on starting.
void LiveAnswerManager::ResumePassQuiz(const std::string& roomId, Completion done) {
    const ChatRoomDetail* room = Room();
    if (!room || room->roomId != roomId) return done(0, "success");
    // Started by someone, but no question has run yet: the window can be restored without asking
    // the platform.
    if (room->answerStatus == 0 && !room->sponsorAnswerUser.empty()) {
        if (!live_->GetLiveQueInfo()) return done(1, "fail");
        const bool asOperator = IsSponsor(*room);
        LiveAnswerDoingAnswer* wnd = OpenQuestionWindow(asOperator);
        if (!asOperator) ShowFirstQuestion(wnd);
        return done(0, "ok");
    }
    // Not started or already over: there is nothing to restore, and that counts as a success.
    if (room->answerStatus != ILiveAnswer::kRoomQuizRunning) return done(0, "success");
    base::WeakToken::Ref alive = alive_.Token();
    live_->ReAccess(roomId, [this, alive, roomId, done](int code, std::string text, ReGetQueInfo* state) {
        // The resume's completion runs even when the module went (it clears the owner's flag only while alive).
        if (!alive.IsValid()) return done(1, "fail");
        OnPassReAccess(roomId, code, text, state, done);
    });
}

// Turns the platform's last known question into a window. A running question is reopened and its
// answers are collected; after a finished one the quiz moves to the next question or, past the
// last, to the ranking.
void LiveAnswerManager::OnPassReAccess(const std::string& roomId, int code, const std::string& text,
                                       ReGetQueInfo* state, const Completion& done) {
    if (code != 0) {
        Warn(text);
        return done(1, "fail");
    }
    const ChatRoomDetail* room = Room();
    if (!room || room->roomId != roomId || !state) return done(1, "fail");
    const LiveQueInfo* info = live_->GetLiveQueInfo();
    const bool asOperator = IsSponsor(*room);
    if (state->answerStatus == QueUnit::kRunning) {
        if (info && info->FindQuestion(state->questionId)) {
            LiveAnswerDoingAnswer* wnd = OpenQuestionWindow(asOperator);
            if (wnd) {
                // The question is shown first, so that the collecting applies to the restored
                // question.
                wnd->ShowQuestionById(state->questionId);
                wnd->CollectAnswersNow();
            }
        }
    } else if (state->answerStatus == QueUnit::kFinished && info && !info->questionList.empty()) {
        const auto& list = info->questionList;
        // With three questions, a finished one at index 1 leads to the question at index 2. At
        // index 2 the sum 3 equals the size, so the ranking opens. An unknown id ends the search
        // at index 3, which matches neither branch and opens nothing.
        size_t index = 0;
        while (index < list.size() && list[index]->questionId != state->questionId) ++index;
        if (index + 1 == list.size()) {
            ShowPassList(false, nullptr);
        } else if (index < list.size()) {
            const std::string nextId = list[index + 1]->questionId;
            if (LiveAnswerDoingAnswer* wnd = OpenQuestionWindow(asOperator)) wnd->ShowQuestionById(nextId);
        }
    }
    done(code, text);
}

// ---- Pass-quiz events -------------------------------------------------------------------------------------------

void LiveAnswerManager::OnStartAnswer() {
    // An assistant has started the quiz: the live anchor passes the start on to the stream and
    // follows as an observer, beginning with the first question.
    const ChatRoomDetail* room = Room();
    if (!room || !IsLiveAnchor(*room)) return;
    live_->SendStartAnswerStream();
    CloseWnd<LiveAnswerStartAnswer>();
    ShowFirstQuestion(OpenQuestionWindow(false));
}

// The live anchor forwards the question to the stream first, whether or not their own question
// window is open, and then starts the answering in that window if there is one.
void LiveAnswerManager::OnPushQue(QueUnitEx* question) {
    const ChatRoomDetail* room = Room();
    if (!room || !IsLiveAnchor(*room)) return;
    live_->SendPushQueStream(question, room->answerType);
    if (LiveAnswerDoingAnswer* wnd = Find<LiveAnswerDoingAnswer>()) {
        wnd->onCollectAnswers = [this](const std::string& id, CollectCompletion done) {
            CollectAnswers(id, std::move(done));
        };
        wnd->StartAnswering();
    }
}

// Forwards the published answer to the stream. The question window is opened if the live anchor
// had closed it, so the result is shown either way.
void LiveAnswerManager::OnQueAnswer(AnswerResultEx* result) {
    const ChatRoomDetail* room = Room();
    if (!room || !IsLiveAnchor(*room)) return;
    live_->SendQueAnswerStream(result, room->answerType);
    LiveAnswerDoingAnswer* wnd = Find<LiveAnswerDoingAnswer>();
    if (!wnd) wnd = OpenQuestionWindow(false);
    if (wnd) wnd->ShowResult(result);
}

// The live anchor publishes an assistant's ranking as their own: PublishRanking reports the step
// and then, in this role, sends the stream notice.
void LiveAnswerManager::OnRank(RankInfo* rank) {
    const ChatRoomDetail* room = Room();
    if (room && IsLiveAnchor(*room)) PublishRanking(rank, nullptr);
}

void LiveAnswerManager::OnNextQue(QueUnitEx* question) {
    const ChatRoomDetail* room = Room();
    // The sponsor is left out because their own window has already moved on; the other anchors and
    // assistants follow as observers.
    if (!room || (room->identity != kAnchor && room->identity != kAssistant) || IsSponsor(*room)) return;
    CloseWnd<LiveAnswerStartAnswer>();
    if (LiveAnswerDoingAnswer* wnd = OpenQuestionWindow(false)) wnd->ShowQuestionById(question->questionId);
}

void LiveAnswerManager::OnCompeteRank(RankInfo* rank) {
    const ChatRoomDetail* room = Room();
    if (!room || (room->identity != kAnchor && room->identity != kAssistant) || IsSponsor(*room)) return;
    CloseWnd<LiveAnswerDoingAnswer>();
    // Shown without the publish handler, since publishing is left to the sponsor.
    ShowRanking(rank, 0, false, MainRoot());
}

void LiveAnswerManager::OnStartAnswerStream() {
    const ChatRoomDetail* room = Room();
    if (!room) return;
    // The start dialog is closed even for the sponsor, whose operator window OnStartPressed opens;
    // the sponsor then stops before an observer's window could replace it.
    CloseWnd<LiveAnswerStartAnswer>();
    if (IsSponsor(*room)) return;
    ShowFirstQuestion(OpenQuestionWindow(false));
}

// Apart from the sponsor there is no role test, so viewers take this path as well. An open window
// is reused, and a new one hangs on the main window's root.
void LiveAnswerManager::OnPushQueStream(QueUnitEx* question) {
    const ChatRoomDetail* room = Room();
    if (!room || IsSponsor(*room)) return;
    CloseWnd<LiveAnswerStartAnswer>();
    LiveAnswerDoingAnswer* wnd = Find<LiveAnswerDoingAnswer>();
    if (!wnd) wnd = OpenQuestionWindow(false, MainRoot());
    if (!wnd) return;
    // The question is chosen before the answering starts, because a window opened just now has no
    // question set yet.
    wnd->ShowQuestionById(question->questionId);
    wnd->StartAnswering();
}

void LiveAnswerManager::OnQueAnswerStream(AnswerResultEx* result) {
    const ChatRoomDetail* room = Room();
    if (!room || IsSponsor(*room)) return;
    LiveAnswerDoingAnswer* wnd = Find<LiveAnswerDoingAnswer>();
    // Someone who joined late or closed the window still gets to see the result.
    if (!wnd) wnd = OpenQuestionWindow(false);
    if (wnd) wnd->ShowResult(result);
}

void LiveAnswerManager::OnRankStream(RankInfo* rank) {
    const ChatRoomDetail* room = Room();
    if (!room || IsSponsor(*room)) return;
    // Whatever stage the user's windows were at, both are closed so that the ranking stands alone.
    CloseWnd<LiveAnswerStartAnswer>();
    CloseWnd<LiveAnswerDoingAnswer>();
    ShowRanking(rank, 0, true, MainRoot());
}

// ---- Competition quiz -------------------------------------------------------------------------------------------

void LiveAnswerManager::StartCompetition() {
    // The question list is the hub of a competition: its callbacks lead to the question window,
    // the result view, the score dialogs and the award, and ContinueCompetition returns to it.
    const ChatRoomDetail* room = Room();
    if (!room) return;
    LiveAnswerCompetitionViewList* list = Find<LiveAnswerCompetitionViewList>();
    // A list that exists but is hidden passes this test and is filled and shown again below.
    if (list && list->IsWindowVisible()) return;
    // Any of these windows means that a later step is in progress, and opening the list would put
    // a second one beside it.
    if (Find<LiveAnswerCompetition>() || Find<LiveAnswerSendAnswer2Viewer>() || Find<LiveAnswerOverGame>() ||
        Find<LiveAnswerTeamAward>())
        return;
    list = GetOrCreateBox<LiveAnswerCompetitionViewList>(registry_, Master());
    if (!list) return;
    list->SetOnSelectQuestion(
        [this](QueUnit* q, bool isLast, bool isTeam) { SelectCompetitionQuestion(q, isLast, isTeam); });
    list->SetOnEndCompetition([this](Completion done) { ConfirmEndCompetition(std::move(done)); });
    list->SetOnPublishPersonScores([this](bool allPushed) { ConfirmPublishScores(allPushed); });
    list->SetOnPublishTeamResult([this] { PublishTeamResult(); });
    list->SetOnViewResult([this](QueUnit* q, bool isTeam) { ViewQuestionResult(q, isTeam); });
    base::WeakToken::Ref alive = alive_.Token();
    // The list is shown at once with what is already known, and the ranks are added when they
    // arrive. A failed rank request leaves the list without them and shows no warning.
    if (room->answerType == kTeamCompetition) {
        list->ShowTeamCompetition(live_->GetLiveQueInfo(), room->answerStatus, live_->GetAnswerStage());
        live_->GetCompeteTeamRank(room->roomId, kRanksForList, [this, alive](int code, std::string, TeamRankInfo* r) {
            if (!alive.IsValid() || code != 0) return;
            // The list is looked up again because it may have been closed during the request; the
            // same holds for the person ranks below.
            if (auto* open = Find<LiveAnswerCompetitionViewList>()) open->SetTeamRank(r);
        });
    } else {
        list->ShowPersonCompetition(live_->GetLiveQueInfo(), room->answerStatus);
    }
    // Person ranks are requested for both kinds of competition, but not at status 0.
    if (room->answerStatus != 0) {
        live_->GetCompetePersonRank(room->roomId, [this, alive](int code, std::string, SingleRankInfo* r) {
            if (!alive.IsValid() || code != 0) return;
            if (auto* open = Find<LiveAnswerCompetitionViewList>()) open->SetPersonRank(r);
        });
    }
}

// The callbacks are set on every call, so a window that ViewQuestionResult opened with fewer of
// them becomes a full question window here.
LiveAnswerCompetition* LiveAnswerManager::OpenCompetitionWindow() {
    LiveAnswerCompetition* wnd = GetOrCreateBox<LiveAnswerCompetition>(registry_, Master());
    if (!wnd) return nullptr;
    wnd->onPushQuestion = [this](QueUnit* q, Completion done) { PushQuestion(q, std::move(done)); };
    wnd->onCollectAnswers = [this](const std::string& id, CollectCompletion done) {
        CollectAnswers(id, std::move(done));
    };
    wnd->onPublishAnswer = [this](AnswerResultEx* r, Completion done) { PublishAnswer(r, std::move(done)); };
    wnd->SetOnContinue([this](bool isLast) { ContinueCompetition(isLast); });
    wnd->SetOnEndQuiz([this](Completion done) { EndCompetition(std::move(done)); });
    return wnd;
}

void LiveAnswerManager::SelectCompetitionQuestion(QueUnit* question, bool isLastQuestion, bool isTeamMode) {
    if (LiveAnswerCompetition* wnd = OpenCompetitionWindow()) wnd->ShowQuestion(question, isLastQuestion, isTeamMode);
}

void LiveAnswerManager::ViewQuestionResult(QueUnit* question, bool isTeamMode) {
    if (!question) return;
    // The list that passed the question may close before the answers arrive.
    std::shared_ptr<QueUnit> held = Hold(question);
    // The window opens only after the answers have been collected, so a failure, which
    // CollectAnswers has already warned about, leaves the screen as it is.
    CollectAnswers(question->questionId, [this, held, isTeamMode](int code, const std::string&, AnswerResultEx* r) {
        if (code != 0) return;
        LiveAnswerCompetition* wnd = GetOrCreateBox<LiveAnswerCompetition>(registry_, Master());
        if (!wnd) return;
        // Viewing a past result sets the continue handler alone; pushing and publishing are not
        // wired here.
        wnd->SetOnContinue([this](bool isLast) { ContinueCompetition(isLast); });
        wnd->ShowQuestion(held.get(), false, isTeamMode);
        wnd->ShowResult(r);
    });
}

// After the last question the user is asked to publish the scores, with the main window as owner
// because the owner passed is null. Otherwise the list comes back for the next choice.
void LiveAnswerManager::ContinueCompetition(bool isLastQuestion) {
    if (isLastQuestion) return ConfirmPublishAllScores(nullptr);
    StartCompetition();
}

// Chains two requests: the end is reported first, and only then are the ranks for the award
// fetched. A failure of either warns and stops the chain, so no award opens for a quiz whose end
// was not accepted.
void LiveAnswerManager::EndCompetition(Completion done) {
    const ChatRoomDetail* room = Room();
    if (!room) return;
    base::WeakToken::Ref alive = alive_.Token();
    live_->UpAnswerStatus(room->roomId, "", kStepEnded,
                          [this, alive, roomId = room->roomId, done = std::move(done)](int code, std::string text) {
                              if (!alive.IsValid()) return;
                              if (code != 0) {
                                  Warn(text);
                                  if (done) done(code, text);
                                  return;
                              }
                              live_->GetCompeteTeamRank(
                                  roomId, kRanksForAward,
                                  [this, alive, done](int code, std::string text, TeamRankInfo* rank) {
                                      if (!alive.IsValid()) return;
                                      if (code != 0) {
                                          Warn(text);
                                          if (done) done(code, text);
                                          return;
                                      }
                                      // The caller hears of the success before the award window
                                      // opens.
                                      if (done) done(0, text);
                                      OpenTeamAward(rank);
                                  });
                          });
}

void LiveAnswerManager::PublishTeamResult() { EndCompetition(nullptr); }

void LiveAnswerManager::ConfirmEndCompetition(Completion done) {
    LiveAnswerCompetitionViewList* list = Find<LiveAnswerCompetitionViewList>();
    if (!list) return;
    // One end confirmation at a time: the dialog is found here while its modal run lasts.
    if (Find<LiveAnswerOverGame>()) return;
    // The dialog lives on this stack frame and the registry gets just its address, so it must be
    // out of the registry before this method returns.
    LiveAnswerOverGame dialog(Master());
    registry_->RegisterWnd(IWndManager::KeyOf<LiveAnswerOverGame>(),
                           WndEntry{IWndManager::KeyOf<LiveAnswerOverGame>(), &dialog});
    base::WeakToken::Ref alive = alive_.Token();
    // The modal run ends with the dialog's window, which leaves the registry with it.
    dialog.Show(list->GetHwnd(), [this, alive, done = std::move(done)](int code, const std::string&) {
        if (!alive.IsValid() || code != 1) return;
        // The list's button is released before the platform answers.
        if (done) done(0, "");
        // `done` has already been called above, so nothing is passed on that could call it a
        // second time.
        FinishCompetition(nullptr);
    });
}

// Reports the end like EndCompetition, but leaves fetching the ranks to ShowTeamAward, which looks
// up the current room again.
void LiveAnswerManager::FinishCompetition(Completion done) {
    const ChatRoomDetail* room = Room();
    if (!room) return;
    base::WeakToken::Ref alive = alive_.Token();
    live_->UpAnswerStatus(room->roomId, "", kStepEnded,
                          [this, alive, done = std::move(done)](int code, std::string text) {
                              if (!alive.IsValid()) return;
                              if (code != 0) {
                                  Warn(text);
                                  if (done) done(code, text);
                                  return;
                              }
                              ShowTeamAward(done);
                          });
}

// Also used on resume, when the end was reported earlier and only the award is still to be shown.
void LiveAnswerManager::ShowTeamAward(Completion done) {
    const ChatRoomDetail* room = Room();
    if (!room) {
        if (done) done(1, "fail");
        return;
    }
    base::WeakToken::Ref alive = alive_.Token();
    live_->GetCompeteTeamRank(room->roomId, kRanksForAward,
                              [this, alive, done = std::move(done)](int code, std::string text, TeamRankInfo* rank) {
                                  if (!alive.IsValid()) return;
                                  if (!Room()) {
                                      if (done) done(1, "fail");
                                      return;
                                  }
                                  if (code != 0) {
                                      Warn(text);
                                      if (done) done(code, text);
                                      return;
                                  }
                                  // Reported before the window opens, so `done` says that the
                                  // ranks have arrived and not that the award was published.
                                  if (done) done(0, "success");
                                  OpenTeamAward(rank);
                              });
}

void LiveAnswerManager::OpenTeamAward(TeamRankInfo* rank) {
    LiveAnswerTeamAward* wnd = GetOrCreateBox<LiveAnswerTeamAward>(registry_, Master());
    if (!wnd) return;
    base::WeakToken::Ref alive = alive_.Token();
    // Code 1 is the publish button. The captured pointer serves only for comparison with the
    // registered window; calls go through the pointer the registry returns.
    wnd->ShowAward(rank, [this, alive, wnd](int code, const std::string&) {
        if (!alive.IsValid() || code != 1) return;
        PublishCompetitionResults([this, wnd](int code, const std::string& text) {
            // The award window may have been closed meanwhile: act only on the one still registered.
            LiveAnswerTeamAward* open = Find<LiveAnswerTeamAward>();
            if (code == 0) {
                Toast(kAwardSent);
                if (open == wnd) open->Close();
                return;
            }
            Warn(text);
            // The button is usable again after a failure, so the user can retry from the same
            // window.
            if (open == wnd) open->EnableButton(true);
        });
    });
}

// The wording depends on whether every question has been pushed, and both dialogs are owned by the
// list that asked.
void LiveAnswerManager::ConfirmPublishScores(bool allQuestionsPushed) {
    LiveAnswerCompetitionViewList* list = Find<LiveAnswerCompetitionViewList>();
    if (!list) return;
    if (allQuestionsPushed) return ConfirmPublishAllScores(list->GetHwnd());
    RunScoresDialog(false, list->GetHwnd());
}

// A null owner stands for the main window, as when ContinueCompetition asks after the last
// question.
void LiveAnswerManager::ConfirmPublishAllScores(win::HWND owner) { RunScoresDialog(true, owner ? owner : MainHwnd()); }

void LiveAnswerManager::RunScoresDialog(bool allPushed, win::HWND owner) {
    // One confirmation at a time: a second modal run over the first would nest its loop.
    if (Find<LiveAnswerSendAnswer2Viewer>()) return;
    // Lives on the stack for the modal run and is registered so that Find sees it:
    // OnScoresConfirmed acts on it, and StartCompetition stays away while it is open.
    LiveAnswerSendAnswer2Viewer dialog(Master());
    registry_->RegisterWnd(IWndManager::KeyOf<LiveAnswerSendAnswer2Viewer>(),
                           WndEntry{IWndManager::KeyOf<LiveAnswerSendAnswer2Viewer>(), &dialog});
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive](int code, const std::string&) {
        if (alive.IsValid()) OnScoresConfirmed(code);
    };
    // The modal run ends with the dialog's window, which leaves the registry with it.
    if (allPushed) {
        dialog.ShowAllPushed(owner, std::move(reply));
    } else {
        dialog.ShowPublishScores(owner, std::move(reply));
    }
}

// Only code 1 publishes. The dialog stays open while the platform is asked: a success closes it,
// and a failure enables its buttons for another try.
void LiveAnswerManager::OnScoresConfirmed(int code) {
    if (code != 1) return;
    // Noted now so that the completion can tell this dialog from a later one of the same class.
    LiveAnswerSendAnswer2Viewer* dialog = Find<LiveAnswerSendAnswer2Viewer>();
    PublishCompetitionResults([this, dialog](int code, const std::string& text) {
        // The confirmation may have gone meanwhile: act only on the one still registered.
        LiveAnswerSendAnswer2Viewer* open = Find<LiveAnswerSendAnswer2Viewer>();
        if (code == 0) {
            Toast(kScoresSent);
            if (open && open == dialog) open->Close();
            return;
        }
        Warn(text);
        if (open && open == dialog) open->EnableButtons(true);
    });
}

void LiveAnswerManager::PublishCompetitionResults(Completion done) {
    // Used by both the award window and the score dialog. Errors come back through `done`, and
    // those two callers show the warning and restore their buttons.
    const ChatRoomDetail* room = Room();
    if (!room) {
        if (done) done(1, "");
        return;
    }
    // The stop message closes the quiz for the viewers.
    ReportStatus(
        room->roomId, "", kStepRanked,
        [this](const ChatRoomDetail& now) { live_->SendStopAnswerStream(now.answerType); }, std::move(done));
}

// The person and team variants differ only in the flag they pass on.
void LiveAnswerManager::ResumePersonCompetition(const std::string& roomId, Completion done) {
    ResumeCompetition(roomId, false, std::move(done));
}

void LiveAnswerManager::ResumeTeamCompetition(const std::string& roomId, Completion done) {
    ResumeCompetition(roomId, true, std::move(done));
}

void LiveAnswerManager::ResumeCompetition(const std::string& roomId, bool teamMode, Completion done) {
    const ChatRoomDetail* room = Room();
    // Only the live anchor restores a competition. For everyone else, and after a change of room,
    // this is a success with nothing to do, which still lifts the block on starting.
    if (!room || room->roomId != roomId || !IsLiveAnchor(*room)) return done(0, "success");
    base::WeakToken::Ref alive = alive_.Token();
    live_->ReAccess(roomId, [this, alive, teamMode, done](int code, std::string text, ReGetQueInfo* state) {
        if (!alive.IsValid()) return done(1, "fail");
        if (code != 0) {
            Warn(text);
            return done(1, "fail");
        }
        const LiveQueInfo* info = live_->GetLiveQueInfo();
        if (!info || !state) return done(1, "fail");
        // One pass over the list counts the questions already pushed and finds the first one with
        // the id the platform named. If none matches, `question` stays null and no question window
        // is opened.
        int pushed = 0;
        QueUnit* question = nullptr;
        for (QueUnit* q : info->questionList) {
            if (q->isPush) ++pushed;
            if (!question && q->questionId == state->questionId) question = q;
        }
        const int count = static_cast<int>(info->questionList.size());
        std::shared_ptr<QueUnit> held = Hold(question);
        if (state->answerStatus == QueUnit::kRunning && question) {
            if (LiveAnswerCompetition* wnd = OpenCompetitionWindow()) {
                // The second argument marks the last question. With five questions and four marked
                // as pushed, 4 equals 5 - 1 and the flag is true; with three pushed it is false.
                wnd->ShowQuestion(held.get(), pushed == count - 1, teamMode);
                wnd->CollectAnswersNow();
            }
        } else if (teamMode && state->answerStatus == QueUnit::kFinished && question && pushed == count) {
            if (LiveAnswerCompetition* wnd = OpenCompetitionWindow()) {
                // Every question of the team quiz has been pushed and the last known one is
                // finished, so what remains is to collect its answers and end the quiz.
                wnd->ShowQuestion(held.get(), true, true);
                wnd->CollectAnswersAndEnd();
            }
        } else if (teamMode && state->answerStatus == kStepEnded) {
            // The end was already reported, so the resume goes on with the award.
            ShowTeamAward(nullptr);
        }
        // Reached in every state, including those that open no window, so that starting a quiz is
        // possible again.
        done(code, text);
    });
}
