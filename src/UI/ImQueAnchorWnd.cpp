/*
 * Fills and runs the window with two question lists, one for the wall and one for the whole room.
 * SetLists measures the records and hands them to two adapters, whose binders wire each row's
 * buttons. Clicks go to the ask-wall manager as requests, and a repeating timer asks it for a
 * fresh query. Answers are typed in separate windows, found through the window registry by
 * question id. When the native window is destroyed, the timer and those answer windows go first.
 */
#include "UI/ImQueAnchorWnd.h"

#include <map>
#include <string>

#include "Manager/IImQueManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/Im/IImService.h"
#include "Service/Timer/ITimer.h"
#include "UI/Controls/ChatInput.h"
#include "UI/ImQueAnswerWnd.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {

// The number is filled in by BindQuestion with the record's measured question height: 40 gives
// "0,7,-90,@40". Both lists use it.
constexpr char kOnWallPos[] = "0,7,-90,@%d";

// Sets a check box without firing its events.
void SetCheckMuted(toolkit::SWindow* box, bool checked) {
    // The earlier mute state is put back instead of plain false, so a caller that had already
    // muted the box keeps it muted.
    toolkit::SEventSet* events = box->GetEventSet();
    const bool wasMuted = events->isMuted();
    events->setMutedState(true);
    box->SetCheck(checked);
    events->setMutedState(wasMuted);
}

// Replaces the click handler that an earlier bind gave `button` (its subscription is kept as the button's user data).
void ReplaceClick(toolkit::SWindow* button, std::function<void()> click) {
    // Zero user data means that no click was bound yet. Without the unsubscribe, a row bound a
    // second time would run the handlers of both records on one click.
    if (const auto earlier = static_cast<int>(button->GetUserData()))
        button->GetEventSet()->unsubscribeEvent(toolkit::EVT_CMD, earlier);
    const int subscription = button->SubscribeEvent(toolkit::EVT_CMD, [click = std::move(click)](toolkit::EventArgs*) {
        click();
        return true;
    });
    button->SetUserData(static_cast<uintptr_t>(subscription));
}

}  // namespace

bool ImQueAnchorWnd::OnInitDialog(win::HWND, win::LPARAM) {
    im_ = Get<Im::IImService>();
    manager_ = Get<IImQueManager>();
    registry_ = Get<IWndManager>();
    timer_ = Get<ITimer>();
    measure_ = FindCtl<ChatInput>("cv_measure");
    // These adapters replace the plain ones made with the members, so they must be in place before
    // the lists are given them below.
    onWall_ = imque::MakeAdapter(
        [this](ImQueInfo* record, toolkit::SWindow* row, const pugi::xml_node&) { BindOnWallItem(record, row); });
    all_ = imque::MakeAdapter(
        [this](ImQueInfo* record, toolkit::SWindow* row, const pugi::xml_node&) { BindAllItem(record, row); });
    if (auto* list = FindCtl<toolkit::SListView>("lv_question_show")) list->SetAdapter(onWall_);
    if (auto* list = FindCtl<toolkit::SListView>("lv_question_all")) list->SetAdapter(all_);
    if (auto* box = FindCtl<toolkit::SWindow>("chk_auto_show"))
        box->SubscribeEvent(toolkit::EVT_STATECHANGED,
                            [this](toolkit::EventArgs* evt) { return OnAutoShowChanged(evt); });
    if (measure_) measure_->SetFocus();
    if (timer_) {
        // The first query comes one full interval after opening, not at once.
        reloadTimer_ = timer_->SetRepeatTimer(kReloadMs, [this](uint64_t) {
            if (manager_) manager_->QueryImQue(true);
        });
        TrackTimer(&reloadTimer_);
    }
    return true;
}

void ImQueAnchorWnd::SetAutoOnWallCheck(bool enable) {
    if (auto* box = FindCtl<toolkit::SWindow>("chk_auto_show")) SetCheckMuted(box, enable);
}

bool ImQueAnchorWnd::AutoOnWallCheck() {
    auto* box = FindCtl<toolkit::SWindow>("chk_auto_show");
    return box && box->IsChecked();
}

