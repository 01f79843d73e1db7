// The viewer's exam window: the platform's exam page for one exam, kept in its class's group under the exam's test
// id. While the viewer is taking the exam (the page "examing.html") a close request asks "确认交卷？" and, on OK,
// asks the page to hand the paper in; the window stays, and the page closes it ("close_window") once the paper is
// in, so a paper is never dropped silently. Other pages close at once; IWnd::Close is a forced close.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/ExamPageWnd.h"

class ExamMainWnd : public ExamPageWnd {
public:
    // The registry's creator: a hidden window owned by `owner` with the id `testId`; null when it could not be made.
    static ExamMainWnd* CreateWnd(win::HWND owner, const std::string& testId);

    // When the exam is in progress, asks the page to hand the paper in and keeps the window; otherwise closes it.
    void TrySubmitExam();

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCloseRequest() override;

private:
    explicit ExamMainWnd(const std::string& testId) : ExamPageWnd(testId, exampage::Role::kViewer) {}

    bool TakingExam() const;
};
