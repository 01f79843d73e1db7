/*
 * Shows a competition's questions and its team and person rankings, and turns button clicks into
 * calls to the handlers set by its owner. The window holds references on the quiz and both rank
 * records, and builds separate reference-counted rows from them, which the three adapters own.
 * Sending a question or viewing its result hides the list before the handler runs; showing a
 * competition brings the same window back. Avatars arrive later and are written into the rows,
 * after which the list is re-queried. A shared alive flag, cleared on destruction, keeps late
 * answers away from the window.
 */
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Module/ModuleManager.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/LiveAnswer/LiveAnswerText.h"
#include "UI/PopupTip.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {
const char kLayout[] = "layout:live_answer_competition_viewlist";
constexpr int kWidth = 350;
constexpr int kHeight = 480;
const char kPushFirst[] = "请先推送至少一道题";
const char kQuizOver[] = "答题已结束，该题不能再推送";
const char kAward[] = "最终成绩排名第一的战队将瓜分奖励%s";
const char kTeamName[] = "%s战队";
const char kTeamPersons[] = "战队人数 %d";
const char kNumber[] = "%d";
const char kScore[] = "%d分";
// Pages: of tab_ctrl, the team ranking's; of the ranking tabs and a person row, the list's and the other one.
constexpr int kTeamRankingPage = 1;
constexpr int kListPage = 0;
constexpr int kEmptyPage = 1;
constexpr int kFooterPage = 1;
// Pages of tab_btn and of a question row's tab_send_btn.
constexpr int kPersonSendResult = 0;
constexpr int kTeamOver = 1;
constexpr int kTeamOverSendResult = 2;
constexpr int kSendPage = 0;
constexpr int kViewResultPage = 1;
// The avatar size asked of the file cache: the original picture (the mask scales it).
constexpr int kAvatarSize = 0;

void SetText(toolkit::SWindow* row, const char* name, const std::wstring& text) {
    if (toolkit::SWindow* w = row->FindChildByName(name)) w->SetWindowText(text);
}

void SetText(toolkit::SWindow* row, const char* name, const std::string& utf8) {
    SetText(row, name, base::Utf8ToWide(utf8));
}

void ShowPage(toolkit::SWindow* parent, const char* tabName, int page) {
    if (auto* tab = parent->FindChildByName2<toolkit::STabCtrl>(tabName)) tab->SetCurSel(page);
}

// The avatar's picture when its local file exists, else the default picture.
void ShowAvatar(toolkit::SWindow* row, const std::string& path) {
    auto* avatar = row->FindChildByName2<toolkit::MyImageMaskWnd>("img_avatar");
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing. The picture is
    // loaded when the file exists, and a failed load falls back to the default picture like a
    // missing file does.
    const bool shown = avatar && !path.empty() && std::filesystem::is_regular_file(path, ec) &&
                       avatar->SetImage(base::Utf8ToWide(path));
    if (avatar) avatar->SetVisible(shown, true);
    if (toolkit::SWindow* def = row->FindChildByName("img_avatar_default")) def->SetVisible(!shown, true);
}

void FillQuestionRow(int, LiveAnswerCompetitionInfo* info, toolkit::SWindow* row) {
    if (toolkit::SWindow* title = row->FindChildByName("text_liveanswer_title")) {
        title->SetWindowText(liveanswer::ShownText(info->title));
        title->EnableWindow(!info->isPush, true);
    }
    // A question not yet pushed offers the send button; a pushed one offers its result instead.
    ShowPage(row, "tab_send_btn", info->isPush ? kViewResultPage : kSendPage);
}

void FillTeamRow(int, TeamRankingInfo* info, toolkit::SWindow* row) {
    const TeamRankItem& team = info->team;
    SetText(row, "text_team_name", liveanswer::ShownText(base::StrFormat(kTeamName, team.teamName.c_str())));
    SetText(row, "text_team_people_num", base::StrFormat(kTeamPersons, team.teamPersons));
    // A team in which nobody answered shows "-" and no score, whatever its rank field holds. With
    // an answer, rank 2 and an average of 8 give "2" and "8分".
    SetText(row, "text_number", team.isHaveMemberAnswer ? base::StrFormat(kNumber, team.rank) : std::string("-"));
    SetText(row, "text_score", team.isHaveMemberAnswer ? base::StrFormat(kScore, team.averageScore) : std::string());
    if (toolkit::SWindow* mark = row->FindChildByName("img_first_team")) {
        // The rank alone is not enough: a team without answers gets no first-place mark even at
        // rank 1.
        mark->SetVisible(team.isHaveMemberAnswer && team.rank == 1, true);
    }
    ShowAvatar(row, info->avatarPath);
}

