#include "UI/LiveAnswer/LiveAnswerConfirmDialog.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "UI/GiftMessageBoxBase.h"
#include "toolkit/IIdleHandler.h"
#include "win/WindowState.h"

LiveAnswerConfirmDialog::LiveAnswerConfirmDialog(const std::string& layoutResId, toolkit::SWindow* parent)
    : toolkit::SHostDialog(layoutResId), parent_(parent) {
    // Work done at idle time (the embedded browser's) goes on while the dialog runs.
    if (auto* idle = dynamic_cast<toolkit::IIdleHandler*>(Get<IApp>())) GetMsgLoop()->AddIdleHandler(idle);
}

int LiveAnswerConfirmDialog::Run(win::HWND owner, ResultCallback callback) {
    callback_ = std::move(callback);
    placed_ = false;
    return DoModal(owner);
}

void LiveAnswerConfirmDialog::Close() {
    EndDialog(toolkit::IDOK);
    ShowWindow(win::SW_HIDE);
}

bool LiveAnswerConfirmDialog::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                   win::LRESULT& result) {
    // Shown for the first time: centred over the parent control, size unchanged (the modal run centred it on the
    // owner before).
    if (msg == win::WM_SHOWWINDOW && wp && !placed_ && parent_) {
        placed_ = true;
        const toolkit::CRect mine = GetNativeWindowRect();
        const toolkit::CPoint pos = giftbox::CentredOver(giftbox::ScreenRectOf(parent_), mine.Size());
        SetWindowPos(nullptr, pos.x, pos.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    }
    return toolkit::SHostDialog::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void LiveAnswerConfirmDialog::OnDestroy() {
    toolkit::SHostDialog::OnDestroy();
    destroyHandlers();
}
