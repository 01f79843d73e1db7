// The live agreement dialog.
#include "UI/LicenseAgreeWnd/LicenseAgreeWnd.h"

#include "Manager/ILiveRoomManager.h"
#include "Module/ModuleManager.h"
#include "toolkit/Events.h"

namespace {

constexpr char kLayout[] = "layout:license_agree";
constexpr char kBtnOk[] = "btn_ok";
constexpr char kBtnCancel[] = "btn_cancel";
constexpr char kBtnClose[] = "btn_close";
constexpr char kBtnDetail[] = "btn_license_detail";
constexpr int kAccepted = 0;
constexpr int kDeclined = 1;

}  // namespace

LicenseAgreeWnd::LicenseAgreeWnd() : WndBase(kLayout) {}

LicenseAgreeWnd* LicenseAgreeWnd::Create() {
    auto* wnd = new LicenseAgreeWnd();
    if (!wnd->toolkit::SHostWnd::Create(nullptr, 0, 0, 0, 0)) return nullptr;  // its final message deleted it
    // Sent by hand and handled before SendMessage returns, so the caller gets a window that has
    // already been through this message.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

void LicenseAgreeWnd::Show(AnswerFunc onAnswer) {
    onAnswer_ = std::move(onAnswer);
    ShowWindow(win::SW_SHOW);
}

void LicenseAgreeWnd::Answer(int code) {
    // The handler leaves the member before it runs. After an accept has sent 0, the
    // Answer(kDeclined) at destruction finds nothing and sends no second answer.
    if (AnswerFunc answer = std::move(onAnswer_)) {
        // A moved-from std::function has an unspecified content, so it is emptied explicitly for
        // the test above to work next time.
        onAnswer_ = nullptr;
        answer(code, std::string());
    }
}

bool LicenseAgreeWnd::OnInitDialog(win::HWND, win::LPARAM) {
    liveRoomManager_ = Get<ILiveRoomManager>();
    return false;
}

bool LicenseAgreeWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() != toolkit::EVT_CMD) return WndBase::_HandleEvent(evt);
    const std::string& from = evt->nameFrom;
    if (from == kBtnOk) {
        // The answer must go out before Close, or the destruction would report 1 for an accepted
        // agreement.
        Answer(kAccepted);
        Close();
    } else if (from == kBtnCancel || from == kBtnClose) {
        Close();  // the answer goes out on destruction
    } else if (from == kBtnDetail) {
        if (liveRoomManager_) liveRoomManager_->Entry().OpenLiveProtoPage();
    } else {
        return WndBase::_HandleEvent(evt);
    }
    return true;
}

bool LicenseAgreeWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                           win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // The toolkit's destroy handling first, then a pending answer, then the destroyed event.
        CancelHideLater();
        toolkit::SHostWnd::OnDestroy();
        Answer(kDeclined);
        destroyHandlers();
        result = 0;
        // The message ends here and is not passed on to WndBase, so the steps above are all the
        // destroy handling this dialog gets.
        return true;
    }
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
