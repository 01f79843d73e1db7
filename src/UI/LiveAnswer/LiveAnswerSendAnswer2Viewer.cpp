/*
 * Runs one confirmation layout in two variants, chosen by a flag that selects the tab page. Either
 * entry point sets the flag and then runs the dialog, and the button handler reports 1 or 0
 * through the inherited Report.
 */
#include "UI/LiveAnswer/LiveAnswerSendAnswer2Viewer.h"

#include "toolkit/Events.h"
#include "toolkit/SStockControls.h"

namespace {
const char kLayout[] = "layout:live_answer_sendanswer2viewer";
constexpr int kPagePublish = 0;
constexpr int kPageAllPushed = 1;
}  // namespace

LiveAnswerSendAnswer2Viewer::LiveAnswerSendAnswer2Viewer(toolkit::SWindow* parent)
    : LiveAnswerConfirmDialog(kLayout, parent) {}

int LiveAnswerSendAnswer2Viewer::ShowPublishScores(win::HWND owner, ResultCallback callback) {
    // Set before Run, because OnInitDialog reads the flag to choose the page.
    allPushed_ = false;
    return Run(owner, std::move(callback));
}

int LiveAnswerSendAnswer2Viewer::ShowAllPushed(win::HWND owner, ResultCallback callback) {
    allPushed_ = true;
    return Run(owner, std::move(callback));
}

void LiveAnswerSendAnswer2Viewer::EnableButtons(bool enable) {
    if (btnOk_) btnOk_->EnableWindow(enable, true);
    if (btnCancel_) btnCancel_->EnableWindow(enable, true);
}

bool LiveAnswerSendAnswer2Viewer::OnInitDialog(win::HWND, win::LPARAM) {
    btnOk_ = FindChildByName("btn_ok");
    btnCancel_ = FindChildByName("btn_cancel");
    if (auto* tab = FindChildByName2<toolkit::STabCtrl>("tab")) {
        tab->SetCurSel(allPushed_ ? kPageAllPushed : kPagePublish);
    }
    return false;
}

bool LiveAnswerSendAnswer2Viewer::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == "btn_ok") {
            // Disabled before reporting, so a callback that enables the buttons again during
            // Report is not overridden afterwards.
            EnableButtons(false);
            Report(1);
            return true;
        }
        if (evt->nameFrom == "btn_cancel") {
            // The choice is reported while the dialog is still open, and only then is it closed.
            Report(0);
            Close();
            return true;
        }
    }
    return LiveAnswerConfirmDialog::_HandleEvent(evt);
}
