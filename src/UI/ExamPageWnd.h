// The frame of the exam page windows ("layout:exam_main"): a bold title, a close button and the platform's exam
// page in the off-screen browser control, kept by an id in its class's group. The page address carries the session,
// so it is logged only masked. Messages the page needs go to its control first; the control's destruction is
// followed (the window then forgets it).
//
// Threads: UI thread only; the page's bridge messages arrive on the UI thread.
#pragma once

#include <string>

#include "UI/ExamPageUrl.h"
#include "UI/IIdWnd.h"
#include "UI/WndBase.h"

class OsrWebCtrl;

class ExamPageWnd : public WndBaseOf<IIdWnd> {
public:
    // Shows `title`, loads the exam page of `id` in `roomId` for this window's role and shows the window. Again on
    // an open window it loads the page again.
    void OpenExam(const std::string& id, const std::string& title, const std::string& roomId);

    OsrWebCtrl* GetWebCtrl() const { return web_; }

protected:
    ExamPageWnd(const std::string& id, exampage::Role role);

    // Makes the native window owned by `owner` (size from the layout, hidden) and initialises it. False when it
    // could not be made: the object is then deleted already.
    bool CreateOwned(win::HWND owner);

    // A close request (WM_CLOSE) that is not forced: answers whether the window closes.
    virtual bool OnCloseRequest() { return true; }

    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

    OsrWebCtrl* web_ = nullptr;

private:
    const exampage::Role role_;
    toolkit::SWindow* title_ = nullptr;
};