void FillPersonRow(int, PersonRankingInfo* info, toolkit::SWindow* row) {
    // The page is set for both kinds of row before the footer returns, because a recycled row may
    // last have shown the other kind.
    ShowPage(row, "tab_person_ranking_person", info->isFooter ? kFooterPage : kListPage);
    if (info->isFooter) return;
    const PersonRankItem& person = info->person;
    SetText(row, "text_number", base::StrFormat(kNumber, person.rank));
    SetText(row, "text_name", liveanswer::ShownText(person.name));
    SetText(row, "text_score", base::StrFormat(kScore, person.score));
    ShowAvatar(row, info->avatarPath);
}

// Hands new rows to an adapter, which holds its own references.
template <class Row>
void SetRows(ItemDataProvider<Row>& adapter, const std::vector<Row*>& rows) {
    adapter.SetData(rows);
    // The creator's references are dropped after the adapter has taken its own; the other order
    // could delete the rows before they are handed over.
    for (Row* row : rows) row->Release();
}
}  // namespace

// The title and push flag are copies made when the row is built. A question pushed later still
// looks unpushed until FillQuestions makes new rows, although OnViewResult reads the flag from the
// question itself.
LiveAnswerCompetitionInfo::LiveAnswerCompetitionInfo(QueUnit* q)
    : title(q->questionName), isPush(q->isPush), question(q) {
    // The row's own reference keeps the question usable after the window has replaced its quiz.
    question->AddRef();
}

LiveAnswerCompetitionInfo::~LiveAnswerCompetitionInfo() { question->Release(); }

LiveAnswerCompetitionViewList* LiveAnswerCompetitionViewList::CreateWnd(toolkit::SWindow* parent) {
    auto* wnd = new LiveAnswerCompetitionViewList(parent);
    if (!wnd->CreateBox(kWidth, kHeight)) return nullptr;  // the final message deleted the object
    return wnd;
}

LiveAnswerCompetitionViewList::LiveAnswerCompetitionViewList(toolkit::SWindow* parent)
    : GiftMessageBoxBase(kLayout, parent),
      questions_(std::make_shared<ItemDataProvider<LiveAnswerCompetitionInfo>>(FillQuestionRow)),
      teams_(std::make_shared<ItemDataProvider<TeamRankingInfo>>(FillTeamRow)),
      persons_(std::make_shared<ItemDataProvider<PersonRankingInfo>>(FillPersonRow)) {}

LiveAnswerCompetitionViewList::~LiveAnswerCompetitionViewList() {
    *alive_ = false;
    // WM_DESTROY has normally released the records already; this covers an object deleted without
    // that message.
    ReleaseRecords();
}

bool LiveAnswerCompetitionViewList::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* list = FindChildByName2<toolkit::SListView>("list_liveanswer")) list->SetAdapter(questions_);
    if (auto* list = FindChildByName2<toolkit::SListView>("list_person_ranking")) list->SetAdapter(persons_);
    if (auto* list = FindChildByName2<toolkit::SListView>("list_team_ranking")) list->SetAdapter(teams_);
    tabBtn_ = FindChildByName2<toolkit::STabCtrl>("tab_btn");
    tabCtrl_ = FindChildByName2<toolkit::STabCtrl>("tab_ctrl");
    tabTeamRanking_ = FindChildByName2<toolkit::STabCtrl>("tab_team_ranking");
    tabPersonRanking_ = FindChildByName2<toolkit::STabCtrl>("tab_person_ranking");
    textTeamAward_ = FindChildByName("text_team_award");
    // Both rankings start on their empty page and leave it when SetTeamRank or SetPersonRank
    // delivers rows.
    if (tabTeamRanking_) tabTeamRanking_->SetCurSel(kEmptyPage);
    if (tabPersonRanking_) tabPersonRanking_->SetCurSel(kEmptyPage);
    IFileCache* caches = Get<IFileCache>();
    // Without a cache files_ stays null, RequestAvatar returns early and the rows keep the default
    // picture.
    files_ = caches ? caches->GetUserCache() : nullptr;
    return false;
}

