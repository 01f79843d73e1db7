// The shared part of the live quiz's two modal confirmations: a dialog over a control of the main window that reports
// the operator's choice through one callback of (code, text) and is ended by Close (from a button or its opener).
//
// Threads: UI thread only; the modal loop nests in the UI thread's loop.
#pragma once

#include <functional>
#include <string>

#include "UI/IWnd.h"
#include "toolkit/SHostDialog.h"

class LiveAnswerConfirmDialog : public toolkit::SHostDialog, public IWnd {
public:
    using ResultCallback = std::function<void(int code, const std::string& text)>;

    // `parent` (not owned, may be null) is the control the dialog is centred over when it shows.
    LiveAnswerConfirmDialog(const std::string& layoutResId, toolkit::SWindow* parent);

    // Ends the modal run with 1: the loop is told to quit, the dialog hides and an empty message wakes the loop.
    void Close() override;

protected:
    // Stores the callback and runs the dialog over `owner`; answers the code the run ended with.
    int Run(win::HWND owner, ResultCallback callback);
    void Report(int code) const {
        if (callback_) callback_(code, std::string());
    }
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    // The toolkit's destroy handling, then the destroyed event.
    void OnDestroy() override;

private:
    toolkit::SWindow* parent_;
    ResultCallback callback_;
    bool placed_ = false;
};
