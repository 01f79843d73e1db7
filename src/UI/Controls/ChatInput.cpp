// The chat input.
#include "UI/Controls/ChatInput.h"

#include "Module/ModuleManager.h"
#include "Service/Gift/IGift.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "base/TextConv.h"
#include "toolkit/KeyState.h"

namespace {
constexpr int kPictureSize = 24;
// Stands in a note for a picture whose file could not be had (a picture of the program's resources).
constexpr char kMissingPicture[] = "imgx:notepad_picture_missing";

// The value of the last "name=" parameter of an address's query (the size a stored picture was shown at), else -1.
int QueryNumber(const std::string& url, const std::string& name) {
    const size_t query = url.find('?');
    if (query == std::string::npos) return -1;
    int value = -1;
    for (size_t at = url.find(name + "=", query); at != std::string::npos; at = url.find(name + "=", at + 1)) {
        // `at` is at least one past the "?", because the search starts on the "?" and the name
        // does not begin with one, so there is a character before it to read.
        const char before = url[at - 1];
        if (before != '?' && before != '&') continue;
        size_t end = at + name.size() + 1;
        int n = 0;
        bool digits = false;
        // The bound on `n` keeps the number from overflowing: reading stops once it has reached
        // 100000, so the largest result is 999999 however many digits follow.
        while (end < url.size() && url[end] >= '0' && url[end] <= '9' && n < 100000) {
            n = n * 10 + (url[end++] - '0');
            digits = true;
        }
        if (digits) value = n;
    }
    return value;
}
}  // namespace

// A point is 20 twips, so 200 is 10 points. The mask names face and size alone, which leaves
// colour and weight untouched wherever the format is applied.
toolkit::CHARFORMAT ChatTextFormat() {
    toolkit::CHARFORMAT cf;
    cf.mask = toolkit::CFM_FACE | toolkit::CFM_SIZE;
    cf.face = L"微软雅黑";
    cf.heightTwips = 200;
    return cf;
}

ChatInput::ChatInput() : im_(Get<Im::IImService>()), gift_(Get<IGift>()) {
    richLayout_ = true;
    style_.multiLines = true;
}

ChatInput::~ChatInput() {
    // The owner and the container (a list row being destroyed) may be gone already: the clearing reports to the
    // control's own subscribers only.
    selChange_ = nullptr;
    send_ = nullptr;
    SetContainerOnly(nullptr);
    SetWindowText(L"");
}

int ChatInput::OnCreate(void* params) {
    int r = SRichEdit::OnCreate(params);
    SetSmileyFactory([] { return std::make_shared<toolkit::SSmileyCtrl>(); });
    SetDefaultCharFormat(ChatTextFormat());
    SubscribeEvent(toolkit::EVT_RE_NOTIFY, [this](toolkit::EventArgs* evt) { return OnNotify(evt); });
    // Adds the bit to the mask already set instead of replacing it. OnNotify depends on it, as a
    // rich edit sends EN_SELCHANGE only while ENM_SELCHANGE is in its mask.
    SetEventMask(GetEventMask() | toolkit::ENM_SELCHANGE);
    return r;
}

// Only selection changes are handled here; for other notifications the answer is false. The
// handler gets the selection as it is now, read with GetSel, and the mask bit is set again after
// it returns.
bool ChatInput::OnNotify(toolkit::EventArgs* evt) {
    auto* re = static_cast<toolkit::EventRENotify*>(evt);
    if (re->iNotify != toolkit::EN_SELCHANGE) return false;
    // No selection changes are reported while the handler runs.
    SetEventMask(GetEventMask() & ~toolkit::ENM_SELCHANGE);
    int start = 0, end = 0;
    GetSel(&start, &end);
    if (selChange_) selChange_(start, end);
    SetEventMask(GetEventMask() | toolkit::ENM_SELCHANGE);
    return true;
}

void ChatInput::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) {
    if (vk != toolkit::VK_RETURN) {
        SRichEdit::OnKeyDown(vk, repeat, flags);
        return;
    }
    // Enter is never passed on; holding it down sends once.
    if (flags & toolkit::KF_REPEAT) return;
    const bool ctrl = toolkit::GetKeyState(toolkit::VK_CONTROL) < 0;
    // Equal means send: with the default false, Enter without Ctrl sends and Ctrl+Enter breaks the
    // line; with true, Ctrl+Enter sends and Enter alone breaks it. Without a send function the
    // sending combination does nothing, but the key is still swallowed.
    if (ctrl == ctrlEnterSend_) {
        if (send_) send_();
    } else {
        InsertText("\n", false);
    }
}

void ChatInput::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
    // Line breaks come from the Enter key handling alone.
    if (ch == '\r' || ch == '\n') return;
    SRichEdit::OnChar(ch, repeat, flags);
}

