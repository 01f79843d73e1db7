// The chat pane.
#include "UI/Controls/ChatViewer.h"

#include "Module/ModuleManager.h"
#include "Service/Gift/IGift.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/ChatInput.h"
#include "base/TextConv.h"
#include "win/Clock.h"

namespace {

constexpr int kPictureSize = 24;
constexpr uint64_t kBurstMs = 500;
constexpr int kBurstMax = 20;
constexpr size_t kTrimAt = 200;
constexpr size_t kHoldMax = 300;

// How one chat line is introduced and coloured; AppendMsg reads it. With `name` false the fixed
// notice prefix is used and `colon` has no effect.
struct LineLook {
    bool name;   // the sender's name (otherwise the notice prefix)
    bool colon;  // ": " after the name
    toolkit::COLORREF nameColor;
    toolkit::COLORREF textColor;
};

constexpr toolkit::COLORREF Rgb(int r, int g, int b) { return toolkit::RGBA(r, g, b, 0xFF); }

// Chooses the look by the situation number of the content. Numbers not listed take the default
// look, grey name and pale text, and so does a message without content, for which AppendMsg passes
// 0.
LineLook LookOf(int situation) {
    const toolkit::COLORREF light = Rgb(204, 204, 204), red = Rgb(255, 89, 89), grey = Rgb(102, 102, 102),
                            orange = Rgb(255, 136, 57), pale = Rgb(153, 153, 153);
    switch (situation) {
        case 2:
            return {true, true, light, light};
        case 3:
        case 4:
        case 7:
            return {true, true, red, red};
        case 9:
        case 16:
            return {true, false, red, red};
        case 5:
            return {true, true, grey, orange};
        case 6:
            return {true, true, orange, orange};
        case 20:
        case 21:
            return {false, false, orange, orange};
        case 8:
            return {true, false, grey, grey};
        default:
            return {true, true, grey, pale};
    }
}

}  // namespace

ChatViewer::ChatViewer() : im_(Get<Im::IImService>()), gift_(Get<IGift>()) {}

// Does the same clean-up as OnDestroy, for a control that goes away without it. After OnDestroy
// there is nothing left to release, because the list is empty and `document_` is null.
ChatViewer::~ChatViewer() {
    Clear();
    ReleaseDocument();
}

int ChatViewer::OnCreate(void* params) {
    int r = SChatEdit::OnCreate(params);
    SetSmileyFactory([] { return std::make_shared<toolkit::SSmileyCtrl>(); });
    SetReadOnly(true);
    // Kept for the life of the control and given back once by ReleaseDocument.
    document_ = GetTextDocument();
    SetDefaultCharFormat(ChatTextFormat());
    return r;
}

void ChatViewer::OnDestroy() {
    Clear();
    ReleaseDocument();
    SChatEdit::OnDestroy();
}

void ChatViewer::ReleaseDocument() {
    if (document_) document_->Release();
    document_ = nullptr;
}

// Limits bursts, then keeps and shows the message. The window starts with its first message and
// does not slide: of 25 messages arriving within 500 ms, the first 20 are shown and the other 5
// are neither kept nor shown.
void ChatViewer::AddMsg(Im::ImMsg* msg) {
    if (!msg) return;
    const uint64_t now = win::GetTickCount64();
    if (!burstStarted_) {
        burstStarted_ = true;
        burstStart_ = now;
    }
    burstCount_++;
    // The message that opens a new window counts as 0, so 20 more can follow it before the limit
    // applies.
    if (now - burstStart_ > kBurstMs) {
        burstCount_ = 0;
        burstStart_ = now;
    }
    if (burstCount_ > kBurstMax) return;

    // The list owns one reference for each message, given back when the message is trimmed or in
    // Clear.
    msg->AddRef();
    messages_.push_back(msg);
    const int end = AppendMsg(msg);
    // Remembers where the text of the 200th message ends, so that the trim can cut text and list
    // at the same message. The 301st message removes 200 and leaves 101; the list then passes 200
    // again, which renews the mark before the next trim. The same holds after Clear.
    if (messages_.size() == kTrimAt) trimMark_ = end;
    if (messages_.size() > kHoldMax) {
        for (size_t i = 0; i < kTrimAt; ++i) messages_[i]->Release();
        messages_.erase(messages_.begin(), messages_.begin() + kTrimAt);
        // The removed lines leave one empty line behind.
        SetSel(0, trimMark_);
        ReplaceSel(L"\n");
    }
}

