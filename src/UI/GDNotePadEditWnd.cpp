/*
 * Runs the editing window of a single note. SetNote loads the content and takes a signature of it,
 * the toolbar handlers format the selection or insert pictures, and Submit turns the editor's
 * items into the note's new content for the group manager. OnUserClose compares the signature
 * again to decide whether to ask; the close button and the system's close message both lead there.
 * Controls are looked up once in OnInitDialog and may be missing, so later code checks them. Until
 * SetNote has run, Submit does nothing and HasChanges answers false.
 */
#include "UI/GDNotePadEditWnd.h"

#include <memory>
#include <utility>
#include <vector>

#include "Manager/IGroupManager.h"
#include "Module/ModuleManager.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/ChatInput.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "Util/FileUtil.h"
#include "Util/ImageFile.h"
#include "base/TextConv.h"
#include "toolkit/IRenderTarget.h"
#include "win/FileDialog.h"
#include "win/WindowState.h"

namespace {

// The literal's own terminator follows the written \0, which gives the double null that ends a
// file dialog's filter list.
constexpr wchar_t kFilter[] = L"图片文件\0*.png;*.jpg;*.gif;*.bmp\0";
constexpr wchar_t kTooLarge[] = L"图片大小不能超过1MB";
constexpr wchar_t kNotPicture[] = L"加载图片失败，请确认文件是正确的图片";
constexpr wchar_t kTooBig[] = L"图片尺寸太大";
constexpr char kEmpty[] = "内容不能为空";
constexpr wchar_t kAskSave[] = L"记事本内容已修改，是否保存？";
constexpr wchar_t kSave[] = L"保存";
constexpr wchar_t kDontSave[] = L"不保存";
constexpr int kBoxSave = 1;
constexpr int kBoxDontSave = 7;  // the question's own close answers 2: the editor stays
constexpr int kTipMs = 1500;
// How an inserted picture is shown: its own size, at most 400 by 350.
constexpr int kPictureMaxWidth = 400;
constexpr int kPictureMaxHeight = 350;

// Works on single bytes of UTF-8 text, since CR and LF never occur inside a multi-byte character.
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// An empty text counts as blank; a tab or a full-width space counts as content.
bool IsBlank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && !IsLineBreak(c)) return false;
    return true;
}

Im::ItemText* AsText(Im::ImItem* item) {
    return item && item->GetType() == Im::ImItem::kText ? static_cast<Im::ItemText*>(item) : nullptr;
}

bool IsPicture(const Im::ImItem* item) { return item && item->GetType() == Im::ImItem::kImage; }

}  // namespace

bool GDNotePadEditWnd::OnInitDialog(win::HWND, win::LPARAM) {
    groups_ = Get<IGroupManager>();
    content_ = FindCtl<ChatInput>("cv_content");
    if (content_) {
        content_->SetCtrlEnterSend(true);
        content_->SetFocus();
        content_->SetSendFunc([this] { Submit(); });
        content_->SetSelChangeFunc([this](int, int) { OnSelectionChanged(); });
    }
    image_ = FindCtl<toolkit::SWindow>("btn_image");
    boldOn_ = FindCtl<toolkit::SWindow>("btn_bold_on");
    boldOff_ = FindCtl<toolkit::SWindow>("btn_bold_off");
    send_ = FindCtl<toolkit::SWindow>("btn_send");
    // Starts with "btn_bold_on" on offer; OnSelectionChanged corrects the pair once the caret
    // moves.
    ShowBold(false);
    loading_ = FindCtl<toolkit::SWindow>("gif_loading");
    title_ = FindCtl<toolkit::SWindow>("txt_title");
    return true;
}

bool GDNotePadEditWnd::OnCommand(const std::string& name, toolkit::SWindow* /*sender*/) {
    if (name == "btn_image") {
        OnBtnImage();
    } else if (name == "btn_bold_on") {
        OnBoldOn();
    } else if (name == "btn_bold_off") {
        OnBoldOff();
    } else if (name == "btn_send") {
        Submit();
    } else {
        return false;
    }
    return true;
}

