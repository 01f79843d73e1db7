/*
 * Shows one question and passes one answer to a handler given by the opener. ShowQuestion fills
 * both inputs and stores the handler; the send button and the input's own send function both end
 * in SendAnswer, which uses the handler up. Destruction drops the handler and invalidates the
 * token that guards the emoticon picker's callback.
 */
#include "UI/ImQueAnswerWnd.h"

#include <memory>
#include <vector>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/ChatInput.h"
#include "UI/EmoticonSelector.h"

namespace {

// Whether the items are one text of nothing but spaces and line breaks.
bool Blank(const std::vector<std::unique_ptr<Im::ImItem>>& items) {
    // Several items, or a single one that is not text, count as an answer, so a lone emoticon is
    // sent.
    if (items.size() != 1 || items.front()->GetType() != Im::ImItem::kText) return false;
    const std::string& text = static_cast<const Im::ItemText*>(items.front().get())->GetText();
    return text.find_first_not_of(" \r\n") == std::string::npos;
}

}  // namespace

bool ImQueAnswerWnd::OnInitDialog(win::HWND, win::LPARAM) {
    question_ = FindCtl<ChatInput>("cv_content");
    answer_ = FindCtl<ChatInput>("cv_answer");
    if (question_) question_->SetReadOnly(true);
    if (answer_) {
        answer_->SetSendFunc([this] { SendAnswer(); });
        answer_->SetFocus();
    }
    return true;
}

void ImQueAnswerWnd::ShowQuestion(const std::string& askerName, const Im::MsgContent* question, SendHandler send) {
    if (question_) {
        question_->ClearWindowText();
        question_->AppendContent(question);
    }
    if (answer_) {
        answer_->ClearWindowText();
        answer_->InsertText("@" + askerName + ",", false);
    }
    send_ = std::move(send);
    ShowWindow(win::SW_SHOW);
    SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

// A blank answer returns before the handler is moved out, so the user can type again and still
// send. After a real one the handler is empty and a second send does nothing.
void ImQueAnswerWnd::SendAnswer() {
    if (!answer_) return;
    std::vector<std::unique_ptr<Im::ImItem>> items = answer_->GetContentItems();
    answer_->ClearWindowText();
    if (items.empty() || Blank(items)) return;
    // The handler may close and destroy this window: nothing of it is touched after the call.
    SendHandler send = std::move(send_);
    send_ = nullptr;
    if (!send) return;
    auto* content = new Im::MsgContent(std::move(items));
    send(content);
    // Gives up this method's own reference; a handler that needs the content after the call must
    // hold one itself.
    base::SafeRelease(content);
}

void ImQueAnswerWnd::PopupEmoticons(toolkit::SWindow* button) {
    IWndManager* registry = Get<IWndManager>();
    EmoticonSelector* picker = registry ? IWndManager::GetOrCreate<EmoticonSelector>(registry) : nullptr;
    if (!picker || !button) return;
    const toolkit::CRect wnd = GetNativeWindowRect();
    const toolkit::CRect offset = button->GetWindowRect();
    // The button's offset counts from the window's corner, so the two are added: a window at 300
    // and a button at 40 put the picker at 300 + 40 + 100 = 440.
    picker->Popup(wnd.left + offset.left + kEmoticonOffsetX, wnd.top + offset.top,
                  [this, alive = alive_.Token()](const std::string& code) {
                      // A code may be picked after this window is gone, so the token is tested
                      // before any member is read.
                      if (alive.IsValid() && answer_) answer_->InsertEmoticon(code);
                  });
}

bool ImQueAnswerWnd::OnCommand(const std::string& name, toolkit::SWindow* sender) {
    if (name == "btn_send") {
        SendAnswer();
        return true;
    }
    if (name == "btn_emoticon") {
        PopupEmoticons(sender);
        return true;
    }
    return false;
}

bool ImQueAnswerWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // Letting the handler go here also frees what it captured, and a later send finds nothing
        // to call.
        send_ = nullptr;
        alive_.Invalidate();
    }
    return RoomWndOf<IIdWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
