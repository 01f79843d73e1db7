// "chatinput": the box in which a user writes a chat line, an ask-wall question or a group note. It holds text with
// bold runs and picture objects (emoticons, gifts, images), turns its content into message items and back, sends on
// Enter (or Ctrl+Enter, as set) and measures the height of its content.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/SRichEdit.h"

namespace Im {
class IImService;
class ImItem;
class MsgContent;
}  // namespace Im
class IGift;

// The character format of chat text: the program's face at 10 points.
toolkit::CHARFORMAT ChatTextFormat();

class ChatInput : public toolkit::SRichEdit {
    TK_CLASS_NAME(ChatInput, toolkit::SRichEdit, "chatinput")
public:
    using SendFunc = std::function<void()>;
    using SelChangeFunc = std::function<void(int start, int end)>;
    // Picture kinds.
    static constexpr int kEmoticon = 1;
    static constexpr int kGift = 2;
    static constexpr int kImage = 3;

    ChatInput();
    ~ChatInput() override;

    int OnCreate(void* params) override;
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;

    // At most `chars` characters (the layout's maxBuf until set).
    void SetMaxText(int chars) { maxBuf_ = chars; }
    // Called when the send key combination is pressed.
    void SetSendFunc(SendFunc send) { send_ = std::move(send); }
    // Called with the new selection whenever it changes.
    void SetSelChangeFunc(SelChangeFunc func) { selChange_ = std::move(func); }
    // false (the default): Enter sends and Ctrl+Enter breaks the line; true: the two swap.
    void SetCtrlEnterSend(bool ctrlEnter) { ctrlEnterSend_ = ctrlEnter; }

    // Replaces the selection by the text in the given bold state; answers the caret position.
    int InsertText(const std::string& text, bool bold);
    void InsertEmoticon(const std::string& code);
    void InsertImage(const std::string& path, const std::string& tag1, const std::string& tag2, const std::string& tag3,
                     int width, int height, int maxWidth, int maxHeight);
    // Writes every item of the content at the caret (gifts as their pictures; a stored picture whose file cannot be
    // loaded as a placeholder that keeps its tags, address included).
    void AppendContent(const Im::MsgContent* content);
    // The content as items in order: bold runs, emoticons and images (gift pictures are left out).
    std::vector<std::unique_ptr<Im::ImItem>> GetContentItems();
    // The height in pixels of the content, 0 when the control is empty; leaves the marker line "\na" in the
    // control.
    int MeasureContentHeight();
    void SetDefaultTextColor(toolkit::COLORREF color);
    void ClearWindowText() { SetWindowText(L""); }
    // The characters between two positions, as UTF-8.
    std::string GetTextRangeUtf8(int from, int to) const;

private:
    // Inserts a picture at the selection; answers the caret position, or 0 when the picture cannot be loaded.
    int InsertObject(const std::string& path, const std::string& tag1, const std::string& tag2, const std::string& tag3,
                     int kind, int width, int height, int maxWidth, int maxHeight, bool scroll);
    void SplitTextRun(int from, int to, std::vector<std::unique_ptr<Im::ImItem>>* items);
    bool OnNotify(toolkit::EventArgs* evt);

    Im::IImService* Im();
    IGift* Gift();

    Im::IImService* im_ = nullptr;
    IGift* gift_ = nullptr;
    SendFunc send_;
    SelChangeFunc selChange_;
    bool ctrlEnterSend_ = false;
};
