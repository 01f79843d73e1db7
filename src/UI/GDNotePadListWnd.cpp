/*
 * Shows a group's notes as list rows of varying height and passes clicks for editing or adding on
 * to the group manager. SetNotes measures the contents in a separate control and hands the rows to
 * the adapter, which the list asks for heights and which calls BindItem to fill a row's window.
 * SetReadOnly and SetTeam belong before SetNotes, because binding reads the read-only flag and a
 * new note copies the team's texts.
 */
#include "UI/GDNotePadListWnd.h"

#include <functional>
#include <utility>

#include "Manager/IGroupManager.h"
#include "Module/ModuleManager.h"
#include "UI/Controls/ChatInput.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SListView.h"
#include "win/WindowState.h"

namespace {

constexpr char kItemTemplate[] = "item";
// The 30 and 407 repeat kHeaderHeight and kContentWidth in text form; change them together, or
// rows will no longer match their measured height.
constexpr char kContentPos[] = "0,30,@407,@%d";
// Between the author's name and the time.
constexpr int kTimeGap = 20;
constexpr int kHeaderTop = 5;

// Replaces the click handler that an earlier bind gave `button` (its subscription is kept as the button's user data).
void ReplaceClick(toolkit::SWindow* button, std::function<void()> click) {
    // Zero means no earlier subscription. Without this step a button bound again would also open
    // the note it showed before.
    if (const auto earlier = static_cast<int>(button->GetUserData()))
        button->GetEventSet()->unsubscribeEvent(toolkit::EVT_CMD, earlier);
    const int subscription = button->SubscribeEvent(toolkit::EVT_CMD, [click = std::move(click)](toolkit::EventArgs*) {
        click();
        return true;
    });
    button->SetUserData(static_cast<uintptr_t>(subscription));
}

}  // namespace

bool GDNotePadListWnd::OnInitDialog(win::HWND, win::LPARAM) {
    groups_ = Get<IGroupManager>();
    list_ = FindCtl<toolkit::SListView>("lv_notepad");
    add_ = FindCtl<toolkit::SWindow>("btn_add");
    title_ = FindCtl<toolkit::SWindow>("txt_title");
    measure_ = FindCtl<ChatInput>("cv_measure");
    using Flex = ItemDataProviderFlex<NotePadViewData>;
    // Template, binder, height and type are all in place before the list receives the adapter and
    // can ask for rows. The type 0 answered below is the one this template is registered under.
    adapter_->AddTemplate(kItemTemplate, 0);
    adapter_->SetBinder(
        [this](NotePadViewData* row, toolkit::SWindow* item, const pugi::xml_node&) { BindItem(row, item); });
    adapter_->SetItemFunction(Flex::Function::Height, [](NotePadViewData* row) { return ItemHeight(row); });
    adapter_->SetItemFunction(Flex::Function::Type, [](NotePadViewData*) { return 0; });
    if (auto* list = static_cast<toolkit::SListView*>(list_)) {
        list->SetAdapter(adapter_);
        list->SetFocus();
    }
    return true;
}

void GDNotePadListWnd::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (add_) add_->SetVisible(!readOnly, true);
}

void GDNotePadListWnd::SetTeam(std::string teamId, std::string teamSeq, std::string imDiscussId) {
    teamId_ = std::move(teamId);
    teamSeq_ = std::move(teamSeq);
    imDiscussId_ = std::move(imDiscussId);
    // Uses the member, since the parameter has been moved from.
    if (title_) title_->SetWindowText(base::Utf8ToWide(teamSeq_));
}