void ChatViewer::Clear() {
    for (Im::ImMsg* msg : messages_) msg->Release();
    messages_.clear();
    SetWindowText(L"");
}

int ChatViewer::AppendPicture(const std::string& path, int width, int height) {
    std::shared_ptr<toolkit::ISmileyCtrl> smiley = CreateSmiley();
    if (!smiley || smiley->Insert2(path) != toolkit::S_OK) return 0;
    smiley->SetSize(width, height);
    if (GetOle()->InsertObject(smiley) != toolkit::S_OK) return 0;
    int caret = 0;
    GetSel(&caret, nullptr);
    return caret;
}

void ChatViewer::SetRangeColor(int from, int to, toolkit::COLORREF color) {
    SetSel(from, to);
    toolkit::CHARFORMAT cf;
    cf.mask = toolkit::CFM_COLOR;
    cf.color = color;
    SetSelCharFormat(cf);
}

// Writes prefix, items and line break at the end of the text and colours the line afterwards, when
// the positions of its parts are known. Text items lose their bold state here, and a picture that
// cannot be loaded is simply missing from the line. The result is the position where the next line
// begins, which AddMsg uses as its trim mark.
int ChatViewer::AppendMsg(Im::ImMsg* msg) {
    const Im::MsgContent* content = msg->GetContent();
    const LineLook look = LookOf(content ? content->GetSituation() : 0);
    const std::string prefix = !look.name ? "公告:" : look.colon ? msg->GetSenderName() + ": " : msg->GetSenderName();
    int end = GetTextLength();
    SetSel(end, end);
    const int lineStart = end;
    ReplaceSel(base::Utf8ToWide(prefix));
    const int afterPrefix = GetTextLength();
    // ReplaceSel and AppendPicture both work at the selection, which stays collapsed behind what
    // was just inserted, so the items follow each other without a new SetSel.
    for (int i = 0; content && i < content->GetItemCount(); ++i) {
        const Im::ImItem* item = content->GetItem(i);
        switch (item->GetType()) {
            case Im::ImItem::kText:
                ReplaceSel(base::Utf8ToWide(static_cast<const Im::ItemText*>(item)->GetText()));
                break;
            case Im::ImItem::kEmoticon:
                if (Im::IImService* im = Im()) {
                    AppendPicture(im->GetEmoticonPath2x(static_cast<const Im::ItemEmoticon*>(item)->GetCode()),
                                  kPictureSize, kPictureSize);
                }
                break;
            case Im::ImItem::kGift:
                if (IGift* gift = Gift()) {
                    AppendPicture(gift->GetGiftPicPath(static_cast<const Im::ItemGift*>(item)->GetCode()), kPictureSize,
                                  kPictureSize);
                }
                break;
            case Im::ImItem::kImage: {
                auto* image = static_cast<const Im::ItemImage*>(item);
                AppendPicture(image->GetPath(), image->GetWidth(), image->GetHeight());
                break;
            }
            default:
                break;
        }
    }
    const int lineEnd = GetTextLength();
    if (afterPrefix > 0) SetRangeColor(lineStart, afterPrefix, look.nameColor);
    SetRangeColor(afterPrefix, lineEnd, look.textColor);
    // SetRangeColor leaves the coloured range selected. Without collapsing the selection first,
    // the line break would replace the text of the message instead of following it.
    SetSel(lineEnd, lineEnd);
    ReplaceSel(L"\n");
    ScrollToBottom();
    return GetTextLength();
}

// The services are taken at construction; a control made before they were loaded takes them at first use.
Im::IImService* ChatViewer::Im() {
    if (!im_) im_ = Get<Im::IImService>();
    return im_;
}

IGift* ChatViewer::Gift() {
    if (!gift_) gift_ = Get<IGift>();
    return gift_;
}
