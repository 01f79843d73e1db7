// Asks the competition's operator whether to publish the score list to the viewers. OK reports (1, "") and leaves
// the dialog open with its buttons disabled until the opener closes it or enables them again; cancel reports (0, "")
// and closes.
//
// Threads: UI thread only.
#pragma once

#include "UI/LiveAnswer/LiveAnswerConfirmDialog.h"

class LiveAnswerSendAnswer2Viewer : public LiveAnswerConfirmDialog {
public:
    explicit LiveAnswerSendAnswer2Viewer(toolkit::SWindow* parent);

    // Questions remain: "发送成绩单给到观众". Runs modally over `owner`; answers the run's code.
    int ShowPublishScores(win::HWND owner, ResultCallback callback);
    // Every question was pushed: "所有题目都推送完了".
    int ShowAllPushed(win::HWND owner, ResultCallback callback);
    void EnableButtons(bool enable);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    bool allPushed_ = false;
    toolkit::SWindow* btnOk_ = nullptr;
    toolkit::SWindow* btnCancel_ = nullptr;
};
