// The anchor's (or an assistant's) exam list ("layout:exam_anchor_list"): the room's exams with title and reward;
// per exam "推送" pushes it to the viewers, "成绩" opens its results and "设置奖金" its reward window (hidden in secret
// rooms). The opener binds the three callbacks to its services and feeds the list. An exam with an operation
// running is busy: a second operation is refused with a toast. A completion refills its row only while the row
// still shows that exam (rows are reused), and touches no window once the list is closed.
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

class AnchorExam;
class BaseExam;

class ExamAnchorWnd : public RoomPopup {
public:
    class MemberViewData : public base::RefObj {
    public:
        std::string testId;
        std::string testName;
        std::string testAuthor;
        bool isPush = false;
        int rpMoney = 0;  // fen per packet
        int rpCount = 0;
        int limitScore = 0;
        int totalScore = 0;
        toolkit::SWindow* view = nullptr;  // the row showing the record, null when none
        bool busy = false;
        std::string examId;  // the id it was pushed under, empty when unknown
    };

    // (code, text, redPacketId, rpMoney, rpCount, limitScore); may be called several times, code 2 ends it.
    using ConfigDone = std::function<void(int, const std::string&, const std::string&, int, int, int)>;
    using ConfigFunc = std::function<void(const std::string& testId, int rpMoney, int rpCount, int limitScore,
                                          int totalScore, ConfigDone)>;
    using PushDone = std::function<void(int code, const std::string& text, const std::string& examId)>;
    using PushFunc = std::function<void(const std::string& testId, PushDone)>;
    using Done = std::function<void(int code, const std::string& text)>;
    using ResultFunc = std::function<void(const std::string& examId, const std::string& testName, Done)>;
    using ListDone = std::function<void(int code, const std::string& text, const std::vector<BaseExam*>& exams)>;
    using Fetcher = std::function<void(ListDone)>;

    static constexpr int kToastMs = 1500;

    // The registry's creator: owned by `owner` (the main window), initialised, hidden.
    static ExamAnchorWnd* CreateWnd(win::HWND owner);

    void SetOnConfigPacket(ConfigFunc config) { config_ = std::move(config); }
    void SetOnPush(PushFunc push) { push_ = std::move(push); }
    void SetOnShowResult(ResultFunc result) { result_ = std::move(result); }

    void RequestList(const Fetcher& fetch);
    // Merges `exams` (AnchorExam records): a known exam stays pushed, new exams go on top; empty shows page 0.
    void UpdateList(const std::vector<BaseExam*>& exams);
    // The server announced `exam` pushed: its row becomes pushed, or a new row is appended.
    void UpdateItem(const AnchorExam& exam);
    void ShowWindowCentered(int secretRoom);

    const std::vector<MemberViewData*>& Items() const { return rows_.Items(); }

    // Flag 0 re-applies the access rules, then hides the reward links again in a secret room.
    void Notify(int flag, intptr_t arg) override;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    ExamAnchorWnd();

    void BindItem(MemberViewData* item, toolkit::SWindow* row);
    void Refill(MemberViewData* item);
    void HideRewardLinksInSecretRoom();
    void OnPublish(MemberViewData* item);
    void OnShowResult(MemberViewData* item);
    void OnConfigPacket(MemberViewData* item);
    static bool RefuseBusy(const MemberViewData* item);

    examlist::Rows<MemberViewData> rows_;
    int secretRoom_ = 0;
    ConfigFunc config_;
    PushFunc push_;
    ResultFunc result_;
};
