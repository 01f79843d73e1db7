// The viewer's exam list.
#include "UI/ExamViewerWnd.h"

#include <cstdio>

#include "Service/Exam/BaseExam.h"
#include "Util/Money.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

// Shows exam records as rows and passes clicks to the opener. Records come in through UpdateList,
// directly or from RequestList's answer; MakeItem turns each into row data and BindItem writes
// that into the row's controls. A row click runs Open, which calls the callback set by
// SetOnOpenExam. The rows' adapter is connected in OnInitDialog, which CreateWnd's creation step
// runs before the opener gets the window.
const char kLayout[] = "layout:exam_viewer_list";
const char kList[] = "exam_list";
const char kPages[] = "update_ctrl";
const char kAnswer[] = "btn_answer";
constexpr int kCoverNotTaken = 0;
constexpr int kCoverFailed = 1;
constexpr int kCoverPassed = 2;
// Scores at or below this count as not taken, which absorbs float noise around 0.
constexpr float kNoScore = 0.00001f;

using Item = ExamViewerWnd::MemberViewData;

// `shown` is the row data already listed for the exam, or null for a new one; only its passed flag
// is carried over, everything else comes from the new record.
Item* MakeItem(const ViewerExamEts* exam, const Item* shown) {
    auto* item = new Item();
    item->testId = exam->testId;
    item->testName = exam->testName;
    item->testAuthor = exam->testAuthor;
    item->score = exam->score;
    item->scoreText = ExamViewerWnd::ScoreText(exam->score);
    // Secret rooms list no reward.
    if (const auto* reward = dynamic_cast<const ViewerExam*>(exam)) {
        item->rpCount = reward->rpCount;
        item->rpMoney = reward->rpMoney;
    }
    // Widened before multiplying, so a large count times a large amount does not overflow int. 5
    // packets of 750 fen make 3750 fen, shown as "37.5".
    item->amountText = money::FormatYuan(static_cast<int64_t>(item->rpCount) * item->rpMoney);
    // A pass is sticky: a later record with another status does not take it back.
    item->passed = (shown && shown->passed) || exam->testStatus == 1;
    return item;
}

}  // namespace

ExamViewerWnd* ExamViewerWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new ExamViewerWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;  // the final message deleted the object
    return wnd;
}

ExamViewerWnd::ExamViewerWnd() : RoomPopup(kLayout) {}

// 85.0 prints as "85.0" and loses its ".0" to give "85分"; 85.6 stays "85.6分". A tiny negative such
// as -0.04 prints as "-0.0", is cut to "-0" and then mended to "0分".
std::string ExamViewerWnd::ScoreText(float score) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(score));
    std::string s = text;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s + "分";
}

bool ExamViewerWnd::HasScore(float score) { return score - 0.0f > kNoScore; }

bool ExamViewerWnd::OnInitDialog(win::HWND, win::LPARAM) {
    rows_.Adapter()->SetRowFiller([this](int, MemberViewData* item, toolkit::SWindow* row) { BindItem(item, row); });
    rows_.Adapter()->ItemClickEvent += [this](MemberViewData* item) { Open(item); };
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(rows_.Adapter());
    return false;
}

void ExamViewerWnd::RequestList(const Fetcher& fetch) {
    if (!fetch) return;
    // The answer may come after the window is gone. The weak token is tested before `this` is
    // touched.
    std::weak_ptr<RoomPopup> alive = Alive();
    fetch([this, alive](int code, const std::string&, const std::vector<BaseExam*>& exams) {
        if (code == 0 && !alive.expired()) UpdateList(exams);
    });
}

void ExamViewerWnd::UpdateList(const std::vector<BaseExam*>& exams) {
    // The tab control is looked up on each call and handed to the merge, which also switches
    // between the list and the empty page.
    rows_.Update<ViewerExamEts>(exams, MakeItem, FindChildByName2<toolkit::STabCtrl>(kPages));
}

void ExamViewerWnd::ShowWindowCentered() {
    if (win::HWND owner = GetOwnerHwnd()) CenterWindow(owner);
    ShowWindow(win::SW_SHOW);
}

void ExamViewerWnd::BindItem(MemberViewData* item, toolkit::SWindow* row) {
    rows_.Attach(item, row);
    toolkit::SWindow* answer = row->FindChildByName(kAnswer);
    // The button carries a bare pointer to its row's item, renewed at each binding.
    if (answer) answer->SetUserData(reinterpret_cast<uintptr_t>(item));
    if (auto* title = row->FindChildByName("exam_title")) title->SetWindowText(base::Utf8ToWide(item->testName));
    const bool scored = HasScore(item->score);
    if (auto* score = row->FindChildByName("exam_score")) {
        score->SetWindowText(base::Utf8ToWide(item->scoreText));
        // Score and answer button exclude each other. Both are set on every binding, so a row
        // bound to another item keeps no state from the last one.
        score->SetVisible(scored, true);
    }
    if (answer) answer->SetVisible(!scored, true);
    if (auto* amount = row->FindChildByName("exam_amount")) amount->SetWindowText(base::Utf8ToWide(item->amountText));
    // A pass wins over the score, so an exam passed with a score of 0 still gets the passed cover.
    // Any other score above the threshold gets the failed cover.
    if (auto* cover = row->FindChildByName2<toolkit::STabCtrl>("cover_img_ctrl"))
        cover->SetCurSel(item->passed ? kCoverPassed : scored ? kCoverFailed : kCoverNotTaken);
}

void ExamViewerWnd::Open(const MemberViewData* item) {
    if (item && open_) {
        // The callback may call SetOnOpenExam and replace open_; the copy keeps the running
        // function alive.
        OpenFunc open = open_;
        open(item->testId, item->testName);
    }
}

bool ExamViewerWnd::_HandleEvent(toolkit::EventArgs* evt) {
    // "去考试" is part of its row: its click also clicks the row, which opens the exam (once). Its own command,
    // arriving wrapped by the row, is consumed here so the exam is not opened twice.
    if (evt->GetID() == toolkit::EVT_OFPANEL) {
        auto* panel = static_cast<toolkit::EventOfPanel*>(evt);
        if (panel->pOrgEvt && panel->pOrgEvt->GetID() == toolkit::EVT_CMD && panel->pOrgEvt->nameFrom == kAnswer) {
            return true;
        }
    }
    return RoomPopup::_HandleEvent(evt);
}
