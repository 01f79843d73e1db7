// The count-down question of going on stage.
#include "UI/previewdialog/PrepareCheckBox.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Timer/ITimer.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"

namespace {

// Asks a question in a modal box and answers with a code when a button is pressed, the time runs
// out or the window goes away. DoModalBox stores the texts and the seconds, OnInitDialog shows
// them and starts a one-second timer, and End stops that timer and ends the dialog once. Derived
// boxes change the outcome through the layout, the Codes and ButtonCode.
const char kLayout[] = "layout:prepare_check_box";
const char kTitle[] = "title";
const char kContent[] = "content";
const char kOvertime[] = "overtime";
const char kBtnOk[] = "btn_ok";
const char kBtnCancel[] = "btn_cancel";
const char kBtnClose[] = "btn_close";
constexpr int kTickMs = 1000;

}  // namespace

PrepareCheckBox::PrepareCheckBox() : PrepareCheckBox(kLayout, Codes{kTimeout, kCancel}) {}

PrepareCheckBox::PrepareCheckBox(const std::string& layout, Codes codes) : toolkit::SHostDialog(layout), codes_(codes) {
    if (auto* idle = dynamic_cast<toolkit::IIdleHandler*>(Get<IApp>())) GetMsgLoop()->AddIdleHandler(idle);
}

PrepareCheckBox::~PrepareCheckBox() { KillCountDown(); }

int PrepareCheckBox::DoModalBox(win::HWND owner, const std::string& title, const std::string& content, int seconds) {
    title_ = title;
    content_ = content;
    seconds_ = seconds > 0 ? seconds : 0;
    // Reset here so that the same object can run the box again.
    ended_ = false;
    return toolkit::SHostDialog::DoModal(owner);
}

int PrepareCheckBox::ButtonCode(const std::string& name) const {
    if (name == kBtnOk) return kOk;
    if (name == kBtnCancel || name == kBtnClose) return kCancel;
    return -1;
}

bool PrepareCheckBox::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* title = FindChildByName(kTitle)) title->SetWindowText(base::Utf8ToWide(title_));
    if (auto* content = FindChildByName(kContent)) content->SetWindowText(base::Utf8ToWide(content_));
    ShowSeconds();
    // Stops a timer left from an earlier run before its identifier is overwritten.
    KillCountDown();
    if (ITimer* timer = Get<ITimer>()) timer_ = timer->SetRepeatTimer(kTickMs, [this](uint64_t) { Tick(); });
    return true;
}

void PrepareCheckBox::Tick() {
    // Starting at 3, the ticks show 2, 1 and 0, and the box ends on the third. A start of 0 still
    // waits for the first tick.
    seconds_ = seconds_ > 0 ? seconds_ - 1 : 0;
    ShowSeconds();
    if (seconds_ == 0) End(codes_.timeout);
}

void PrepareCheckBox::ShowSeconds() {
    if (auto* overtime = FindChildByName(kOvertime)) overtime->SetWindowText(std::to_wstring(seconds_));
}

void PrepareCheckBox::KillCountDown() {
    if (timer_ == 0) return;
    if (ITimer* timer = Get<ITimer>()) timer->KillTimer(timer_);
    timer_ = 0;
}

void PrepareCheckBox::End(int code) {
    KillCountDown();
    // The first code wins; a later close or tick cannot replace it.
    if (ended_) return;
    ended_ = true;
    EndDialog(code);
}

bool PrepareCheckBox::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        const int code = ButtonCode(evt->nameFrom);
        if (code >= 0) {
            End(code);
            return true;
        }
    }
    return toolkit::SHostDialog::_HandleEvent(evt);
}

void PrepareCheckBox::OnClose() { End(codes_.unanswered); }

void PrepareCheckBox::OnDestroy() {
    KillCountDown();
    if (!ended_) {
        ended_ = true;
        // EndDialog was not called on this path, so the answer is written directly, before the
        // base class handles the destruction.
        retCode_ = codes_.unanswered;
    }
    toolkit::SHostDialog::OnDestroy();
}
