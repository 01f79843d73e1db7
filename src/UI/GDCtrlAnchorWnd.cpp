// The presenter's group-control panel: the creation form, the commands and the group rows.
#include "UI/GDCtrlAnchorWnd.h"

#include <algorithm>

#include "Manager/IGroupManager.h"
#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/PopupTip.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

// Drives the presenter's group panel: number fields feed a creation request, buttons issue
// commands, and adapters fill the group, speech and notes lists. Commands go through SendCommand
// to the receiver given to Show and put the panel into a busy state that EndBusy ends; until then
// further commands are turned away with a tip. The entries of fields_ are shared by typing, the
// step buttons and OnCreateGroup, and their ranges are checked on stepping and creating, not on
// typing. CreateWnd sends WM_INITDIALOG because the edits, lists and timer are hooked up in its
// handler.
constexpr char kLayout[] = "layout:group_discuss";
constexpr char kTabStep[] = "tab_step";
constexpr char kLoading[] = "beLoading";
constexpr char kGroupList[] = "group_list";
constexpr char kViewerList[] = "viewer_list";
constexpr char kPreviewList2[] = "lv_notepad_list_preview2";
constexpr char kPreviewList3[] = "lv_notepad_list_preview3";
constexpr char kBtnCreate[] = "btn_createGroup";
constexpr char kBtnCloseGroup[] = "btn_closeGroup";
constexpr char kBtnCloseSpeech[] = "btn_closeSpeech";
constexpr char kBtnChat[] = "btn_chat";
constexpr const char* kAvatarSlots[] = {"avatar3", "avatar2", "avatar1"};
// Must not exceed the number of avatar slots, because FillGroupItem uses it as the bound when
// indexing them.
constexpr int kPhotosShown = 3;

// Each range format takes two numbers, the lower limit first, in the order ToastRange passes them.
constexpr char kTeamCountRange[] = "小组数量需在%d-%d之间";
constexpr char kMembersRange[] = "分组学员需在%d-%d之间";
constexpr char kLimitTimeRange[] = "限时需在%d-%d之间";
constexpr char kBusyText[] = "处理中,请稍后";
constexpr int kToastMs = 1000;

constexpr int kPageDiscuss = 1;
constexpr int kPageSpeech = 2;

// The decimal value of an edit's text: leading blanks and a sign allowed, reading stops at the first other character,
// 0 without a digit; a value past the 32-bit limits saturates.
int32_t DecimalValue(const std::wstring& text) { return base::TextToInt(base::WideToUtf8(text)); }

}  // namespace

GDCtrlAnchorWnd::GDCtrlAnchorWnd() : RoomWnd(kLayout) {
    // The upper limits for teams and members are starting values that SetLimits can replace.
    fields_[kTeamCount] = NumberField{2, 10, 2, L"2", nullptr, false, kTeamCountRange, "edit_teamCount"};
    fields_[kMembersPerTeam] = NumberField{10, 100, 2, L"10", nullptr, false, kMembersRange, "edit_memsPerTeam"};
    fields_[kLimitTime] = NumberField{15, 60, 2, L"15", nullptr, false, kLimitTimeRange, "edit_limitTime"};
    groupAdapter_ = std::make_shared<ItemDataProvider<GroupDataInfo>>(
        [this](int, GroupDataInfo* group, toolkit::SWindow* row) { FillGroupItem(group, row); });
    speechAdapter_ = std::make_shared<ItemDataProvider<SpeechViewerData>>(
        [this](int, SpeechViewerData* data, toolkit::SWindow* row) { FillSpeechItem(data, row); });
    // Both preview lists fill their rows in the same way, but each has an adapter of its own.
    auto fillPreview = [this](int, NotepadOverViewViewData* data, toolkit::SWindow* row) {
        gdpreview::Fill(data, row, [this](NotepadOverViewViewData* d) { OnNotepadDetail(d); });
    };
    previewAdapter2_ = std::make_shared<ItemDataProvider<NotepadOverViewViewData>>(fillPreview);
    previewAdapter3_ = std::make_shared<ItemDataProvider<NotepadOverViewViewData>>(fillPreview);
}

GDCtrlAnchorWnd::~GDCtrlAnchorWnd() = default;

