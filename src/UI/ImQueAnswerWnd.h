// The answer to one question of the ask wall ("layout:im_que_answer"), a named window: one per question, whose
// `askId` is its id in the window registry's group of its class. It shows the question read only and takes the answer
// with text and emoticons ("btn_emoticon"); "btn_send" or Enter hands a non-blank answer, once, to the send handler.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomWnd.h"
#include "base/WeakToken.h"
#include "win/Window.h"

class ChatInput;
namespace Im {
class MsgContent;
}  // namespace Im

class ImQueAnswerWnd : public RoomWndOf<IIdWnd> {
public:
    // Takes the answer; may close the window.
    using SendHandler = std::function<void(Im::MsgContent* content)>;
    // Where the emoticon picker pops up, from the window's corner plus the emoticon button's offset.
    static constexpr int kEmoticonOffsetX = 100;

    explicit ImQueAnswerWnd(const std::string& askId) : RoomWndOf<IIdWnd>("layout:im_que_answer", askId) {}

    // Owned by `owner` and centred on it; hidden.
    static ImQueAnswerWnd* CreateWnd(win::HWND owner, const std::string& askId) {
        return MakeOwnedRoomWnd<ImQueAnswerWnd>(owner, askId);
    }

    // Shows `question` with the answer begun as "@name,", keeps `send` and shows the window raised.
    void ShowQuestion(const std::string& askerName, const Im::MsgContent* question, SendHandler send);
    // Hands the answer to the send handler and forgets the handler; a blank answer is dropped.
    void SendAnswer();

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void PopupEmoticons(toolkit::SWindow* button);

    ChatInput* question_ = nullptr;
    ChatInput* answer_ = nullptr;
    SendHandler send_;
    base::WeakToken alive_;
};
