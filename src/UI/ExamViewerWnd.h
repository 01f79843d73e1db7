// The viewer's exam list ("layout:exam_viewer_list"): the room's exams with title, reward and the viewer's score;
// a click on a row or on "去考试" asks the opener to open that exam. The opener feeds the list (RequestList with its
// fetcher, UpdateList with a cached list); a merged list keeps the shown order, puts new exams on top and keeps an
// exam passed once it was. A list answer after the window closed is ignored.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/ExamListRows.h"
#include "UI/RoomPopup.h"
#include "base/RefObj.h"

class BaseExam;
class ViewerExam;

class ExamViewerWnd : public RoomPopup {
public:
    // One row: the record's fields, its two texts and whether the viewer passed.
    class MemberViewData : public base::RefObj {
    public:
        std::string testId;
        std::string testName;
        std::string testAuthor;
        float score = 0;
        std::string scoreText;  // "85分", "85.6分"
        int rpCount = 0;
        int rpMoney = 0;         // fen per packet
        std::string amountText;  // yuan of the total, "11", "37.5"
        bool passed = false;
        toolkit::SWindow* view = nullptr;  // the row showing the record, null when none
    };

    using OpenFunc = std::function<void(const std::string& testId, const std::string& testName)>;
    using ListDone = std::function<void(int code, const std::string& text, const std::vector<BaseExam*>& exams)>;
    using Fetcher = std::function<void(ListDone)>;

    // The registry's creator: owned by `owner` (the main window), initialised, hidden.
    static ExamViewerWnd* CreateWnd(win::HWND owner);

    void SetOnOpenExam(OpenFunc open) { open_ = std::move(open); }
    // Calls `fetch`; its answer with code 0 updates the list while the window exists.
    void RequestList(const Fetcher& fetch);
    // Merges `exams` (ViewerExam or ViewerExamEts records) into the shown list; an empty list shows the empty page.
    void UpdateList(const std::vector<BaseExam*>& exams);
    void ShowWindowCentered();

    const std::vector<MemberViewData*>& Items() const { return rows_.Items(); }

    // "%.1f" of the score without trailing zeros, followed by "分".
    static std::string ScoreText(float score);
    // Whether the score counts as taken (above 0 by more than 0.00001).
    static bool HasScore(float score);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    ExamViewerWnd();

    void BindItem(MemberViewData* item, toolkit::SWindow* row);
    void Open(const MemberViewData* item);

    examlist::Rows<MemberViewData> rows_;
    OpenFunc open_;
};
