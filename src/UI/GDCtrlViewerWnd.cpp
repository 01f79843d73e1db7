// The viewer's group-control panel: the member rows, the own row's application and stop, and the note previews.
#include "UI/GDCtrlViewerWnd.h"

#include <algorithm>

#include "Manager/IGroupManager.h"
#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/RecycledRows.h"
#include "base/RefHeld.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:group_ctrl_viewer";
constexpr char kMemberList[] = "viewer_list";
constexpr char kPreviewList[] = "lv_notepad_list_preview";
constexpr char kNotepadLoading[] = "notepad_loading";
constexpr char kEmptyTip[] = "empty_tip";
constexpr char kRequest[] = "btn_request";
constexpr char kStop[] = "btn_stop";

constexpr char kGroupText[] = "来自%s组";
constexpr char kRowBusy[] = "正在操作中，请稍候再试";
constexpr wchar_t kApplyQuestion[] = L"确定申请上台代表小组发言吗？";
constexpr wchar_t kStopQuestion[] = L"确定结束语音连麦？";
constexpr wchar_t kTitle[] = L"小组发言";
constexpr char kApplied[] = "申请成功";
constexpr char kApplyFailed[] = "申请失败";
constexpr char kStopped[] = "结束成功";
constexpr char kStopFailed[] = "结束失败";
constexpr unsigned kTwoButtons = 1;
constexpr int kYes = 1;
constexpr int kRowToastMs = 1500;

