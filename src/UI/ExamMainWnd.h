// The exam window of one exam, kept in the window registry's group of its class under the exam's id. (Its pages are
// filled by the exam windows' own work; here it is the id window the main window closes before a reward.)
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/WndBase.h"

class ExamMainWnd : public WndBaseOf<IIdWnd> {
public:
    // The registry's creator: a window owned by `owner` with the id `examId`; null when it could not be made.
    static ExamMainWnd* CreateWnd(win::HWND owner, const std::string& examId);

    // Submits the exam shown when it is still open for answers (before the room is left). The exam pages come with
    // the exam windows' own work: until then it logs and counts the requests.
    void TrySubmitExam();
    int SubmitRequests() const { return submitRequests_; }

private:
    explicit ExamMainWnd(const std::string& examId) : WndBaseOf<IIdWnd>("", examId) {}

    int submitRequests_ = 0;
};
