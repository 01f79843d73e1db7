// A modal host window: DoModal runs its own message loop (made by the application's loop factory) nested on the
// thread's queue, with the owner disabled, until EndDialog; timers, posted tasks and idle handlers keep running.
// UI thread only.
#pragma once

#include <memory>

#include "toolkit/SHostWnd.h"
#include "toolkit/SMessageLoop.h"

namespace toolkit {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class SHostDialog : public SHostWnd {
    TK_CLASS_NAME(SHostDialog, SHostWnd, "hostdialog")
public:
    explicit SHostDialog(const std::string& layoutResId = "");
    ~SHostDialog() override;

    // Creates the window (when it does not exist), sends it WM_INITDIALOG, centres it on the owner, disables the
    // owner, shows the dialog and runs the modal loop. Answers the code given to EndDialog; IDCANCEL when the
    // window went away otherwise; -1 when the window cannot be created.
    virtual int DoModal(win::HWND owner = nullptr);
    // Ends the modal loop with `code` (the window is destroyed when DoModal returns).
    virtual void EndDialog(int code);
    // The dialog's own loop: add idle handlers and filters here (it exists from construction on).
    SMessageLoop* GetMsgLoop() { return msgLoop_.get(); }
    bool IsModalRunning() const { return msgLoop_ && msgLoop_->IsRunning(); }

protected:
    void OnClose() override;
    void OnDestroy() override;

    int retCode_ = IDCANCEL;

private:
    std::unique_ptr<SMessageLoop> msgLoop_;
};

}  // namespace toolkit