GDCtrlAnchorWnd* GDCtrlAnchorWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new GDCtrlAnchorWnd();
    wnd->owner_ = owner;
    // A failed creation ends in the final message, which deletes the panel.
    if (!wnd->Create(owner, 0, 0, 0, 0)) return nullptr;
    wnd->SetOwner(owner);
    // The message is sent, not posted, so OnInitDialog has finished before the panel is centred
    // and returned.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->CenterWindow();
    return wnd;
}

bool GDCtrlAnchorWnd::OnInitDialog(win::HWND, win::LPARAM) {
    timers_ = Get<ITimer>();
    tabStep_ = FindCtl<toolkit::STabCtrl>(kTabStep);
    loading_ = FindChildByName(kLoading);
    for (NumberField& field : fields_) {
        field.edit = FindCtl<toolkit::SRichEdit>(field.editName);
        // The text written equals field.text, so if the edit reports the change,
        // OnNumberEditNotify drops it and the field is not marked as typed in.
        if (field.edit) field.edit->SetWindowText(field.text);
    }
    if (auto* list = FindCtl<toolkit::SListView>(kGroupList)) list->SetAdapter(groupAdapter_);
    if (auto* list = FindCtl<toolkit::SListView>(kViewerList)) list->SetAdapter(speechAdapter_);
    if (auto* list = FindCtl<toolkit::SListView>(kPreviewList2)) list->SetAdapter(previewAdapter2_);
    if (auto* list = FindCtl<toolkit::SListView>(kPreviewList3)) list->SetAdapter(previewAdapter3_);
    // The handler captures the panel, so the timer must not outlive it; ProcessWindowMessage stops
    // it on WM_DESTROY.
    if (timers_) speechTimer_ = timers_->SetRepeatTimer(1000, [this](uint64_t) { OnSpeechTimer(); });
    return true;
}

bool GDCtrlAnchorWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                           win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // The timer is stopped before the tree is taken down, so no tick finds half a panel.
        // Clearing the id keeps it from being killed twice.
        if (speechTimer_ != 0 && timers_) timers_->KillTimer(speechTimer_);
        speechTimer_ = 0;
        // The tree goes (every row window with it, so the rows have no window to paint), then the destroyed event.
        return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// ---- What the group manager calls ----------------------------------------------------------------------------

void GDCtrlAnchorWnd::Show(CommandFunc onCommand) {
    // The receiver is in place before the window appears, so the first click already reaches it. A
    // later call replaces it.
    onCommand_ = std::move(onCommand);
    ShowWindow(win::SW_SHOWNORMAL);
}

void GDCtrlAnchorWnd::SetLimits(int maxTeamCount, int maxMembersCount) {
    // Just the upper limits change. A number already in the form is not adjusted here; it meets
    // the new limit at the next step or creation.
    fields_[kTeamCount].max = maxTeamCount;
    fields_[kMembersPerTeam].max = maxMembersCount;
}

void GDCtrlAnchorWnd::ShowCloseButtons(bool show) {
    for (const char* name : {kBtnCloseGroup, kBtnCloseSpeech})
        if (toolkit::SWindow* button = FindChildByName(name)) button->SetVisible(show, true);
}

void GDCtrlAnchorWnd::SetStep(int status) {
    if (!tabStep_) return;
    // Status 0 selects tab 1 and status 1 selects tab 2; with another status the tab stays as it
    // is.
    if (status == 0) tabStep_->SetCurSel(kPageDiscuss);
    if (status == 1) tabStep_->SetCurSel(kPageSpeech);
}

void GDCtrlAnchorWnd::SetGroupList(const std::vector<GroupDataInfo*>& list) {
    if (groupAdapter_) groupAdapter_->SetData(list);
}

void GDCtrlAnchorWnd::SetNotepadPreviews(const std::vector<NotepadOverviewGroupInfo*>& list) {
    std::vector<NotepadOverViewViewData*> rows = gdpreview::Build(list);
    if (previewAdapter2_) previewAdapter2_->SetData(rows);
    if (previewAdapter3_) previewAdapter3_->SetData(rows);
    // The references from Build are released last, after both adapters have received the rows;
    // released earlier, the rows could be gone before SetData saw them.
    for (NotepadOverViewViewData* row : rows) row->Release();
}

void GDCtrlAnchorWnd::ShowLoading(bool show) {
    if (loading_) loading_->SetVisible(show, true);
}

void GDCtrlAnchorWnd::SetBusy() {
    if (!GetHwnd()) return;
    ShowLoading(true);
    // Has the same effect as the state SendCommand enters, for work that did not start with a
    // click here.
    busy_ = true;
}