// The elapsed time since `startTime` on the wall clock, as "m:ss" (negative values as computed).
std::string Elapsed(int64_t startTime) {
    // WallMs counts milliseconds while startTime is in seconds, hence the division first. 125
    // elapsed seconds give 125 / 60 = 2 and 125 % 60 = 5, shown as "2:05". Minutes do not roll
    // over into hours: 3725 seconds show as "62:05".
    const int64_t seconds = win::WallMs() / 1000 - startTime;
    return base::StrFormat("%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}

// A child that the layout lacks is skipped, so callers need no check of their own.
void SetText(toolkit::SWindow* scope, const char* name, const std::string& utf8) {
    if (toolkit::SWindow* w = scope->FindChildByName(name)) w->SetWindowText(base::Utf8ToWide(utf8));
}

}  // namespace

// Both adapters exist from construction on, which is why the setters use them without a null
// check, even before OnInitDialog has attached them to the list controls. Their fill callbacks
// capture the raw panel pointer.
GDCtrlViewerWnd::GDCtrlViewerWnd() : RoomWnd(kLayout) {
    memberAdapter_ = std::make_shared<ItemDataProvider<MemberViewData>>(
        [this](int, MemberViewData* data, toolkit::SWindow* row) { FillMemberItem(data, row); });
    previewAdapter_ = std::make_shared<ItemDataProvider<NotepadOverViewViewData>>(
        [this](int, NotepadOverViewViewData* data, toolkit::SWindow* row) {
            gdpreview::Fill(data, row, [this](NotepadOverViewViewData* d) { OnNotepadDetail(d); });
        });
}

GDCtrlViewerWnd::~GDCtrlViewerWnd() = default;

GDCtrlViewerWnd* GDCtrlViewerWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new GDCtrlViewerWnd();
    // A failed creation ends in the final message, which deletes the panel.
    if (!wnd->Create(owner, 0, 0, 0, 0)) return nullptr;
    wnd->SetOwner(owner);
    // SendMessage returns only once the message is handled, so the caller gets a panel that has
    // already been through its initialisation. It stays hidden until Show.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

bool GDCtrlViewerWnd::OnInitDialog(win::HWND, win::LPARAM) {
    timers_ = Get<ITimer>();
    if (auto* list = FindCtl<toolkit::SListView>(kMemberList)) list->SetAdapter(memberAdapter_);
    if (auto* list = FindCtl<toolkit::SListView>(kPreviewList)) list->SetAdapter(previewAdapter_);
    // One tick per second matches the resolution of the shown speech time. The id is kept because
    // the callback captures the raw panel pointer and must be stopped before the panel goes.
    if (timers_) speechTimer_ = timers_->SetRepeatTimer(1000, [this](uint64_t) { OnSpeechTimer(); });
    return true;
}

bool GDCtrlViewerWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                           win::LRESULT& result) {
    // The timer ends with the window, before the base class handles the message. Clearing the id
    // keeps a repeated message from killing it twice.
    if (msg == win::WM_DESTROY) {
        if (speechTimer_ != 0 && timers_) timers_->KillTimer(speechTimer_);
        speechTimer_ = 0;
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void GDCtrlViewerWnd::Show() {
    CenterWindow();
    ShowWindow(win::SW_SHOWNORMAL);
}

// Works once; later calls return at the flag, including calls made while the close message is
// being handled. The token is invalidated before the message goes out, so a question still open in
// AskAndRun or a late preview answer finds the panel closed. Nothing of the panel is touched after
// the send, since closing may end in its deletion.
void GDCtrlViewerWnd::Close() {
    if (closed_) return;
    closed_ = true;
    alive_.Invalidate();
    SendMessage(win::WM_CLOSE, 1, 0);
}

// ---- Member rows ------------------------------------------------------------------------------------------------

bool GDCtrlViewerWnd::CompareMemberItems(const MemberViewData* a, const MemberViewData* b) {
    if (a->isSelf != b->isSelf) return a->isSelf;
    if (a->state != b->state) return a->state < b->state;
    return a->startTime > b->startTime;
}

// Rebuilds all rows from scratch, so row state such as a downloaded avatar path does not carry
// over. `own` may be null; then no row counts as the viewer's own and only speakers are listed.
void GDCtrlViewerWnd::SetMemberList(const std::vector<ViewerSpeechInfo*>& list, ViewerSpeechInfo* own) {
    auto make = [own](const ViewerSpeechInfo& info) {
        auto* row = new MemberViewData;
        row->viewerId = info.viewerId;
        row->userName = info.userName;
        row->userPhoto = info.userPhoto;
        row->teamId = info.teamId;
        row->teamSeq = info.teamSeq;
        row->groupText = base::StrFormat(kGroupText, info.teamSeq.c_str());
        row->state = info.requestState;
        row->startTime = info.startTime;
        row->isSelf = own && own->viewerId == info.viewerId;
        return row;
    };
    std::vector<MemberViewData*> rows;
    bool ownFound = false;
    for (const ViewerSpeechInfo* info : list) {
        if (!info) continue;
        MemberViewData* row = make(*info);
        // Other members' applications waiting for the anchor are not listed.
        if (!row->isSelf && row->state != kSpeaking) {
            // A new row starts with one reference held by this function, so a row that is left out
            // has to be released here or it leaks.
            row->Release();
            continue;
        }
        ownFound = ownFound || row->isSelf;
        rows.push_back(row);
    }
    // The viewer's own row is listed in whatever state it is, even if the list does not contain
    // it: two speakers and an absent own entry make three rows. It is appended before the sort,
    // which then moves it to the top.
    if (own && !ownFound) rows.push_back(make(*own));
    std::stable_sort(rows.begin(), rows.end(), CompareMemberItems);
    // The old rows leave their windows before they go: a window never points at a row that may be freed, and a late
    // answer of an old row paints nothing.
    recycledrows::DetachAll(memberAdapter_->Items());
    memberAdapter_->SetData(rows);
    // The adapter keeps its own references, so the ones from creation are given up only after
    // SetData; releasing earlier would free the rows before it holds them.
    for (MemberViewData* row : rows) row->Release();
}

void GDCtrlViewerWnd::FillMemberItem(MemberViewData* data, toolkit::SWindow* row) {
    // Binding comes first because UpdateMemberItem finds the window to paint through the row's
    // itemWnd.
    recycledrows::Bind(data, row);
    toolkit::SWindow* request = row->FindChildByName(kRequest);
    toolkit::SWindow* stop = row->FindChildByName(kStop);
    // First binding of this window: the one destroy handler and the buttons' one click handler each.
    if (request && request->GetUserData() == 0) {
        recycledrows::PartOnDestroy<MemberViewData>(row);
        // The handlers capture the row window and not the data, because a window is reused for
        // different rows. The row shown at the moment of the click is looked up, and a click on a
        // window showing none does nothing.
        request->SubscribeEvent(toolkit::EVT_CMD, [this, row](toolkit::EventArgs*) {
            if (auto* shown = recycledrows::Shown<MemberViewData>(row)) OnRequestSpeech(shown);
            return true;
        });
        if (stop) {
            stop->SubscribeEvent(toolkit::EVT_CMD, [this, row](toolkit::EventArgs*) {
                if (auto* shown = recycledrows::Shown<MemberViewData>(row)) OnStopSpeech(shown);
                return true;
            });
        }
    }
    // A non-zero value also marks the window as set up. Without it the next fill would subscribe
    // again, and one click would run the action twice.
    if (request) request->SetUserData(reinterpret_cast<uintptr_t>(data));
    if (stop) stop->SetUserData(reinterpret_cast<uintptr_t>(data));
    UpdateMemberItem(data);
}

// Paints the row into the window that shows it now; a row without a window is skipped. Called on
// binding, when an avatar arrives, and every second for a speaking row, so it must be repeatable.
void GDCtrlViewerWnd::UpdateMemberItem(MemberViewData* data) {
    toolkit::SWindow* row = data->itemWnd;
    if (!row) return;
    SetText(row, "item_id", data->viewerId);
    auto* self = row->FindChildByName2<toolkit::STabCtrl>("self_ctrl");
    if (self) self->SetCurSel(data->isSelf ? 1 : 0);
    // Name and description are looked up inside the page just selected for own or other rows.
    // Without the tab control or its page, the whole row is searched instead.
    toolkit::SWindow* page = self ? self->GetItem(self->GetCurSel()) : row;
    if (!page) page = row;
    toolkit::SWindow* loading = row->FindChildByName("group_loading");
    auto* avatar = row->FindChildByName2<toolkit::MyImageMaskWnd>("avatar");
    // A recycled row window shows the default picture until this row's own one is there.
    if (avatar && data->localPhoto.empty()) avatar->ShowDefaultImage();
    if (!data->localPhoto.empty()) {
        if (loading) loading->SetVisible(false, true);
        if (avatar) avatar->SetImage(base::Utf8ToWide(data->localPhoto));
    } else if (data->userPhoto.empty()) {
        if (loading) loading->SetVisible(false, true);
    } else if (onDownloadAvatar_) {
        // A recycled row window may have hidden the animation for the row it showed before.
        if (loading) loading->SetVisible(true, true);
        // The row stays alive until the answer; it paints only while a window still shows it, which no row has
        // once the panel's windows are gone.
        std::shared_ptr<MemberViewData> held = base::SharedRef(data);
        onDownloadAvatar_(data->userPhoto, [this, held](bool ok, std::string path) {
            if (!ok) return;
            // The path is stored even if no window shows the row any more, so a later fill can use
            // it without another download. The panel pointer is used only after the window check.
            held->localPhoto = std::move(path);
            if (held->itemWnd) UpdateMemberItem(held.get());
        });
    }
    if (toolkit::SWindow* stop = row->FindChildByName(kStop)) stop->SetVisible(data->isSelf, true);
    SetText(page, "name", data->userName);
    SetText(page, "desc", data->groupText);
    auto* state = row->FindChildByName2<toolkit::STabCtrl>("state_ctrl");
    if (!state) return;
    switch (data->state) {
        case kNotApplied:
            state->SetCurSel(0);
            break;
        case kWaiting:
            state->SetCurSel(1);
            break;
        case kSpeaking:
            // Only a speaking row has a running time; the other states just switch the page.
            SetText(row, "pass_time", Elapsed(data->startTime));
            state->SetCurSel(2);
            break;
        default:
            break;
    }
}

// Rows that are scrolled out of view or not speaking have nothing that changes with time.
void GDCtrlViewerWnd::OnSpeechTimer() {
    for (MemberViewData* row : memberAdapter_->Items())
        if (row->itemWnd && row->state == kSpeaking) UpdateMemberItem(row);
}

namespace {

// Runs a row action after the user's yes: busy while it runs, its answer toasted while the row is on screen.
template <class Row, class Call>
void AskAndRun(win::HWND owner, Row* data, const wchar_t* question, const char* ok, const char* failed,
               const base::WeakToken::Ref& alive, Call call) {
    // A row with an action under way is refused before the question is even asked.
    if (data->busy) {
        PopupTip::Show(std::string(kRowBusy), PopupTip::kNormal, kRowToastMs, nullptr);
        return;
    }
    // The question runs a modal loop in which the list may be replaced: the row is held through it.
    std::shared_ptr<Row> held = base::SharedRef(data);
    const int answer = MyMsgBox::Show(owner, question, kTitle, kTwoButtons);
    // The panel may have been closed while the question was shown.
    if (answer != kYes || !alive.IsValid()) return;
    // Set before the call, because the answer may arrive while the call is still running; setting
    // it afterwards would leave the row busy for good.
    held->busy = true;
    const bool sent = call(held->viewerId, [held, ok, failed](int code, std::string message) {
        held->busy = false;
        // The busy mark is cleared in any case, but a row that has lost its window, for instance
        // because the list was replaced meanwhile, shows no toast.
        if (!held->itemWnd) return;
        if (code == 0) {
            PopupTip::Show(std::string(ok), PopupTip::kNormal, kRowToastMs, nullptr);
            return;
        }
        PopupTip::Show(message.empty() ? std::string(failed) : message, PopupTip::kWarning, kRowToastMs, nullptr);
    });
    // False means that no receiver was set, so no answer will come to clear the mark.
    if (!sent) held->busy = false;
}

}  // namespace

void GDCtrlViewerWnd::OnRequestSpeech(MemberViewData* data) {
    AskAndRun(GetHwnd(), data, kApplyQuestion, kApplied, kApplyFailed, alive_.Token(),
              [this](const std::string&, ResultCallback done) {
                  // The callback is copied so that replacing the member during the call cannot
                  // destroy the function being run. The viewer id is unused, as an application is
                  // always the viewer's own.
                  ApplySpeechFunc apply = onApplySpeech_;
                  if (!apply) return false;
                  apply(std::move(done));
                  return true;
              });
}

void GDCtrlViewerWnd::OnStopSpeech(MemberViewData* data) {
    AskAndRun(GetHwnd(), data, kStopQuestion, kStopped, kStopFailed, alive_.Token(),
              [this](const std::string& viewerId, ResultCallback done) {
                  StopSpeechFunc stop = onStopSpeech_;
                  if (!stop) return false;
                  stop(viewerId, std::move(done));
                  return true;
              });
}

// ---- Note previews ----------------------------------------------------------------------------------------------

void GDCtrlViewerWnd::LoadNotepadPreviews(NotePreviewsLoader loader) {
    if (!loader) return;
    loader([this, alive = alive_.Token()](int code, std::string, const std::vector<NotepadOverviewGroupInfo*>& list) {
        // The loader may answer after the panel has closed, so the token is checked before any
        // member is touched. A failed load leaves the previous preview rows in place.
        if (code != 0 || !alive.IsValid()) return;
        OnNotepadPreviews(code, list);
    });
}

void GDCtrlViewerWnd::OnNotepadPreviews(int, const std::vector<NotepadOverviewGroupInfo*>& list) {
    if (toolkit::SWindow* loading = FindChildByName(kNotepadLoading)) loading->SetVisible(false, true);
    if (toolkit::SWindow* tip = FindChildByName(kEmptyTip)) tip->SetVisible(true, true);
    std::vector<NotepadOverViewViewData*> rows = gdpreview::Build(list);
    previewAdapter_->SetData(rows);
    // As with the member rows, the creation references are dropped only once the adapter holds its
    // own.
    for (NotepadOverViewViewData* row : rows) row->Release();
}

void GDCtrlViewerWnd::OnNotepadDetail(NotepadOverViewViewData* data) {
    if (!data) return;
    if (auto* manager = Get<IGroupManager>()) manager->OpenNotepadListWnd(data->teamId, data->teamSeq, true);
}