// Measuring comes before the updates because the adapters take each row's height from the heights
// stored in the records. A record standing in both lists is parsed for the first and found ready
// for the second.
void ImQueAnchorWnd::SetLists(const std::vector<ImQueInfo*>& onWall, const std::vector<ImQueInfo*>& all) {
    imque::Measure(onWall, im_, measure_);
    imque::Measure(all, im_, measure_);
    onWall_->Update(onWall);
    all_->Update(all);
    if (toolkit::SWindow* empty = FindCtl<toolkit::SWindow>("txt_no_data_show"))
        empty->SetVisible(onWall.empty(), true);
    if (toolkit::SWindow* empty = FindCtl<toolkit::SWindow>("txt_no_data_all")) empty->SetVisible(all.empty(), true);
    ShowWindow(win::SW_SHOW);
    SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

void ImQueAnchorWnd::BindOnWallItem(ImQueInfo* record, toolkit::SWindow* row) {
    imque::BindQuestion(record, row, kOnWallPos, true);
    // The id is copied into the click, so the handler does not depend on the record pointer, which
    // the next fill may let go.
    if (toolkit::SWindow* answer = row->FindChildByName("btn_answer"))
        ReplaceClick(answer, [this, askId = record->askId] { OpenAnswerWnd(askId); });
}

void ImQueAnchorWnd::BindAllItem(ImQueInfo* record, toolkit::SWindow* row) {
    imque::BindQuestion(record, row, kOnWallPos, true);
    toolkit::SWindow* on = row->FindChildByName("btn_show_on");
    toolkit::SWindow* off = row->FindChildByName("btn_show_off");
    // Exactly one of the two buttons shows: with `status` false the row offers "btn_show_on", with
    // `status` true "btn_show_off".
    if (on) on->SetVisible(!record->status, true);
    if (off) off->SetVisible(record->status, true);
    if (on && !record->status) {
        ReplaceClick(on, [this, askId = record->askId] {
            if (manager_) manager_->PutOnWall(askId);
        });
    }
}

// Raises the answer window already open for this question, or makes one and fills it from the
// record. The early return leaves a half-typed answer alone, since ShowQuestion would clear it.
void ImQueAnchorWnd::OpenAnswerWnd(const std::string& askId) {
    if (!registry_) return;
    if (WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>())) {
        if (auto* open = dynamic_cast<ImQueAnswerWnd*>(group->Find(askId))) {
            open->ShowWindow(win::SW_SHOW);
            open->SetWindowPos(win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
            return;
        }
    }
    // The record as the list shows it now.
    ImQueInfo* record = nullptr;
    // Looked up by id at click time: a question that has left the wall since its row was bound
    // opens nothing.
    for (ImQueInfo* shown : onWall_->Items()) {
        if (shown->askId == askId) record = shown;
    }
    if (!record) return;
    ImQueAnswerWnd* wnd = IWndManager::GetOrCreate<ImQueAnswerWnd>(registry_, GetOwner(), askId);
    if (!wnd) return;
    IImQueManager* manager = manager_;
    IWndManager* registry = registry_;
    // The handler captures the two module pointers and the id but not this window. It looks the
    // answer window up again by id, so one that is already gone is simply not found.
    wnd->ShowQuestion(record->userName, &record->askMsg, [manager, registry, askId](Im::MsgContent* content) {
        if (manager) manager->ReplyQue(askId, content);
        // The answer is handed over: its window goes, whatever the reply brings.
        if (WndGroup* group = registry->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>())) {
            if (IWnd* answered = group->Find(askId)) answered->Close();
        }
    });
}

// Turns a click into a request. With the box clear, a click arrives as old unchecked, new checked:
// the box is cleared again and the manager is asked for true. Putting the box back muted keeps
// this handler from being entered a second time by its own change.
bool ImQueAnchorWnd::OnAutoShowChanged(toolkit::EventArgs* evt) {
    auto* change = static_cast<toolkit::EventSwndStateChanged*>(evt);
    const bool wasChecked = (change->dwOldState & toolkit::WndState_Check) != 0;
    const bool isChecked = (change->dwNewState & toolkit::WndState_Check) != 0;
    // State changes that leave the check bit alone are not handled here.
    if (wasChecked == isChecked) return false;
    // The box follows the room's mode, never the click.
    SetCheckMuted(change->sender, wasChecked);
    if (manager_) manager_->SetAutoOnWall(isChecked);
    return true;
}

bool ImQueAnchorWnd::OnCommand(const std::string& name, toolkit::SWindow* /*sender*/) {
    if (name != "btn_refresh") return false;
    // The handler may replace itself while it runs.
    if (std::function<void()> refresh = refresh_) refresh();
    return true;
}

// Closes the answer window of each question still open; does nothing without a registry or a
// group.
void ImQueAnchorWnd::CloseAnswerWnds() {
    WndGroup* group = registry_ ? registry_->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>()) : nullptr;
    if (!group) return;
    // Each close erases its name from the group.
    const std::map<std::string, IWnd*> open = group->Windows();
    for (const auto& [name, wnd] : open) {
        // One close may take other windows with it. The pointer from the copy is compared with
        // what the group holds now before it is used, so a window that has already gone is
        // skipped.
        if (group->Find(name) == wnd) wnd->Close();
    }
}

bool ImQueAnchorWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    // Done before the base class handles the message, while the registry and the timer id are
    // still at hand.
    if (msg == win::WM_DESTROY) {
        roomwnd::KillTimers({&reloadTimer_});
        CloseAnswerWnds();
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