void LiveAnswerCompetitionViewList::ReleaseRecords() {
    base::SafeRelease(quiz_);
    base::SafeRelease(teamRank_);
    base::SafeRelease(personRank_);
    // The pointers are cleared because this runs both at WM_DESTROY and in the destructor, and the
    // second run must not release the same records again.
    quiz_ = nullptr;
    teamRank_ = nullptr;
    personRank_ = nullptr;
}

void LiveAnswerCompetitionViewList::KeepQuiz(LiveQueInfo* quiz, int competitionState) {
    // The new reference is taken before the old one is released, so passing the quiz already held
    // cannot delete it in between.
    if (quiz) quiz->AddRef();
    base::SafeRelease(quiz_);
    quiz_ = quiz;
    competitionState_ = competitionState;
    FillQuestions();
}

int LiveAnswerCompetitionViewList::PushedCount() const {
    // Counts the questions' current flags, not the copies in the rows, and gives 0 without a quiz.
    if (!quiz_) return 0;
    return static_cast<int>(std::count_if(quiz_->questionList.begin(), quiz_->questionList.end(),
                                          [](const QueUnit* q) { return q->isPush; }));
}

void LiveAnswerCompetitionViewList::FillQuestions() {
    // If the count goes from 2 to 3 between fills, the adapter is emptied first and the list
    // re-queries with no rows before it gets the new ones. With an unchanged count the new rows
    // simply replace the old.
    const int pushed = PushedCount();
    // A question pushed since the last fill: every row is built again.
    if (lastPushedCount_ != -1 && pushed != lastPushedCount_) questions_->SetData({});
    lastPushedCount_ = pushed;
    std::vector<LiveAnswerCompetitionInfo*> rows;
    if (quiz_) {
        for (QueUnit* question : quiz_->questionList) rows.push_back(new LiveAnswerCompetitionInfo(question));
    }
    SetRows(*questions_, rows);
}

void LiveAnswerCompetitionViewList::ShowPersonCompetition(LiveQueInfo* quiz, int competitionState) {
    KeepQuiz(quiz, competitionState);
    // The page count keeps the removal from being repeated: with three pages the team page at
    // index 1 goes and two remain, so a second call leaves the tabs alone. The person ranking then
    // stands at index 1.
    if (tabCtrl_ && tabCtrl_->GetItemCount() > 2) {
        tabCtrl_->RemoveItem(kTeamRankingPage);
        tabTeamRanking_ = nullptr;  // gone with its page
        textTeamAward_ = nullptr;
    }
    if (tabCtrl_) tabCtrl_->SetCurSel(0);
    if (tabBtn_) {
        tabBtn_->SetVisible(true, true);
        tabBtn_->SetCurSel(kPersonSendResult);
    }
    isTeamMode_ = false;
    ShowList();
}

void LiveAnswerCompetitionViewList::ShowTeamCompetition(LiveQueInfo* quiz, int competitionState, int stage) {
    KeepQuiz(quiz, competitionState);
    isTeamMode_ = true;
    if (tabCtrl_) tabCtrl_->SetCurSel(0);
    if (tabBtn_) {
        // Made visible again each time, since an earlier call for a published result may have
        // hidden the buttons.
        tabBtn_->SetVisible(true, true);
        tabBtn_->SetCurSel(kTeamOver);
        // A running competition keeps the button that ends it. Once it is over, the button for
        // sending the result takes its place, and after the result has been published there is
        // nothing left to press.
        if (competitionState == kCompetitionOver) {
            if (stage == kStageResultPublished) {
                tabBtn_->SetVisible(false, true);
            } else {
                tabBtn_->SetCurSel(kTeamOverSendResult);
            }
        }
    }
    ShowList();
}

void LiveAnswerCompetitionViewList::ShowList() {
    // The first show centres the window; later ones bring it back where it was when hidden.
    if (!firstShow_) {
        ShowWindow(win::SW_SHOWNORMAL);
        return;
    }
    firstShow_ = false;
    ShowCenter();
}

void LiveAnswerCompetitionViewList::Hide() { ShowWindow(win::SW_HIDE); }

