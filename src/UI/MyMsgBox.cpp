// The modal message box.
#include "UI/MyMsgBox.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "toolkit/SWindow.h"
#include "win/WindowState.h"

namespace {

// Every log line of the box carries this tag, the refused second runs as well as the clicks that
// find no box shown.
const char kTag[] = "msgBox";
const char kReentry[] = "reentry. content: %s";
const char kNoBox[] = "no msg box";
const char kLayoutOne[] = "layout:msg_box";
const char kLayoutTwo[] = "layout:msg_box2";
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kLastButton = 7;  // the buttons answer their ids 1 to 7
constexpr int kWideLabel = 6;   // labels longer than this widen both buttons

// Takes the type as a parameter because it runs while the base class is being constructed, before
// type_ has a value.
const char* LayoutFor(unsigned type) { return type == 1 ? kLayoutTwo : kLayoutOne; }

// A name the layout lacks is skipped, so a layout without a title needs no special case.
void SetText(toolkit::SWindow* root, const char* name, const std::wstring& text) {
    if (toolkit::SWindow* w = root->FindChildByName(name)) w->SetWindowText(text);
}

}  // namespace

MyMsgBox::MyMsgBox(const std::wstring& content, const std::wstring& title, unsigned type)
    : toolkit::SHostDialog(LayoutFor(type)), title_(title), content_(content), type_(type) {
    // The cast gives null when the app object is no idle handler, and then nothing is added to the
    // loop.
    if (auto* idle = dynamic_cast<toolkit::IIdleHandler*>(Get<IApp>())) GetMsgLoop()->AddIdleHandler(idle);
}

// Starts with empty texts, for a caller that passes them later to the longer DoModal or to
// DoModalWithButtons.
MyMsgBox::MyMsgBox(unsigned type) : MyMsgBox(L"", L"", type) {}

MyMsgBox::~MyMsgBox() = default;

int MyMsgBox::Show(win::HWND owner, const std::wstring& content, const std::wstring& title, unsigned type) {
    MyMsgBox box(content, title, type);
    return box.DoModal(owner);
}

int MyMsgBox::DoModal(win::HWND owner) {
    if (shown_) {
        VKLOG_ERROR(kTag, kReentry, base::WideToUtf8(content_).c_str());
        return kCancel;
    }
    return RunModal(owner);
}

int MyMsgBox::DoModal(win::HWND owner, const std::wstring& content, const std::wstring& title, unsigned type) {
    // Checked before anything is stored, so a refused call leaves the texts of the running box
    // alone. The content logged is that of the box on screen, not the refused one.
    if (shown_) {
        VKLOG_ERROR(kTag, kReentry, base::WideToUtf8(content_).c_str());
        return kCancel;
    }
    content_ = content;
    title_ = title;
    type_ = type;
    return RunModal(owner);
}

// Shared by all runs. The answer travels through result_, not through the base call's return
// value: a click on a button with id 7 reaches EndDialog(7), which stores 7, and this method
// returns 7 after putting result_ back to -1.
int MyMsgBox::RunModal(win::HWND owner) {
    owner_ = owner;
    // Must be set before the base call, since Cancel, OnBtnClick and EndDialog do nothing while it
    // is false.
    shown_ = true;
    toolkit::SHostDialog::DoModal(owner);
    // -1 here means the window could not be made (its layout is missing): the box counts as cancelled.
    int code = result_ == -1 ? kCancel : result_;
    shown_ = false;
    result_ = -1;
    // The owner may have been destroyed while the box was running, hence the second test.
    if (owner && win::IsWindow(owner)) win::SetActiveWindow(owner);
    return code;
}

int MyMsgBox::DoModalWithButtons(win::HWND owner, const std::wstring& content, const std::wstring& title,
                                 const std::wstring& cancelLabel, const std::wstring& okLabel, int cancelCode) {
    // Refuses a second run and resets the code afterwards, as DoModal does: a later run of the same box ended by
    // destruction must not answer the stale code of an earlier run.
    if (shown_) {
        VKLOG_ERROR(kTag, kReentry, base::WideToUtf8(content_).c_str());
        return kCancel;
    }
    content_ = content;
    title_ = title;
    // The set-up can only run once the window's children exist, so it is kept here with copies of
    // the labels and called by OnInitDialog during RunModal.
    buttonSetup_ = [this, cancelLabel, okLabel, cancelCode] { ButtonSetup(cancelLabel, okLabel, cancelCode); };
    int code = RunModal(owner);
    // Cleared so that a later DoModal on this object gets DefaultSetup again.
    buttonSetup_ = nullptr;
    return code;
}