// The bold state is set on the selection before the text goes in, so that the new text takes it.
// The mask holds only the bold bit, so face, size and colour stay. MeasureContentHeight uses the
// returned caret position to find its marker.
int ChatInput::InsertText(const std::string& text, bool bold) {
    toolkit::CHARFORMAT cf;
    cf.mask = toolkit::CFM_BOLD;
    cf.effects = bold ? toolkit::CFE_BOLD : 0;
    SetSelCharFormat(cf);
    ReplaceSel(base::Utf8ToWide(text));
    int start = 0;
    GetSel(&start, nullptr);
    return start;
}

// The picture is loaded first, so a file that cannot be loaded leaves the text as it was. Kind and
// tags are stored on the object because GetContentItems rebuilds the message item from them. An
// inserted picture takes one character, so the caret after it is at least 1 and 0 can stand for
// failure; AppendContent relies on this.
int ChatInput::InsertObject(const std::string& path, const std::string& tag1, const std::string& tag2,
                            const std::string& tag3, int kind, int width, int height, int maxWidth, int maxHeight,
                            bool scroll) {
    std::shared_ptr<toolkit::ISmileyCtrl> smiley = CreateSmiley();
    if (!smiley || smiley->Insert2(path) != toolkit::S_OK) return 0;
    smiley->SetKind(kind);
    smiley->SetTag(0, tag1);
    smiley->SetTag(1, tag2);
    smiley->SetTag(2, tag3);
    smiley->SetSize(width, height);
    smiley->SetMaxSize(maxWidth, maxHeight);
    if (GetOle()->InsertObject(smiley) != toolkit::S_OK) return 0;
    if (scroll) ScrollToBottom();
    int start = 0;
    GetSel(&start, nullptr);
    return start;
}

// The code travels as tag 0, from which GetContentItems makes the emoticon item again. Unlike
// AppendContent, this does not scroll to the bottom, so the view is not moved away from where the
// user is typing.
void ChatInput::InsertEmoticon(const std::string& code) {
    Im::IImService* im = Im();
    if (!im) return;
    InsertObject(im->GetEmoticonPath2x(code), code, "", "", kEmoticon, kPictureSize, kPictureSize, -1, -1, false);
}

void ChatInput::InsertImage(const std::string& path, const std::string& tag1, const std::string& tag2,
                            const std::string& tag3, int width, int height, int maxWidth, int maxHeight) {
    InsertObject(path, tag1, tag2, tag3, kImage, width, height, maxWidth, maxHeight, false);
}

// Each item goes in at the caret the one before left behind, so the order of the items is the
// order in the control. Emoticons and gifts are left out while their service is not available.
void ChatInput::AppendContent(const Im::MsgContent* content) {
    if (!content) return;
    for (int i = 0; i < content->GetItemCount(); ++i) {
        const Im::ImItem* item = content->GetItem(i);
        switch (item->GetType()) {
            case Im::ImItem::kText: {
                auto* text = static_cast<const Im::ItemText*>(item);
                InsertText(text->GetText(), text->IsBold());
                break;
            }
            case Im::ImItem::kEmoticon: {
                const std::string& code = static_cast<const Im::ItemEmoticon*>(item)->GetCode();
                if (Im::IImService* im = Im()) {
                    InsertObject(im->GetEmoticonPath2x(code), code, "", "", kEmoticon, kPictureSize, kPictureSize, -1,
                                 -1, true);
                }
                break;
            }
            case Im::ImItem::kGift: {
                const std::string& code = static_cast<const Im::ItemGift*>(item)->GetCode();
                if (IGift* gift = Gift()) {
                    InsertObject(gift->GetGiftPicPath(code), code, "", "", kGift, kPictureSize, kPictureSize, -1, -1,
                                 true);
                }
                break;
            }
            case Im::ImItem::kImage: {
                auto* image = static_cast<const Im::ItemImage*>(item);
                // A picture known by its address alone (a stored note's) shows its downloaded copy.
                const std::string& file = image->GetPath().empty() ? image->GetExtra() : image->GetPath();
                // Leaves the case when the picture went in, or when it has no address and so
                // nothing worth keeping behind a placeholder.
                if (InsertObject(file, image->GetTag1(), image->GetTag2(), image->GetTag3(), kImage, image->GetWidth(),
                                 image->GetHeight(), image->GetMaxWidth(), image->GetMaxHeight(), true) != 0 ||
                    image->GetUrl().empty()) {
                    break;
                }
                // A stored picture whose file cannot be had (its download failed) keeps its place and its address
                // behind a placeholder, at the size it was stored with, so the note keeps it when it is saved.
                const int width = image->GetWidth() > 0 ? image->GetWidth() : QueryNumber(image->GetUrl(), "width");
                const int height = image->GetHeight() > 0 ? image->GetHeight() : QueryNumber(image->GetUrl(), "height");
                InsertObject(kMissingPicture, image->GetTag1(), image->GetTag2(), image->GetTag3(), kImage, width,
                             height, image->GetMaxWidth(), image->GetMaxHeight(), true);
                break;
            }
            default:
                break;
        }
    }
}