void LiveAnswerCompetitionViewList::SetTeamRank(TeamRankInfo* rank) {
    // As in KeepQuiz, the reference comes first in case the same record is passed again.
    if (rank) rank->AddRef();
    base::SafeRelease(teamRank_);
    teamRank_ = rank;
    std::vector<TeamRankingInfo*> rows;
    if (teamRank_) {
        for (const TeamRankItem& team : teamRank_->list) {
            auto* row = new TeamRankingInfo();
            // The row holds a copy of the team, so it does not depend on teamRank_, which the next
            // call may release.
            row->team = team;
            rows.push_back(row);
        }
    }
    if (textTeamAward_) {
        textTeamAward_->SetWindowText(
            base::Utf8ToWide(base::StrFormat(kAward, teamRank_ ? teamRank_->award.c_str() : "")));
    }
    // Requested while the creator's references are still held. An answer that came at once would
    // set avatarPath before the row is first shown.
    for (TeamRankingInfo* row : rows) RequestAvatar(row, row->team.teamHeadImg, teams_);
    const bool empty = rows.empty();
    SetRows(*teams_, rows);
    if (tabTeamRanking_) tabTeamRanking_->SetCurSel(empty ? kEmptyPage : kListPage);
}

void LiveAnswerCompetitionViewList::SetPersonRank(SingleRankInfo* rank) {
    if (rank) rank->AddRef();
    base::SafeRelease(personRank_);
    personRank_ = rank;
    std::vector<PersonRankingInfo*> rows;
    const size_t count = personRank_ ? personRank_->list.size() : 0;
    // Persons beyond the first kMaxPersons get no row.
    for (size_t i = 0; i < std::min<size_t>(count, kMaxPersons); ++i) {
        auto* row = new PersonRankingInfo();
        row->person = personRank_->list[i];
        rows.push_back(row);
    }
    // Done before the footer is added, which stands for no person and needs no avatar.
    for (PersonRankingInfo* row : rows) RequestAvatar(row, row->person.headImg, persons_);
    // The footer closes a full list, including one of exactly kMaxPersons persons; with one person
    // fewer it is left out.
    if (rows.size() == static_cast<size_t>(kMaxPersons)) {
        auto* footer = new PersonRankingInfo();
        footer->isFooter = true;
        rows.push_back(footer);
    }
    const bool empty = rows.empty();
    SetRows(*persons_, rows);
    if (tabPersonRanking_) tabPersonRanking_->SetCurSel(empty ? kEmptyPage : kListPage);
}

template <class Row>
void LiveAnswerCompetitionViewList::RequestAvatar(Row* row, const std::string& address,
                                                  const std::shared_ptr<ItemDataProvider<Row>>& rows) {
    const base::Url url(address);
    if (!files_ || address.empty() || !url.IsValid()) return;
    // The completion holds the row, and lets it go with itself even when it is never called (an answer dropped
    // because the UI loop ended first).
    row->AddRef();
    // Copies of the completion share this pointer, so the row is released once, when the last copy
    // goes.
    std::shared_ptr<Row> held(row, [](Row* r) { r->Release(); });
    // Two weak references, so a pending download keeps neither the window's flag nor the adapter
    // alive.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<ItemDataProvider<Row>> list = rows;
    files_->GetAvatar(kAvatarSize, url, [held, alive, list](int code, std::string, SvrFile* file) {
        const auto token = alive.lock();
        const auto adapter = list.lock();
        // Only for this window while it exists; a failure keeps the default picture.
        if (token && *token && adapter && code == 0 && file) {
            held->avatarPath = file->GetLocalPath();
            // The row may have been replaced by newer data meanwhile; it then takes the path
            // unseen, and the list merely re-queries its current rows.
            adapter->notifyDataSetChanged();
        }
    });
}

void LiveAnswerCompetitionViewList::Warn(const char* text) {
    PopupTip::ShowWarning(std::string(text), GetParentHwnd());
}

bool LiveAnswerCompetitionViewList::SomeQuestionPushed() {
    // The warning needs a quiz with no pushed question; without a quiz the answer is true.
    if (quiz_ && PushedCount() == 0) {
        Warn(kPushFirst);
        return false;
    }
    return true;
}

