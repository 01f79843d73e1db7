// The operator's control window of the competition quiz: the quiz's questions with a push or result button each, the
// team and the person ranking on two further tabs, and the closing actions (end a team competition, publish its
// result, publish the person scores). It calls no service: every action goes to a callback the quiz manager fills.
// Its close button only hides it, so that the manager can show it again with fresh data.
//
// Rows hold counted references to their question and the window to the quiz and the rankings it shows, so a row
// pushes its own question whatever the quiz service does to its cached list meanwhile.
//
// Threads: UI thread only; avatar completions arrive on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Service/LiveAnswer/CompeteRankInfo.h"
#include "Service/LiveAnswer/LiveQueInfo.h"
#include "Service/LiveAnswer/QueUnit.h"
#include "UI/GiftMessageBoxBase.h"
#include "UI/ItemDataProvider.h"

class IServerFile;
namespace toolkit {
class STabCtrl;
}  // namespace toolkit

// One question row: the title and push state copied when the row was made, and the question itself (held).
class LiveAnswerCompetitionInfo : public base::RefObj {
public:
    explicit LiveAnswerCompetitionInfo(QueUnit* question);
    ~LiveAnswerCompetitionInfo() override;
    LiveAnswerCompetitionInfo(const LiveAnswerCompetitionInfo&) = delete;
    LiveAnswerCompetitionInfo& operator=(const LiveAnswerCompetitionInfo&) = delete;

    std::string title;
    bool isPush = false;
    QueUnit* const question;  // one reference held
};

// One team row: the team (a copy of the ranking's entry) and its avatar's local file once cached.
class TeamRankingInfo : public base::RefObj {
public:
    std::string avatarPath;
    TeamRankItem team;
};

// One person row, or the footer row (no person) under a list cut at 50.
class PersonRankingInfo : public base::RefObj {
public:
    std::string avatarPath;
    bool isFooter = false;
    PersonRankItem person;
};

class LiveAnswerCompetitionViewList : public GiftMessageBoxBase {
public:
    // `competitionState` value of an ended competition; the quiz stage after the team result was published.
    static constexpr int kCompetitionOver = 2;
    static constexpr int kStageResultPublished = 1003;
    // Persons shown at most; a ranking of that many or more gets the footer row.
    static constexpr int kMaxPersons = 50;

    using Completion = std::function<void(int code, const std::string& text)>;
    using SelectQuestion = std::function<void(QueUnit*, bool isLastQuestion, bool isTeamMode)>;
    using ViewResult = std::function<void(QueUnit*, bool isTeamMode)>;
    using EndCompetition = std::function<void(Completion)>;
    using PublishPersonScores = std::function<void(bool allPushed)>;
    using PublishTeamResult = std::function<void()>;

    static LiveAnswerCompetitionViewList* CreateWnd(toolkit::SWindow* parent);

    // Hold `quiz` (a reference is added, the previous one released), rebuild the question rows and show the window.
    void ShowPersonCompetition(LiveQueInfo* quiz, int competitionState);
    void ShowTeamCompetition(LiveQueInfo* quiz, int competitionState, int stage);
    // Hold the ranking (or null for none) and show its rows; avatars are fetched through the user's file cache.
    void SetTeamRank(TeamRankInfo* rank);
    void SetPersonRank(SingleRankInfo* rank);

    void SetOnSelectQuestion(SelectQuestion fn) { onSelectQuestion_ = std::move(fn); }
    void SetOnViewResult(ViewResult fn) { onViewResult_ = std::move(fn); }
    void SetOnEndCompetition(EndCompetition fn) { onEndCompetition_ = std::move(fn); }
    void SetOnPublishPersonScores(PublishPersonScores fn) { onPublishPersonScores_ = std::move(fn); }
    void SetOnPublishTeamResult(PublishTeamResult fn) { onPublishTeamResult_ = std::move(fn); }

    // The row adapters (tests look at the rows they hold).
    const ItemDataProvider<LiveAnswerCompetitionInfo>& QuestionRows() const { return *questions_; }
    const ItemDataProvider<TeamRankingInfo>& TeamRows() const { return *teams_; }
    const ItemDataProvider<PersonRankingInfo>& PersonRows() const { return *persons_; }

protected:
    explicit LiveAnswerCompetitionViewList(toolkit::SWindow* parent);
    ~LiveAnswerCompetitionViewList() override;
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void KeepQuiz(LiveQueInfo* quiz, int competitionState);
    void FillQuestions();
    int PushedCount() const;
    void ShowList();
    void Hide();
    // A row button's command; false for other events.
    bool OnRowCommand(toolkit::EventArgs* evt);
    void OnSend(LiveAnswerCompetitionInfo* row);
    void OnViewResult(LiveAnswerCompetitionInfo* row);
    void OnTeamOver();
    void OnPersonSendResult();
    // The "push a question first" guard: false (and a toast) while a quiz is held and none of its questions is pushed.
    bool SomeQuestionPushed();
    void Warn(const char* text);
    // Asks the file cache for a row's avatar; the completion stores the path and refreshes the list.
    template <class Row>
    void RequestAvatar(Row* row, const std::string& address, const std::shared_ptr<ItemDataProvider<Row>>& rows);
    void ReleaseRecords();

    LiveQueInfo* quiz_ = nullptr;           // one reference held
    TeamRankInfo* teamRank_ = nullptr;      // one reference held
    SingleRankInfo* personRank_ = nullptr;  // one reference held
    int competitionState_ = 0;
    bool isTeamMode_ = false;
    bool firstShow_ = true;
    int lastPushedCount_ = -1;
    SelectQuestion onSelectQuestion_;
    ViewResult onViewResult_;
    EndCompetition onEndCompetition_;
    PublishPersonScores onPublishPersonScores_;
    PublishTeamResult onPublishTeamResult_;
    IServerFile* files_ = nullptr;
    std::shared_ptr<ItemDataProvider<LiveAnswerCompetitionInfo>> questions_;
    std::shared_ptr<ItemDataProvider<TeamRankingInfo>> teams_;
    std::shared_ptr<ItemDataProvider<PersonRankingInfo>> persons_;
    toolkit::STabCtrl* tabCtrl_ = nullptr;
    toolkit::STabCtrl* tabBtn_ = nullptr;
    toolkit::STabCtrl* tabTeamRanking_ = nullptr;
    toolkit::STabCtrl* tabPersonRanking_ = nullptr;
    toolkit::SWindow* textTeamAward_ = nullptr;
    // Tells completions (end of the competition, avatars) whether this window still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