// Once a command has gone out, the panel accepts no further one until this is called, so the side
// that handles commands must call it after a failure as well.
void GDCtrlAnchorWnd::EndBusy() {
    if (!GetHwnd()) return;
    ShowLoading(false);
    busy_ = false;
}

// ---- Events ---------------------------------------------------------------------------------------------------

bool GDCtrlAnchorWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_RE_NOTIFY) {
        for (NumberField& field : fields_) {
            // Fields are recognised by the name of the edit that sent the event; notifications
            // from other rich edits go on to the base class.
            if (evt->nameFrom != field.editName) continue;
            OnNumberEditNotify(field, static_cast<toolkit::EventRENotify*>(evt)->iNotify);
            return true;
        }
    }
    return RoomWnd::_HandleEvent(evt);
}

bool GDCtrlAnchorWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    if (name == kBtnCreate) {
        OnCreateGroup();
        return true;
    }
    if (name == kBtnCloseGroup) {
        OnCloseGroup();
        return true;
    }
    if (name == kBtnCloseSpeech) {
        OnCloseSpeech();
        return true;
    }
    static const struct {
        const char* sub;
        const char* add;
        FieldIndex field;
    } kSteppers[] = {{"teamCount_sub", "teamCount_add", kTeamCount},
                     {"memsPerTeam_sub", "memsPerTeam_add", kMembersPerTeam},
                     {"limitTime_sub", "limitTime_add", kLimitTime}};
    // One table serves all six step buttons: a match on the add name steps up, a match on the sub
    // name steps down.
    for (const auto& s : kSteppers) {
        if (name != s.sub && name != s.add) continue;
        StepField(fields_[s.field], name == s.add);
        return true;
    }
    return false;
}

// ---- Creation form ----------------------------------------------------------------------------------------------

void GDCtrlAnchorWnd::ToastRange(const NumberField& field) {
    PopupTip::Show(base::StrFormat(field.rangeFormat, field.min, field.max), PopupTip::kWarning, kToastMs, GetHwnd());
}

void GDCtrlAnchorWnd::StepField(NumberField& field, bool up) {
    // Typed text is not turned into a number until it is needed, so a pending edit is read first.
    // Typing 7 and stepping up gives 8, not a step from the older value.
    if (field.dirty && field.edit) {
        field.text = field.edit->GetWindowText();
        field.value = DecimalValue(field.text);
        field.dirty = false;
    }
    // Widened so that a step past the 32-bit limits cannot wrap.
    int64_t value = static_cast<int64_t>(field.value) + (up ? 1 : -1);
    bool clamped = false;
    // With limits 2 and 10, a step up from 10 gives 11, which is set back to 10 and reported. A
    // typed 500 likewise ends at 10. The lower limit is tested second, so it wins should the two
    // ever cross.
    if (value > field.max) {
        value = field.max;
        clamped = true;
    }
    if (value < field.min) {
        value = field.min;
        clamped = true;
    }
    field.value = static_cast<int32_t>(value);
    if (field.edit) field.edit->SetWindowText(base::StrFormat("%d", field.value));
    if (clamped) ToastRange(field);
}

void GDCtrlAnchorWnd::OnNumberEditNotify(NumberField& field, int notify) {
    if (notify != toolkit::EN_UPDATE || !field.edit) return;
    std::wstring text = field.edit->GetWindowText();
    // Stops the notifications caused by the SetWindowText calls on this edit once the text is
    // already recorded.
    if (text == field.text) return;
    // An emptied edit is left alone so that a new number can be typed; field.text keeps the last
    // entry.
    if (text.empty()) {
        field.edit->SetFocus();
        return;
    }
    // The text is cut at the first character that is not a digit, so 12a3 becomes 12. The range is
    // not checked here, because the 1 typed on the way to 15 would already fail it.
    const size_t bad = text.find_first_not_of(L"0123456789");
    if (bad != std::wstring::npos) {
        text.resize(bad);
        field.edit->SetWindowText(text);
        field.edit->SetFocus();
    }
    field.text = text;
    field.dirty = true;
}