void GDNotePadListWnd::SetNotes(const std::vector<NotepadDetailInfo*>& notes) {
    std::vector<NotePadViewData*> rows;
    for (NotepadDetailInfo* note : notes) {
        if (!note) continue;
        auto* row = new NotePadViewData;
        row->noteId = note->noteId;
        row->SetNote(note);
        // Measured once here and then shared by ItemHeight and BindItem: a content 100 high gives
        // a height of 106 and a row of 136.
        row->height = MeasureContent(note->richContent);
        rows.push_back(row);
    }
    adapter_->Update(rows);
    // Gives up the reference from new; the adapter's own references keep the rows alive after
    // Update.
    for (NotePadViewData* row : rows) row->Release();
    ShowWindow(win::SW_SHOW);
    SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

int GDNotePadListWnd::MeasureContent(const Im::MsgContent* content) {
    if (!measure_) return kContentMargin;
    // Cleared before and after, so that no earlier note adds to the height and none stays behind
    // in the control.
    measure_->ClearWindowText();
    measure_->AppendContent(content);
    const int height = measure_->MeasureContentHeight();
    measure_->ClearWindowText();
    return height + kContentMargin;
}

// "abcdef" is 6 units and stays whole, while "abcdefg" becomes "abcdef...". Five letters and an
// emoji make 7 units, so the cut falls before the emoji.
std::string GDNotePadListWnd::ShortName(const std::string& name) {
    // Wide text holds whole characters; one beyond the basic plane counts two units and is never split.
    const std::wstring wide = base::Utf8ToWide(name);
    size_t units = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        units += static_cast<uint32_t>(wide[i]) > 0xFFFF ? 2 : 1;
        if (units > static_cast<size_t>(kNameUnits)) return base::WideToUtf8(wide.substr(0, i)) + "...";
    }
    return name;
}

void GDNotePadListWnd::BindItem(NotePadViewData* row, toolkit::SWindow* item) {
    NotepadDetailInfo* note = row->note.get();
    if (!note) return;
    if (auto* content = item->FindChildByName2<ChatInput>("cv_content")) {
        // The row's window may have shown another note, and AppendContent only adds.
        content->ClearWindowText();
        content->SetAttributeUtf8("pos", base::StrFormat(kContentPos, row->height));
        content->AppendContent(note->richContent);
        content->SetReadOnly(true);
    }
    int timeLeft = kTimeGap;
    if (toolkit::SWindow* name = item->FindChildByName("txt_asker_name")) {
        name->SetWindowText(base::Utf8ToWide(ShortName(note->updatedUserName)));
        // Measured after the name is set: a name 50 wide puts the time at 70.
        timeLeft += name->GetDesiredSize(-1, -1).cx;
    }
    if (toolkit::SWindow* time = item->FindChildByName("txt_time")) {
        time->SetAttributeUtf8("pos", base::StrFormat("%d,%d", timeLeft, kHeaderTop));
        time->SetWindowText(base::Utf8ToWide(note->updatedDateStr));
    }
    if (toolkit::SWindow* edit = item->FindChildByName("btn_edit")) {
        // The handler holds its own reference, so the note outlives a later replacement of the
        // rows for as long as the button can still call it.
        ReplaceClick(edit, [this, held = base::SharedRef(note)] { OnEditNote(held.get()); });
        // Set in both directions, because a reused button may have been disabled by an earlier
        // bind.
        edit->EnableWindow(!readOnly_, true);
    }
}

void GDNotePadListWnd::OnEditNote(NotepadDetailInfo* note) {
    if (groups_ && note) groups_->OpenNotepadEditWnd(note);
}

void GDNotePadListWnd::OnAddNote() {
    auto* note = new NotepadDetailInfo;
    note->teamId = teamId_;
    note->teamSeq = teamSeq_;
    note->imDiscussId = imDiscussId_;
    if (groups_) groups_->OpenNotepadEditWnd(note);
    // The editor takes its own reference in SetNote, so this one is released whether or not an
    // editor was opened.
    note->Release();
}

bool GDNotePadListWnd::OnCommand(const std::string& name, toolkit::SWindow* /*sender*/) {
    if (name != "btn_add") return false;
    OnAddNote();
    return true;
}
