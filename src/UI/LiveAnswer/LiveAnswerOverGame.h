// Asks the operator of a team competition whether to end it: OK reports (1, ""), cancel (0, ""); both close.
//
// Threads: UI thread only.
#pragma once

#include "UI/LiveAnswer/LiveAnswerConfirmDialog.h"

class LiveAnswerOverGame : public LiveAnswerConfirmDialog {
public:
    explicit LiveAnswerOverGame(toolkit::SWindow* parent);

    // Runs modally over `owner`; answers the run's code.
    int Show(win::HWND owner, ResultCallback callback);

protected:
    bool _HandleEvent(toolkit::EventArgs* evt) override;
};