void GDCtrlAnchorWnd::OnCreateGroup() {
    // Tested before the fields are read, so a busy panel answers with the busy tip and not with a
    // range warning.
    if (busy_) {
        PopupTip::Show(kBusyText, PopupTip::kWarning, kToastMs, GetHwnd());
        return;
    }
    // The fields are checked in this order and the first one out of range ends the attempt, so one
    // warning shows at a time and the focus lands on its edit.
    for (FieldIndex index : {kMembersPerTeam, kTeamCount, kLimitTime}) {
        NumberField& field = fields_[index];
        if (field.edit) field.text = field.edit->GetWindowText();
        // The text is read afresh whether or not the field is marked dirty. An empty edit gives 0,
        // which fails the lower limit of each field.
        const int32_t value = DecimalValue(field.text);
        if (value > field.max || value < field.min) {
            ToastRange(field);
            if (field.edit) field.edit->SetFocus();
            return;
        }
        field.value = value;
    }
    CreateGroupParam param;
    param.membersPerTeam = fields_[kMembersPerTeam].value;
    param.teamCount = fields_[kTeamCount].value;
    param.limitMinutes = fields_[kLimitTime].value;
    // `param` lives on this stack frame and the receiver runs within the call, so it must copy the
    // numbers if it needs them later.
    SendCommand(CmdCreateGroups, &param);
}

void GDCtrlAnchorWnd::OnCloseGroup() { SendCommand(CmdEndDiscussion, nullptr); }

void GDCtrlAnchorWnd::OnCloseSpeech() { SendCommand(CmdEndSpeech, nullptr); }

void GDCtrlAnchorWnd::OnGroupChat(GroupDataInfo* group) { SendCommand(CmdEnterGroup, group); }

void GDCtrlAnchorWnd::SendCommand(GroupDiscussCmd cmd, void* data) {
    if (busy_) {
        PopupTip::Show(kBusyText, PopupTip::kWarning, kToastMs, GetHwnd());
        return;
    }
    // The busy state is entered before the receiver runs. A receiver that finishes at once can
    // then call EndBusy, and nothing after it sets the flag again.
    busy_ = true;
    ShowLoading(true);
    // The receiver may replace itself (a new Show) while it runs.
    CommandFunc receiver = onCommand_;
    if (receiver) receiver(cmd, data);
}

// ---- Group rows -------------------------------------------------------------------------------------------------

void GDCtrlAnchorWnd::FillGroupItem(GroupDataInfo* group, toolkit::SWindow* row) {
    if (toolkit::SWindow* id = row->FindChildByName("item_id")) id->SetWindowText(base::Utf8ToWide(group->teamId));
    if (toolkit::SWindow* seq = row->FindChildByName("team_seq"))
        seq->SetWindowText(base::StrFormat("%d组", group->teamSeq));
    if (toolkit::SWindow* count = row->FindChildByName("mems_count"))
        count->SetWindowText(base::StrFormat("(%d人)", group->membersCount));
    // The first three photos fill the avatars from the right; the avatars left over are hidden, so that a row window
    // shown before for another group keeps none of that group's members.
    size_t slot = 0;
    // The first three entries are considered, empty ones included. With photos a, empty, c and d,
    // a goes to avatar3 and c to avatar2, d is not looked at, and avatar1 is hidden.
    const size_t photos = std::min<size_t>(group->userPhotos.size(), kPhotosShown);
    for (size_t i = 0; i < photos; ++i) {
        const std::string& photo = group->userPhotos[i];
        if (photo.empty()) continue;
        // The slot advances with each photo that is not empty, even when the row lacks that avatar
        // control.
        if (auto* avatar = row->FindChildByName2<toolkit::MyImageMaskWnd>(kAvatarSlots[slot++])) {
            avatar->SetImage(base::Utf8ToWide(photo));
            avatar->SetVisible(true, true);
        }
    }
    for (; slot < kPhotosShown; ++slot)
        if (toolkit::SWindow* avatar = row->FindChildByName(kAvatarSlots[slot])) avatar->SetVisible(false, true);
    // The group travels as a number, and the handler casts back the value it is given instead of
    // capturing `group` itself.
    gdpreview::BindClick(row->FindChildByName(kBtnChat), reinterpret_cast<uintptr_t>(group),
                         [this](uintptr_t current) { OnGroupChat(reinterpret_cast<GroupDataInfo*>(current)); });
}

void GDCtrlAnchorWnd::OnNotepadDetail(NotepadOverViewViewData* data) {
    if (!data) return;
    // This goes straight to the group manager and not through SendCommand, so notes can be opened
    // while a command is still running.
    if (auto* manager = Get<IGroupManager>()) manager->OpenNotepadListWnd(data->teamId, data->teamSeq, true);
}