bool MyMsgBox::OnInitDialog(win::HWND, win::LPARAM) {
    if (buttonSetup_) {
        buttonSetup_();
    } else {
        DefaultSetup();
    }
    return true;
}

// Keeps the button labels of the layout and only gives the buttons the ids that _HandleEvent takes
// as answers.
void MyMsgBox::DefaultSetup() {
    if (toolkit::SWindow* ok = FindChildByName("btn_ok")) ok->SetID(kOk);
    if (toolkit::SWindow* cancel = FindChildByName("btn_cancel")) cancel->SetID(kCancel);
    SetText(this, "txt_content", content_);
    SetText(this, "txt_title", title_);
}

void MyMsgBox::ButtonSetup(const std::wstring& cancelLabel, const std::wstring& okLabel, int cancelCode) {
    SetText(this, "txt_title", title_);
    SetText(this, "txt_content", content_);
    toolkit::SWindow* cancel = FindChildByName("btn_cancel");
    toolkit::SWindow* ok = FindChildByName("btn_ok");
    if (cancel) {
        if (!cancelLabel.empty()) {
            cancel->SetWindowText(cancelLabel);
            // _HandleEvent accepts only ids 1 to 7 as answers, so a code outside that range falls
            // back to 2: 7 stays 7, while 8 or 0 becomes 2.
            cancel->SetID(cancelCode >= kOk && cancelCode <= kLastButton ? cancelCode : kCancel);
            if (ok) ok->SetFocus();
        } else {
            cancel->SetVisible(false, true);
        }
    }
    if (ok) {
        if (!okLabel.empty()) {
            ok->SetWindowText(okLabel);
            ok->SetID(kOk);
            ok->SetFocus();
        } else {
            ok->SetVisible(false, true);
        }
    }
    // One long label is enough to widen both: lengths 6 and 6 stay narrow, 6 and 7 go wide.
    bool wide = static_cast<int>(cancelLabel.size()) > kWideLabel || static_cast<int>(okLabel.size()) > kWideLabel;
    // Changes only the horizontal place and the width; top and height stay as the layout made
    // them.
    auto place = [](toolkit::SWindow* w, int x, int width) {
        if (!w) return;
        toolkit::CRect rc = w->GetWindowRect();
        w->Move(x, rc.top, width, rc.Height());
    };
    // The pairs keep the buttons apart: narrow, cancel spans 173 to 238 and OK starts at 266;
    // wide, cancel spans 143 to 241 and OK starts at 246. Change a width together with both
    // positions.
    place(cancel, wide ? 143 : 173, wide ? 98 : 65);
    place(ok, wide ? 246 : 266, wide ? 98 : 65);
}

bool MyMsgBox::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->idFrom >= kOk && evt->idFrom <= kLastButton) {
            OnBtnClick(evt->idFrom);
            return true;
        }
        // The close button is known by its name, and only when its id lies outside 1 to 7, as the
        // id test comes first.
        if (evt->nameFrom == "btn_close") {
            Cancel();
            return true;
        }
    }
    return toolkit::SHostDialog::_HandleEvent(evt);
}

void MyMsgBox::Cancel() {
    if (!shown_) {
        VKLOG_ERROR(kTag, "%s", kNoBox);
        return;
    }
    EndDialog(kCancel);
}

void MyMsgBox::OnBtnClick(int id) {
    if (!shown_) {
        VKLOG_ERROR(kTag, "%s", kNoBox);
        return;
    }
    EndDialog(id);
}

void MyMsgBox::EndDialog(int code) {
    if (!shown_) return;
    // Cleared first, so a second call while the window is closing returns early and cannot replace
    // the first answer.
    shown_ = false;
    result_ = code;
    toolkit::SHostDialog::EndDialog(code);
}

void MyMsgBox::OnDestroy() {
    toolkit::SHostDialog::OnDestroy();
    // Still -1 means the window is going without EndDialog having been called, which counts as
    // cancel. A code stored earlier is kept.
    if (result_ == -1) result_ = kCancel;
    if (GetMsgLoop()) GetMsgLoop()->Quit();
    if (owner_ && win::IsWindow(owner_)) {
        win::SetFocus(owner_);
        win::SetActiveWindow(owner_);
    }
}