std::string ChatInput::GetTextRangeUtf8(int from, int to) const { return base::WideToUtf8(GetTextRange(from, to)); }

// Cuts the characters in [from, to) wherever bold switches: "abCD" with "CD" bold gives "ab" plain
// and "CD" bold. The format can only be read from the selection here, so each character is
// selected in turn and the caller's selection is lost. An empty range adds no item.
void ChatInput::SplitTextRun(int from, int to, std::vector<std::unique_ptr<Im::ImItem>>* items) {
    int runStart = from;
    bool runBold = false;
    for (int cp = from; cp < to; ++cp) {
        SetSel(cp, cp + 1);
        const bool bold = (GetSelCharFormat().effects & toolkit::CFE_BOLD) != 0;
        if (cp == from) {
            runBold = bold;
        } else if (bold != runBold) {
            items->push_back(std::make_unique<Im::ItemText>(GetTextRangeUtf8(runStart, cp), runBold));
            runStart = cp;
            runBold = bold;
        }
    }
    if (runStart < to) items->push_back(std::make_unique<Im::ItemText>(GetTextRangeUtf8(runStart, to), runBold));
}

// `consumed` is the first position not yet turned into an item. For "ab", an emoticon and "c", the
// object stands at 2: text 0 to 2, the emoticon, then `consumed` is 3 and text 3 to 4 follows
// after the loop. The selection is moved on the way and not restored.
std::vector<std::unique_ptr<Im::ImItem>> ChatInput::GetContentItems() {
    std::vector<std::unique_ptr<Im::ImItem>> items;
    const int end = GetTextLength();
    SetSel(end, end);
    toolkit::IRichEditOle* ole = GetOle();
    int consumed = 0;
    for (int i = 0; i < ole->GetObjectCount(); ++i) {
        toolkit::REOBJECT ro;
        if (ole->GetObject(i, &ro) != toolkit::S_OK) continue;
        // Objects must come in rising position; one that lies before `consumed` or past the text
        // is skipped, since its place has already been dealt with or does not exist.
        if (ro.cp < consumed || ro.cp >= end) continue;
        toolkit::ISmileyCtrl* smiley = ro.obj->AsSmiley();
        if (!smiley) continue;
        if (ro.cp > consumed) SplitTextRun(consumed, ro.cp, &items);
        if (smiley->GetKind() == kEmoticon) {
            items.push_back(std::make_unique<Im::ItemEmoticon>(smiley->GetTag(0)));
        } else if (smiley->GetKind() == kImage) {
            const toolkit::CSize size = smiley->GetLayoutSize();
            const toolkit::CSize maxSize = smiley->GetMaxSize();
            items.push_back(std::make_unique<Im::ItemImage>(smiley->GetTag(0), smiley->GetTag(1), smiley->GetTag(2),
                                                            smiley->GetPath(), size.cx, size.cy, maxSize.cx,
                                                            maxSize.cy));
        }
        // Runs for gifts too, which add no item: their character is stepped over so that it does
        // not turn up in the next text run.
        consumed = ro.cp + 1;
    }
    if (consumed < end) SplitTextRun(consumed, end, &items);
    return items;
}

// Appends a line holding "a" and takes the distance from the first line's top to that line's top,
// which is the height of everything above it. Three lines of 20 pixels put the marker at 60. The
// text has to be cleared or set anew before the control is used for input again.
int ChatInput::MeasureContentHeight() {
    const int end = GetTextLength();
    SetSel(end, end);
    const int after = InsertText("\na", false);
    // An empty control has no content to be high: the marker alone stands on the second line.
    if (end == 0) return 0;
    return PosFromChar(after).y - PosFromChar(0).y;
}

// The mask holds the colour alone, so the face and size set in OnCreate remain the default.
void ChatInput::SetDefaultTextColor(toolkit::COLORREF color) {
    toolkit::CHARFORMAT cf;
    cf.mask = toolkit::CFM_COLOR;
    cf.color = color;
    SetDefaultCharFormat(cf);
}

// The services are taken at construction; a control made before they were loaded takes them at first use.
Im::IImService* ChatInput::Im() {
    if (!im_) im_ = Get<Im::IImService>();
    return im_;
}

IGift* ChatInput::Gift() {
    if (!gift_) gift_ = Get<IGift>();
    return gift_;
}