void GDNotePadEditWnd::SetBusy(bool busy) {
    busy_ = busy;
    // The cast gives the list a single element type, as ChatInput* and SWindow* would not deduce
    // together.
    for (toolkit::SWindow* ctl : {image_, boldOn_, boldOff_, send_, static_cast<toolkit::SWindow*>(content_)})
        if (ctl) ctl->EnableWindow(!busy, true);
    if (loading_) loading_->SetVisible(busy, true);
}

void GDNotePadEditWnd::SetNote(NotepadDetailInfo* note) {
    note_.reset();
    note_ = note ? base::HoldRef(note) : base::RefHeld<NotepadDetailInfo>(new NotepadDetailInfo);
    if (title_) title_->SetWindowText(base::Utf8ToWide(note_->teamSeq));
    // The content is created on the note itself, so a caller's note that had none now has one too.
    if (!note_->richContent) note_->richContent = new Im::MsgContent;
    if (content_) {
        content_->ClearWindowText();
        content_->AppendContent(note_->richContent);
    }
    // Read back from the control rather than from the note, so a change the control itself makes
    // to the content while loading does not count as the user's edit.
    given_ = ContentSignature();
    BringToFront();
}

// Writes a type mark, the data and a 0x1F separator per item: bold "Hi" followed by a picture with
// URL u and path p gives "B:Hi", 0x1F, "P:u|p", 0x1F. The marks make a change of boldness alone
// show up as a difference. The selection is saved first and put back at the end, so comparing
// leaves the user's caret where it was.
std::string GDNotePadEditWnd::ContentSignature() {
    if (!content_) return std::string();
    int start = 0, end = 0;
    content_->GetSel(&start, &end);
    std::string out;
    for (const auto& item : content_->GetContentItems()) {
        if (const Im::ItemText* text = AsText(item.get())) {
            out += text->IsBold() ? "B:" : "T:";
            out += text->GetText();
        } else if (IsPicture(item.get())) {
            const auto* picture = static_cast<const Im::ItemImage*>(item.get());
            out += "P:" + picture->GetUrl() + "|" + picture->GetPath();
        } else {
            out += "O:";
        }
        out += '\x1f';
    }
    content_->SetSel(start, end);
    return out;
}

// Compares content, not history: an edit that is typed and then undone by hand counts as no
// change.
bool GDNotePadEditWnd::HasChanges() { return note_ && ContentSignature() != given_; }

void GDNotePadEditWnd::OnUserClose() {
    // A submission under way, or nothing changed: the close needs no question.
    if (busy_ || !HasChanges()) return Close();
    MyMsgBox box(1);
    const int answer = box.DoModalWithButtons(GetHwnd(), kAskSave, L"", kDontSave, kSave, kBoxDontSave);
    // Submit may still refuse an empty note, in which case the editor stays open with its text.
    if (answer == kBoxSave) return Submit();
    if (answer == kBoxDontSave) Close();
}

bool GDNotePadEditWnd::_HandleEvent(toolkit::EventArgs* evt) {
    // Caught ahead of the base class, so that the button goes through OnUserClose and its
    // question.
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == "btn_close") {
        OnUserClose();
        return true;
    }
    return RoomWnd::_HandleEvent(evt);
}