void LiveAnswerCompetitionViewList::OnSend(LiveAnswerCompetitionInfo* row) {
    if (competitionState_ == kCompetitionOver) {
        Warn(kQuizOver);
        return;
    }
    if (!onSelectQuestion_) return;
    const int questions = quiz_ ? static_cast<int>(quiz_->questionList.size()) : 0;
    // The question about to be sent is not yet counted as pushed. With 5 questions and 4 pushed, 4
    // equals 5 - 1 and this one is the last; with 3 pushed it is not.
    const bool isLast = PushedCount() == questions - 1;
    // The callback may open the question window and show this list again later: hide first, keep the row alive.
    row->AddRef();
    Hide();
    onSelectQuestion_(row->question, isLast, isTeamMode_);
    // After the handler has returned, the row is touched but the window is not.
    row->Release();
}

void LiveAnswerCompetitionViewList::OnViewResult(LiveAnswerCompetitionInfo* row) {
    // Reads the flag from the question, so a push made after the row was built counts.
    if (!row->question->isPush || !onViewResult_) return;
    row->AddRef();
    Hide();
    onViewResult_(row->question, isTeamMode_);
    row->Release();
}

void LiveAnswerCompetitionViewList::OnTeamOver() {
    if (!SomeQuestionPushed() || !onEndCompetition_) return;
    std::weak_ptr<bool> alive = alive_;
    onEndCompetition_([this, alive](int code, const std::string&) {
        // Checked before `this` is used, because the answer may come after the window was
        // destroyed. Until a success arrives the list stays visible.
        const auto token = alive.lock();
        if (!token || !*token || code != 0) return;  // a failure leaves the list shown
        Hide();
    });
}

void LiveAnswerCompetitionViewList::OnPersonSendResult() {
    if (!SomeQuestionPushed() || !onPublishPersonScores_) return;
    const int questions = quiz_ ? static_cast<int>(quiz_->questionList.size()) : 0;
    // Tells the handler whether the whole quiz has been pushed: true with 5 of 5, false with 4 of
    // 5.
    onPublishPersonScores_(PushedCount() == questions);
}

bool LiveAnswerCompetitionViewList::OnRowCommand(toolkit::EventArgs* evt) {
    // The cast relies on the caller having checked for EVT_OFPANEL. The click itself is the
    // original event carried inside the panel event.
    auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
    if (!panelEvt->pOrgEvt || panelEvt->pOrgEvt->GetID() != toolkit::EVT_CMD) return false;
    const std::string& name = panelEvt->pOrgEvt->nameFrom;
    // Filtered by name before the row is looked up, because the panel's index is applied to the
    // question adapter.
    if (name != "btn_send" && name != "btn_view_result") return false;
    auto* panel = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
    LiveAnswerCompetitionInfo* row = panel ? questions_->GetItem(panel->GetItemIndex()) : nullptr;
    // The index can name a row that no longer exists, for which GetItem gives null.
    if (!row) return false;
    if (name == "btn_send") {
        OnSend(row);
    } else {
        OnViewResult(row);
    }
    return true;
}

bool LiveAnswerCompetitionViewList::_HandleEvent(toolkit::EventArgs* evt) {
    // A panel event that is not one of the two row buttons goes on to the base class below.
    if (evt->GetID() == toolkit::EVT_OFPANEL && OnRowCommand(evt)) return true;
    if (evt->GetID() == toolkit::EVT_CMD) {
        const std::string& name = evt->nameFrom;
        if (name == "btn_close") {
            // Closing hides the window and keeps its records and rows, so it can be shown again.
            Hide();
            return true;
        }
        if (name == "btn_team_over") {
            OnTeamOver();
            return true;
        }
        if (name == "btn_person_send_result") {
            OnPersonSendResult();
            return true;
        }
        if (name == "btn_team_over_send_result") {
            if (onPublishTeamResult_) onPublishTeamResult_();
            return true;
        }
    }
    return GiftMessageBoxBase::_HandleEvent(evt);
}

bool LiveAnswerCompetitionViewList::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                         win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        *alive_ = false;
        ReleaseRecords();
        // The list views share the adapters, so the rankings are emptied here instead of waiting
        // for the last holder. A row with a download still pending lives until its completion
        // goes.
        teams_->SetData({});
        persons_->SetData({});
    }
    // The base class still handles WM_DESTROY, after the records have been let go.
    return GiftMessageBoxBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
