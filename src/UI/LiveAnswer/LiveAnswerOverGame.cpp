/*
 * Supplies the layout and the two buttons of a modal confirmation, leaving the callback, the modal
 * run and the closing to the base dialog.
 */
#include "UI/LiveAnswer/LiveAnswerOverGame.h"

#include "toolkit/Events.h"

namespace {
const char kLayout[] = "layout:live_answer_over_answer";
}  // namespace

LiveAnswerOverGame::LiveAnswerOverGame(toolkit::SWindow* parent) : LiveAnswerConfirmDialog(kLayout, parent) {}

int LiveAnswerOverGame::Show(win::HWND owner, ResultCallback callback) { return Run(owner, std::move(callback)); }

bool LiveAnswerOverGame::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && (evt->nameFrom == "btn_ok" || evt->nameFrom == "btn_cancel")) {
        // Reported before Close, so the callback runs inside the modal run. Close ends the run
        // with the same code for both buttons, so only the callback tells them apart.
        Report(evt->nameFrom == "btn_ok" ? 1 : 0);
        Close();
        return true;
    }
    return LiveAnswerConfirmDialog::_HandleEvent(evt);
}