bool GDNotePadEditWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    // The window manager's close request (wParam 0; Close sends 1) is the user's close.
    if (msg == win::WM_CLOSE && wp == 0) {
        // Only wParam 0 is taken here; the message that Close sends goes on to the base class,
        // otherwise answering "do not save" would bring the question up again.
        OnUserClose();
        result = 0;
        return true;
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void GDNotePadEditWnd::BringToFront() {
    ShowWindow(win::SW_SHOW);
    SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
    win::SetActiveWindow(GetHwnd());
}

void GDNotePadEditWnd::ShowBox(const wchar_t* text) { MyMsgBox::Show(GetOwner(), text, L"", 0); }

void GDNotePadEditWnd::OnBtnImage() {
    if (!content_) return;
    wchar_t file[kPathChars] = {};
    win::OPENFILENAMEW ofn;
    ofn.hwndOwner = GetHwnd();
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kPathChars;
    ofn.Flags = kOpenFlags;
    // Cancelling the dialog ends the action without a message.
    if (!win::GetOpenFileNameW(&ofn)) return;
    const std::string path = base::CStringWToUtf8(file);
    // An unreadable file answers 0 here and then fails to decode.
    if (FileUtil::GetFileSize(path) > kMaxPictureBytes) return ShowBox(kTooLarge);
    std::shared_ptr<toolkit::IBitmap> picture = LoadImageFile(path);
    if (!picture) return ShowBox(kNotPicture);
    // Widened before multiplying, as 65536 by 65536 would overflow 32 bits. A picture of 2048 by
    // 2048 is exactly at the limit and passes; 2049 by 2048 is refused.
    if (static_cast<int64_t>(picture->Width()) * picture->Height() > kMaxPicturePixels) return ShowBox(kTooBig);
    // The bitmap was decoded only for the checks; the editor is given the path instead.
    picture.reset();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int start = 0, end = 0;
    content_->GetSel(&start, &end);
    // Puts the picture on a line of its own. With the selection starting at 5, the character in
    // range 4 to 5 is read, and a break is inserted unless it is one already; at 0 there is
    // nothing before it.
    if (start > 0) {
        const std::string before = content_->GetTextRangeUtf8(start - 1, start);
        if (before.empty() || !IsLineBreak(before.back())) content_->InsertText("\n", false);
    }
    content_->InsertImage(path, path, name, "", -1, -1, kPictureMaxWidth, kPictureMaxHeight);
    content_->InsertText("\n", false);
}

// Shows one button of the pair at a time, the one whose action would change the current state.
void GDNotePadEditWnd::ShowBold(bool bold) {
    if (boldOn_) boldOn_->SetVisible(!bold, true);
    if (boldOff_) boldOff_->SetVisible(bold, true);
}

void GDNotePadEditWnd::OnBoldOn() {
    if (!content_) return;
    toolkit::CHARFORMAT cf;
    cf.mask = toolkit::CFM_BOLD;
    cf.effects = toolkit::CFE_BOLD;
    content_->SetSelCharFormat(cf);
    ShowBold(true);
}

void GDNotePadEditWnd::OnBoldOff() {
    if (!content_) return;
    toolkit::CHARFORMAT cf;
    cf.mask = toolkit::CFM_BOLD;
    // Bold in the mask with no effect bit clears boldness; attributes outside the mask, such as
    // colour, stay as they are.
    cf.effects = 0;
    content_->SetSelCharFormat(cf);
    ShowBold(false);
}

void GDNotePadEditWnd::OnSelectionChanged() {
    if (!content_) return;
    const toolkit::CHARFORMAT cf = content_->GetSelCharFormat();
    // A rich edit control sets the mask bit only when the whole selection agrees, so partly bold
    // text is shown as not bold.
    ShowBold((cf.mask & toolkit::CFM_BOLD) && (cf.effects & toolkit::CFE_BOLD));
}

void GDNotePadEditWnd::Submit() {
    if (!content_ || !note_) return;
    // These items are copies, so the clean-up below does not alter what the editor shows, and a
    // refused note stays as typed.
    std::vector<std::unique_ptr<Im::ImItem>> items = content_->GetContentItems();
    if (items.empty()) {
        PopupTip::Show(std::string(kEmpty), PopupTip::kWarning, kTipMs, nullptr);
        return;
    }
    // Collapsing comes before the picture rules, which then restore a break where one is needed:
    // after a picture, "\n\nabc" first becomes "abc" and then "\nabc".
    for (auto& item : items)
        if (Im::ItemText* text = AsText(item.get())) text->SetText(CollapseLineBreaks(text->GetText()));

    // Exactly one line break between a picture and its neighbours.
    std::vector<std::unique_ptr<Im::ImItem>> out;
    // Looks at neighbouring pairs and moves only the first of them to the output. The second stays
    // in place, so its text can still be changed before its own turn; the last item is handled
    // after the loop.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        Im::ImItem* next = items[i + 1].get();
        Im::ImItem* item = items[i].get();
        if (IsPicture(next) && IsPicture(item)) {
            out.push_back(std::move(items[i]));
            out.push_back(std::make_unique<Im::ItemText>("\n", false));
            continue;
        }
        if (IsPicture(next)) {
            if (Im::ItemText* text = AsText(item)) {
                const std::string& t = text->GetText();
                const int run = CountTrailingLineBreaks(t);
                if (run == 0) text->SetText(t + "\n");
                if (run > 1) text->SetText(t.substr(0, t.size() - run + 1));
            }
        } else if (Im::ItemText* text = AsText(next); text && IsPicture(item)) {
            const std::string& t = text->GetText();
            const int run = CountLeadingLineBreaks(t);
            if (run == 0) text->SetText("\n" + t);
            if (run > 1) text->SetText(t.substr(run - 1));
        }
        out.push_back(std::move(items[i]));
    }
    // A note does not end in line breaks: "abc\n" is stored as "abc". If only a break follows the
    // last picture, an empty text item remains there.
    if (Im::ItemText* last = AsText(items.back().get())) {
        const std::string& t = last->GetText();
        last->SetText(t.substr(0, t.size() - CountTrailingLineBreaks(t)));
    }
    out.push_back(std::move(items.back()));

    // Nothing but blanks and line breaks (in one or more runs) is no note.
    bool blank = true;
    // A single picture, or an item of another kind, is enough to make a note. Returning on a blank
    // one happens before the note is touched, so it keeps its former content.
    for (const auto& item : out) {
        const Im::ItemText* text = AsText(item.get());
        if (!text || !IsBlank(text->GetText())) blank = false;
    }
    if (blank) {
        PopupTip::Show(std::string(kEmpty), PopupTip::kWarning, kTipMs, nullptr);
        return;
    }
    // A new picture is uploaded under its file name.
    for (const auto& item : out) {
        if (!IsPicture(item.get())) continue;
        auto* picture = static_cast<Im::ItemImage*>(item.get());
        // Pictures that already have a URL or an extra value keep them.
        if (picture->GetUrl().empty() && picture->GetExtra().empty()) picture->SetExtra(picture->GetTag2());
    }
    // The note holds its content by a raw pointer, so the old reference is dropped before the
    // pointer is overwritten. The signature in given_ is not renewed, so if saving fails, closing
    // still asks.
    base::SafeRelease(note_->richContent);
    note_->richContent = new Im::MsgContent(std::move(out));
    // The manager may close this window while it saves: the note stays held for the call.
    base::RefHeld<NotepadDetailInfo> held = base::HoldRef(note_.get());
    // Keep this the last step: the window may be gone when the call returns, so no member may be
    // used after it.
    if (groups_) groups_->SubmitNotepad(held.get());
}

// For example, "\n\nab\r\n\r\nc" becomes "ab\rc": the leading run is dropped and the inner run of
// four keeps its first character. A single leading break stays, and a text of nothing but breaks
// shrinks to one.
std::string GDNotePadEditWnd::CollapseLineBreaks(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!IsLineBreak(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsLineBreak(text[end])) ++end;
        const size_t run = end - i;
        // A leading run of two or more before other characters goes whole.
        if (!(i == 0 && run >= 2 && end < text.size())) out += text[i];
        i = end;
    }
    return out;
}

// CR and LF count separately, so "a\r\n" gives 2.
int GDNotePadEditWnd::CountTrailingLineBreaks(const std::string& text) {
    int n = 0;
    for (auto it = text.rbegin(); it != text.rend() && IsLineBreak(*it); ++it) ++n;
    return n;
}

int GDNotePadEditWnd::CountLeadingLineBreaks(const std::string& text) {
    int n = 0;
    for (auto it = text.begin(); it != text.end() && IsLineBreak(*it); ++it) ++n;
    return n;
}
