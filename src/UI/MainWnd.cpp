// The main window: creation, the message map, the click dispatch and the subscriptions of its controls.
#include "UI/MainWnd.h"

#include "IDoc.h"
#include "Manager/IGroupManager.h"
#include "Manager/IImQueManager.h"
#include "Manager/ILiveAnswerManager.h"
#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomCommerce.h"
#include "Manager/Room/IRoomExams.h"
#include "Manager/Room/IRoomLeave.h"
#include "Manager/Room/IRoomMembers.h"
#include "Manager/Room/IRoomMicLink.h"
#include "Manager/Room/IRoomOnAir.h"
#include "Manager/Room/IRoomPicture.h"
#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/Org/IOrg.h"
#include "Service/ProcDetect/IProcDetect.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/BitmapWnd.h"
#include "UI/Controls/ChatInput.h"
#include "UI/Controls/EventCloseSpeech.h"
#include "UI/Controls/EventGifPlayFinished.h"
#include "UI/Controls/EventOpenSpeech.h"
#include "UI/Controls/SMySliderBar.h"
#include "UI/EventHostWndMove.h"
#include "UI/PopupTip.h"
#include "UI/Small/SliderWnd.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/Display.h"
#include "win/WindowState.h"

namespace {

const char kTag[] = "mainwnd";
const char kLayout[] = "layout:mainw";
const char kLogSuspend[] = "- - - - - - - -";
const char kLogResumeSuspend[] = "===============";
const char kLogResumeAutomatic[] = "---------------";
const char kLiveAnswerBlocked[] = "当前正在进行直播答题活动，禁止%s";
// The two layouts for live_list differ only in the third value, -12 against -2. OnWindowSized
// picks one whenever the window is maximised or restored.
const char kPosMaximised[] = "1,65,-12,-30";
const char kPosRestored[] = "1,65,-2,-30";
const char kMicPopup[] = "layout:mic_ctrl";
const char kVolumePopup[] = "layout:volume_ctrl";
const char kDiscussLeft[] = "倒计时：%02d:%02d";
constexpr int kToastMs = 1500;
constexpr int kChatInputLimit = 60;
// ReturnToList passes this page and the size below it to ShowLiveList, so going back to the list
// starts again at page 1.
constexpr int kListPage = 1;
constexpr int kListSize = 1000;
// Compared with the current room's identity when btn_anchor_end_liveing is clicked; with another
// identity the click is consumed and nothing is stopped.
constexpr int kRoleAnchor = 1;

// The whiteboard tools: button and tool number.
struct ToolRow {
    const char* name;
    int tool;
};
// Numbers start at 1 because OnWhiteboardTool passes 0 to the document when a tool button is not
// checked. A new tool needs a row here, whose name matches the button's name in the layout.
constexpr ToolRow kTools[] = {{"tool_pen", 1},  {"tool_mark", 2}, {"tool_laser", 3}, {"tool_circle", 4},
                              {"tool_rect", 5}, {"tool_text", 6}, {"tool_arrow", 7}};

// A plain pointer that owns nothing: the constructor sets it and the destructor clears it, so
// Instance() returns null outside the window's lifetime.
MainWnd* g_instance = nullptr;

// Stands in as the completion callback where a caller has no use for the result.
void Ignore(int, const std::string&) {}

}  // namespace

// The instance pointer is set here, before Create runs, so Instance() can already return a window
// that has no native handle or controls yet.
MainWnd::MainWnd() : UIAccessHostWndImpl<MainWnd>(kLayout), effects_(std::make_unique<MainWndEffects>(*this)) {
    g_instance = this;
}

// The hook is removed first, so it cannot fire into an object that is being taken apart. The
// instance pointer is cleared only if it still names this object; a window constructed later keeps
// its own entry.
MainWnd::~MainWnd() {
    if (hook_) win::UnhookWindowsHookEx(hook_);
    ReleaseMemberList();
    if (g_instance == this) g_instance = nullptr;
}

MainWnd* MainWnd::Instance() { return g_instance; }

// Builds the window hidden, places it and only then shows it, so it does not appear in one spot
// and jump to another. Returns null when the native window could not be created; the caller must
// not delete anything in that case.
MainWnd* MainWnd::CreateWnd() {
    auto* wnd = new MainWnd;
    if (!wnd->Create(nullptr)) return nullptr;  // the final message deleted the object
    // SendMessage returns only after the message has been handled, so initialisation is over
    // before the title is set and the window is placed.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    wnd->SetWindowTitle(kCaption);
    wnd->ShowWindow(win::SW_HIDE);
    const win::DisplayConfig screen = win::GetPrimaryDisplay();
    // The size is needed for centring: on a 1920 wide screen a 1200 wide window gets x = 960 - 600
    // = 360. On a 1366 wide screen a 1400 wide one gets 683 - 700 = -17, which InsideWorkArea then
    // corrects.
    const toolkit::CRect rc = wnd->GetNativeWindowRect();
    // Centred on the screen, and inside the work area: on a screen smaller than the window its title bar stays
    // reachable.
    const toolkit::CPoint pos = toolkit::SHostWnd::InsideWorkArea(
        toolkit::CPoint(screen.width / 2 - rc.Width() / 2, screen.height / 2 - rc.Height() / 2), rc.Size());
    // SWP_NOSIZE makes the two zeros ignored and SWP_NOZORDER the null handle; only the position
    // changes.
    wnd->SetWindowPos(nullptr, pos.x, pos.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    return wnd;
}

// Destroys the window directly. It does not pass through the WM_CLOSE branch, so the controller's
// Quit is not called from here; the clean-up in WM_DESTROY still runs.
void MainWnd::Close() { DestroyWindow(); }

// ---- Helpers ----

toolkit::SWindow* MainWnd::Ctl(const char* name) const {
    // The cast is there because the lookup is used from const methods. A name the layout lacks
    // gives null, which callers must test.
    return const_cast<MainWnd*>(this)->FindChildByName(std::string(name));
}

// A missing control is skipped silently, here and in the setters below, so a misspelt name shows
// up only as a control that does not change.
void MainWnd::Show(const char* name, bool show) {
    if (toolkit::SWindow* w = Ctl(name)) w->SetVisible(show, true);
}

// Expects UTF-8 and converts it to the wide text the control takes.
void MainWnd::SetText(const char* name, const std::string& text) {
    if (toolkit::SWindow* w = Ctl(name)) w->SetWindowText(base::Utf8ToWide(text));
}

// Selects by index, while the overload below selects by text. A control that is missing or is no
// STabCtrl makes the cast null, and nothing happens.
void MainWnd::SetPage(const char* tab, int page) {
    if (auto* t = dynamic_cast<toolkit::STabCtrl*>(Ctl(tab))) t->SetCurSel(page);
}

void MainWnd::SetPage(const char* tab, const char* page) {
    if (auto* t = dynamic_cast<toolkit::STabCtrl*>(Ctl(tab))) t->SetCurSel(std::string(page));
}

ChatRoomDetail* MainWnd::CurRoom() const { return chatRoom_ ? chatRoom_->GetCurRoom() : nullptr; }

// Before OnInitDialog has fetched the session, or when there is none, the window's own userId_ is
// the answer.
std::string MainWnd::SignedInUserId() const {
    if (!session_) return userId_;
    return session_->GetUserInfo().userId;
}

// The test for an empty presenter id matters: with no presenter set and nobody signed in, both ids
// would be empty, compare equal and make the user a presenter.
bool MainWnd::IsPresenter(ChatRoomDetail* room) const {
    return room && !room->liveAnchor.userId.empty() && room->liveAnchor.userId == SignedInUserId();
}

BitmapWnd* MainWnd::GetBigView() const { return dynamic_cast<BitmapWnd*>(slots_[0]); }

// Slots hold plain windows of different kinds, so a valid index can still give null when its
// window is absent or is not a BitmapWnd. An index outside 0 to kSlotCount - 1 gives null as well.
BitmapWnd* MainWnd::GetSlotCanvas(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    return dynamic_cast<BitmapWnd*>(slots_[slot]);
}

// ---- Initialisation ----

bool MainWnd::OnInitDialog(win::HWND, win::LPARAM) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(thread_);
    // The services are fetched once and kept as plain pointers. The handlers below test them
    // before use, so a missing service leaves its buttons without effect.
    timer_ = Get<ITimer>();
    chatRoom_ = Get<IChatRoom>();
    session_ = Get<IUserSession>();
    if (IFileCache* files = Get<IFileCache>()) userFiles_ = files->GetUserCache();
    liveRoom_ = Get<ILiveRoomManager>();
    liveAnswerManager_ = Get<ILiveAnswerManager>();
    registry_ = Get<IWndManager>();
    org_ = Get<IOrg>();
    config_ = Get<IConfig>();
    procDetect_ = Get<IProcDetect>();
    imQueManager_ = Get<IImQueManager>();
    groupManager_ = Get<IGroupManager>();
    groupDiscuss_ = Get<IGroupDiscuss>();
    doc_ = VKLiveWbss::IDoc::GetInstance();

    // Must come after the services are fetched: its last two subscriptions are skipped without a
    // word if chatRoom_ or groupDiscuss_ is still null.
    SubscribeControls();

    Show("ani_red_packet", false);
    Show("text_notice", false);
    mediaEnded_ = false;

    // Both slider popups are created up front so that their value handlers are attached exactly
    // here. ShowVolumePopup looks them up by the same keys and attaches nothing, so moving a
    // slider reaches the volume only through this subscription.
    if (registry_) {
        for (const char* key : {kMicPopup, kVolumePopup}) {
            SliderWnd* popup = IWndManager::GetOrCreate<SliderWnd>(registry_, GetHwnd(), key);
            if (!popup) continue;
            // Decided now and copied into the handler, since the key variable does not outlive the
            // loop.
            const bool mic = std::string(key) == kMicPopup;
            popup->ValueChanged += [this, mic](int value) {
                if (!liveRoom_) return;
                if (mic) {
                    liveRoom_->Shares().SetMicVolume(value, true);
                } else {
                    liveRoom_->Shares().SetSpeakerVolume(value);
                }
            };
        }
    }

    // The canvases and the view slots.
    toolkit::SWindow* smallList = Ctl("small_view_list");
    // Slot 0 is the big view; GetBigView relies on that.
    if (auto* big = dynamic_cast<BitmapWnd*>(Ctl("video_view_big"))) {
        big->Init(false, false, 4, 3);
        slots_[0] = big;
    }
    // Each small view i fills three slots: its canvas at i, its outer view at 4 + i and its
    // hidden-state border at 8 + i. For i = 2 these are video_view_small2 in slot 2,
    // video_view_small_2 in slot 6 and hide_view_border2 in slot 10. The highest index written is
    // 11, so kSlotCount must be at least 12.
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        toolkit::SWindow* canvas = smallList ? smallList->FindChildByName("video_view_small" + n) : nullptr;
        if (auto* c = dynamic_cast<BitmapWnd*>(canvas)) c->Init(true, true, 1, 1);
        // Stored even when the cast above failed, which is why GetSlotCanvas casts again.
        slots_[i] = canvas;
        slots_[4 + i] = Ctl(("video_view_small_" + n).c_str());
        slots_[8 + i] = Ctl(("hide_view_border" + n).c_str());
    }
    if (auto* second = dynamic_cast<BitmapWnd*>(Ctl("second_view"))) second->Init(true, true, 1, 1);

    // Makes the move event known to this window's event set; it is fired on WM_MOVE and at the end
    // of OnWindowSized.
    GetEventSet()->addEvent(EventHostWndMove::EventID);
    return true;
}

// Runs once, from OnInitDialog; a second run would attach each handler twice. Controls the layout
// lacks are passed over. The handlers keep plain pointers to the window and its controls, so a
// control must not be replaced while its handler is attached.
void MainWnd::SubscribeControls() {
    // Seat buttons of the small views and of the second view.
    if (toolkit::SWindow* list = Ctl("small_view_list")) {
        for (int i = 1; i <= 3; ++i)
            SubscribeSeatButtons(list->FindChildByName("video_view_small" + std::to_string(i)));
    }
    SubscribeSeatButtons(Ctl("second_view"));
    for (int i = 1; i <= 3; ++i) {
        toolkit::SWindow* border = Ctl(("hide_view_border" + std::to_string(i)).c_str());
        toolkit::SWindow* restore = border ? border->FindChildByName("btn_video_small_restore") : nullptr;
        if (!restore) continue;
        // The seat number is read from the button's user data at the click, not now, so a seat
        // assigned later is the one used. Passing false shows the view again; the hide button in
        // SubscribeSeatButtons passes true.
        restore->SubscribeEvent(toolkit::EVT_CMD, [this, restore](toolkit::EventArgs*) {
            if (liveRoom_) liveRoom_->Picture().HideVideoSeq(static_cast<int>(restore->GetUserData()), false);
            return true;
        });
    }
    // Both holders contain a button of the same name, so each is searched by itself. They open the
    // same popup, placed at whichever button was clicked.
    for (const char* holder : {"guest_miscbar", "volume_control"}) {
        toolkit::SWindow* box = Ctl(holder);
        toolkit::SWindow* button = box ? box->FindChildByName("btn_volume_player") : nullptr;
        if (!button) continue;
        button->SubscribeEvent(toolkit::EVT_CMD, [this, button](toolkit::EventArgs*) {
            ShowVolumePopup(kVolumePopup, button, 6, -8, liveRoom_ ? liveRoom_->Shares().GetSpeakerVolume() : 0);
            return true;
        });
    }
    if (toolkit::SWindow* speech = Ctl("speech_mic_ctrl")) {
        speech->SubscribeEvent(toolkit::EVT_OPEN_SPEECH, [this](toolkit::EventArgs* evt) {
            if (!groupManager_) return true;
            // A nonzero iData asks for the speech with lookback, zero for the plain one.
            if (static_cast<toolkit::EventOpenSpeech*>(evt)->iData) {
                groupManager_->StartSpeechWithLookback();
            } else {
                groupManager_->StartSpeech();
            }
            return true;
        });
        speech->SubscribeEvent(toolkit::EVT_CLOSE_SPEECH, [this](toolkit::EventArgs*) {
            if (groupManager_) groupManager_->CloseSpeech();
            return true;
        });
    }
    if (toolkit::SWindow* count = Ctl("down.count")) {
        // The end of the animation is what completes the countdown; it is reported as result 0.
        count->SubscribeEvent(EventGifPlayFinished::EventID, [this](toolkit::EventArgs*) {
            FinishDownCount(0, "success");
            return true;
        });
    }
    if (auto* slider = dynamic_cast<toolkit::SMySliderBar*>(Ctl("progress_thumb"))) {
        // Only the drag flag travels this way, unchanged. The position arrives separately as
        // EVT_SLIDER_POS, which _HandleEvent hands to OnSeek.
        slider->DragNotify += [this](bool released) {
            if (liveRoom_) liveRoom_->Shares().SetMediaProgressUpdate(released);
        };
    }
    if (toolkit::SWindow* search = Ctl("search_mute_person")) {
        search->SubscribeEvent(toolkit::EVT_RE_NOTIFY, [this, search](toolkit::EventArgs* evt) {
            // Other edit notifications are ignored. The reset button is visible exactly while the
            // search box holds text.
            if (static_cast<toolkit::EventRENotify*>(evt)->iNotify == toolkit::EN_CHANGE)
                Show("btn_search_person_reset", !search->GetWindowText().empty());
            return false;
        });
    }
    for (const char* box : {"ckb_anchor_only", "ckb_public", "ckb_send_message", "ckb_question"}) {
        toolkit::SWindow* check = Ctl(box);
        if (!check) continue;
        const bool question = std::string(box) == "ckb_question";
        check->SubscribeEvent(toolkit::EVT_STATECHANGED, [this, check, question](toolkit::EventArgs* evt) {
            auto* change = static_cast<toolkit::EventSwndStateChanged*>(evt);
            // The event also reports changes other than the check mark. XOR leaves the bits that
            // differ: going from checked and hovered to checked leaves only the hover bit, so the
            // handler stops here and no switch is sent.
            if (((change->dwOldState ^ change->dwNewState) & toolkit::WndState_Check) == 0) return false;
            if (question) {
                OnQuestionSwitch(check);
            } else {
                OnChatSwitch(check);
            }
            return false;
        });
    }

    // The adapters are created before any list receives one. Each calls back into a Fill method of
    // this window to draw a row, so they depend on the window being alive.
    liveList_ = std::make_shared<ItemDataProvider<LiveRoomViewData2>>(
        [this](int, LiveRoomViewData2* record, toolkit::SWindow* row) { FillLiveTile(record, row); });
    liveList_->ItemClickEvent += [this](LiveRoomViewData2* record) { OnLiveListItemClick(record); };
    members_ = std::make_shared<ItemDataProvider<MemberViewData2>>(
        [this](int position, MemberViewData2* record, toolkit::SWindow* row) { FillMemberRow(position, record, row); });
    lecturers_ = std::make_shared<ItemDataProvider<SPswLiveUserInfo>>(
        [this](int, SPswLiveUserInfo* record, toolkit::SWindow* row) { FillLecturerRow(record, row); });
    if (auto* list = dynamic_cast<toolkit::SListView*>(Ctl("live_list"))) list->SetAdapter(liveList_);
    // The member list and the search result list share one adapter, so a change to its records
    // affects both.
    for (const char* name : {"lv_member_list", "lv_search_member_list"}) {
        if (auto* list = dynamic_cast<toolkit::SListView*>(Ctl(name))) list->SetAdapter(members_);
    }
    if (auto* list = dynamic_cast<toolkit::SListView*>(Ctl("lv_lecturer_list"))) list->SetAdapter(lecturers_);
    if (auto* input = dynamic_cast<ChatInput*>(Ctl("chat_input"))) {
        input->SetMaxText(kChatInputLimit);
        // Sending from the input box and clicking btn_send end in the same method.
        input->SetSendFunc([this] { OnBtnSend(); });
    }

    // Named function objects are used in place of lambdas so that WM_DESTROY can remove them again
    // with an equal object built from the same window; two lambdas could not be compared.
    if (chatRoom_) chatRoom_->OnDiscussStatusChanged += OnDiscussStatus{this};
    if (groupDiscuss_) groupDiscuss_->OnCountdown += OnDiscussCountdown{this};
}

void MainWnd::OnDiscussStatus::operator()(DiscussStatus status) const { self->OnGroupDiscussStatus(status); }

void MainWnd::OnDiscussCountdown::operator()(int seconds) const {
    // A negative rest is shown as 00:00. Minutes are not split into hours: 125 seconds give 02:05
    // and 3600 give 60:00.
    const int left = seconds < 0 ? 0 : seconds;
    self->SetText("discussing_left", base::StrFormat(kDiscussLeft, left / 60, left % 60));
}

// Called for the three small canvases and the second view, whose buttons have the same names, so
// the lookup stays inside the given view. A null view is accepted.
void MainWnd::SubscribeSeatButtons(toolkit::SWindow* view) {
    if (!view) return;
    struct Row {
        const char* name;
        int action;  // 0 hide, 1 switch, 2 close
    };
    for (Row row :
         {Row{"btn_video_small_hide", 0}, Row{"btn_video_small_switch", 1}, Row{"btn_video_small_close", 2}}) {
        toolkit::SWindow* button = view->FindChildByName(std::string(row.name));
        if (!button) continue;
        // Copied for the handler, which runs long after the loop's row is gone.
        const int action = row.action;
        button->SubscribeEvent(toolkit::EVT_CMD, [this, button, action](toolkit::EventArgs*) {
            if (!liveRoom_) return true;
            const int seat = static_cast<int>(button->GetUserData());
            if (action == 0) liveRoom_->Picture().HideVideoSeq(seat, true);
            if (action == 1) liveRoom_->Picture().SwitchVideoSeq(seat);
            if (action == 2) liveRoom_->Picture().CloseVideoSeq(seat);
            return true;
        });
    }
}

// ---- Window messages ----

bool MainWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                   win::LRESULT& result) {
    // A case that breaks goes on to the base class at the end; one that returns true has set the
    // result itself and keeps the base class from seeing the message.
    switch (msg) {
        case win::WM_DESTROY:
            // The module events and the window's timers end with the window (the program closes its windows before
            // it frees the modules).
            if (chatRoom_) chatRoom_->OnDiscussStatusChanged -= OnDiscussStatus{this};
            if (groupDiscuss_) groupDiscuss_->OnCountdown -= OnDiscussCountdown{this};
            if (timer_) {
                timer_->KillTimer(noticeTimer_);
            }
            // The id is cleared so that later code does not take the ended timer for a running
            // one.
            noticeTimer_ = 0;
            effects_->KillTimers();
            break;
        case win::WM_CLOSE:
            // Closing the window ends the program through the controller; nothing is destroyed here.
            if (liveRoom_) liveRoom_->Leave().Quit();
            result = 0;
            return true;
        case win::WM_POWERBROADCAST:
            // Power changes are only written to the log; the room and the devices are not touched
            // here.
            if (wp == win::PBT_APMSUSPEND) VKLOG_INFO(kTag, "%s", kLogSuspend);
            if (wp == win::PBT_APMRESUMESUSPEND) VKLOG_INFO(kTag, "%s", kLogResumeSuspend);
            if (wp == win::PBT_APMRESUMEAUTOMATIC) VKLOG_INFO(kTag, "%s", kLogResumeAutomatic);
            result = 0;
            return true;
        case win::WM_SIZE: {
            // The base class handles the new size first, because OnWindowSized places the effects
            // and tells listeners about the move. Minimising is left out, so the maximise and
            // restore buttons keep the state they had.
            const bool handled = UIAccessHostWndImpl<MainWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
            if (wp == win::SIZE_MAXIMIZED || wp == win::SIZE_RESTORED) OnWindowSized(wp == win::SIZE_MAXIMIZED);
            return handled;
        }
        case win::WM_MOVE: {
            // Listeners are told before the base class handles the move.
            EventHostWndMove evt(this);
            FireEvent(evt);
            break;
        }
        default:
            break;
    }
    return UIAccessHostWndImpl<MainWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void MainWnd::OnWindowSized(bool maximised) {
    toolkit::SWindow* max = Ctl("btn_max");
    toolkit::SWindow* restore = Ctl("btn_restore");
    // Without both buttons nothing below runs, the move event included.
    if (!max || !restore) return;
    max->SetVisible(!maximised, true);
    restore->SetVisible(maximised, true);
    if (toolkit::SWindow* list = Ctl("live_list")) {
        // The new position string takes effect with the layout pass requested right after it.
        list->SetAttributeUtf8("pos", maximised ? kPosMaximised : kPosRestored);
        RequestRelayout();
    }
    if (maximised) ResetToolScroll();
    effects_->PlaceEffects();
    // Maximising and restoring also change where the window's controls lie on the screen, so
    // listeners get the same event as for a move.
    EventHostWndMove evt(this);
    FireEvent(evt);
}

// ---- Control events ----

bool MainWnd::_HandleEvent(toolkit::EventArgs* evt) {
    switch (evt->GetID()) {
        case toolkit::EVT_CMD:
            // A click that HandleClick does not know goes on to the base class.
            if (evt->sender && HandleClick(evt->nameFrom, evt->sender)) return true;
            break;
        case toolkit::EVT_STATECHANGED:
            // The three tab radios of tab_room_info (the mic-link button shares id 101 but is no radio).
            if (evt->idFrom >= 101 && evt->idFrom <= 103 && evt->sender && evt->sender->IsClass("radio") &&
                evt->sender->IsChecked()) {
                OnRoomInfoTab(evt->idFrom);
                return true;
            }
            break;
        case toolkit::EVT_SLIDER_POS:
            if (evt->nameFrom == "progress_thumb") {
                OnSeek(static_cast<toolkit::EventSliderPos*>(evt)->nPos);
                return true;
            }
            break;
        default:
            break;
    }
    return UIAccessHostWndImpl<MainWnd>::_HandleEvent(evt);
}

// Dispatches by button name and returns true when the click is consumed, even if nothing was done.
// The order matters: names that work without a room controller come first, then the null test,
// then those that use the controller directly, and last the forwarding table.
bool MainWnd::HandleClick(const std::string& name, toolkit::SWindow* sender) {
    ILiveRoomManager* room = liveRoom_;
    // Forwarding rows: a controller slot with fixed arguments.
    using Action = void (*)(MainWnd*, ILiveRoomManager*);
    // Built on the first click and shared from then on, so its entries capture nothing and get the
    // window and controller as arguments. An entry whose name is already handled further down
    // before the lookup would never run.
    static const std::map<std::string, Action> kForward = {
        {"btn_setting", [](MainWnd*, ILiveRoomManager* r) { r->Entry().OpenSettingWnd(); }},
        {"btn_courseware", [](MainWnd*, ILiveRoomManager* r) { r->Courseware().OpenCoursewareMgr(); }},
        {"btn_raise_hand_admin", [](MainWnd*, ILiveRoomManager* r) { r->MicLink().OpenGuestHandupWnd(); }},
        {"btn_anchor_end_liveing_admin", [](MainWnd*, ILiveRoomManager* r) { r->Leave().EndLive(Ignore); }},
        {"btn_share_off", [](MainWnd*, ILiveRoomManager* r) { r->Shares().ShareOff(Ignore); }},
        {"btn_music_off", [](MainWnd*, ILiveRoomManager* r) { r->Shares().ShareMediaProcessOff(Ignore); }},
        {"btn_share_desktop", [](MainWnd*, ILiveRoomManager* r) { r->Shares().ShareDesktop(); }},
        {"btn_share_wnd", [](MainWnd*, ILiveRoomManager* r) { r->Shares().ShareWnd(); }},
        {"btn_share_region", [](MainWnd*, ILiveRoomManager* r) { r->Shares().ShareRegion(); }},
        {"btn_raise_hand_viewer", [](MainWnd*, ILiveRoomManager* r) { r->MicLink().RaiseHandleViewer(true); }},
        {"btn_raise_hand_viewer_off", [](MainWnd*, ILiveRoomManager* r) { r->MicLink().RaiseHandleViewer(false); }},
        {"btn_que_anchor", [](MainWnd*, ILiveRoomManager* r) { r->Exams().OpenQueAnchorWnd(); }},
        {"btn_que_viewer", [](MainWnd*, ILiveRoomManager* r) { r->Exams().OpenQueViewerWnd(); }},
        {"btn_exam_anchor", [](MainWnd*, ILiveRoomManager* r) { r->Exams().OpenExamAnchorWnd(); }},
        {"btn_exam_viewer", [](MainWnd*, ILiveRoomManager* r) { r->Exams().OpenExamViewerWnd(); }},
        {"btn_sign_in_anchor", [](MainWnd*, ILiveRoomManager* r) { r->Exams().OpenSignInWnd(true); }},
        {"btn_sign_in_viewer", [](MainWnd*, ILiveRoomManager* r) { r->Exams().OpenSignInWnd(false); }},
        {"btn_lottery", [](MainWnd*, ILiveRoomManager* r) { r->Exams().OpenLiveLotteryWnd(); }},
        {"btn_send_red_packet", [](MainWnd*, ILiveRoomManager* r) { r->Commerce().OpenSendRedPacketWnd(); }},
        {"btn_zoom_in", [](MainWnd*, ILiveRoomManager* r) { r->Entry().OpenFullScreenViewer(); }},
        {"btn_license_detail_school", [](MainWnd*, ILiveRoomManager* r) { r->Entry().OpenSchoolProtoPage(); }},
        {"btn_license_detail_tessera", [](MainWnd*, ILiveRoomManager* r) { r->Entry().OpenTesseraProtoPage(); }},
        {"btn_anchor_play_ctrl", [](MainWnd*, ILiveRoomManager* r) { r->OnAir().ShowApplyWnd(); }},
        {"btn_assistwnd", [](MainWnd*, ILiveRoomManager* r) { r->OnAir().ShowApplyWnd(); }},
        {"btn_trail_payscore", [](MainWnd*, ILiveRoomManager* r) { r->Commerce().PayLiveRoom(); }},
        {"btn_effect", [](MainWnd*, ILiveRoomManager* r) { r->Commerce().UseEffect(); }},
        {"tool_close", [](MainWnd*, ILiveRoomManager* r) { r->Courseware().ShareDocBoardOff(Ignore); }},
        {"btn_recommend_products", [](MainWnd*, ILiveRoomManager* r) { r->OnAir().ShowRecommendProducts(); }},
        {"btn_luck_draw", [](MainWnd*, ILiveRoomManager* r) { r->Commerce().OpenSendLuckDrawWnd(); }},
        {"btn_secret_login", [](MainWnd*, ILiveRoomManager* r) { r->Picture().OpenLoginSecretWnd(Ignore); }},
        {"btn_video_pause", [](MainWnd* w, ILiveRoomManager*) { w->OnPauseClicked(); }},
        {"btn_video_play", [](MainWnd* w, ILiveRoomManager*) { w->OnPlayClicked(); }},
    };
    if (name == "btn_min") return Minimize(), true;
    if (name == "btn_max") return Maximize(), true;
    if (name == "btn_restore") return Restore(), true;
    // Posted, not sent, so the click finishes before closing starts; the button then takes the
    // same WM_CLOSE path as a close request from the system.
    if (name == "btn_close") return PostMessage(win::WM_CLOSE, 0, 0), true;
    // Consumed without any action, so the base class does not see these clicks.
    if (name == "btn_bank_system" || name == "btn_read_name_verify") return true;
    if (name == "btn_send") return OnBtnSend(), true;
    if (name == "msg_btn_close") return Show("anchor_assiant_msg", false), true;
    if (name == "btn_mic_tip") return Show("btn_mic_tip", false), true;
    if (name == "btn_main_refresh_list" || name == "btn_return_list" || name == "btn_return_list_guest" ||
        name == "btn_anchor_end_liveing_guest") {
        ReturnToList();
        return true;
    }
    if (name == "btn_mic_control") {
        // Without a controller the popup still opens, at 0.
        ShowVolumePopup(kMicPopup, sender, 12, -4, room ? room->Shares().GetMicVolume() : 0);
        return true;
    }
    if (name == "btn_live_answer") {
        if (liveAnswerManager_) liveAnswerManager_->StartLiveAnswer();
        return true;
    }
    if (name == "btn_im_que_anchor" || name == "btn_im_que_viewer") {
        if (imQueManager_) imQueManager_->QueryImQue(name == "btn_im_que_anchor");
        return true;
    }
    if (name == "tool_undo") {
        if (doc_) doc_->Undo();
        return true;
    }
    for (const ToolRow& row : kTools) {
        if (name == row.name) {
            // The button itself is passed along because its check state decides between choosing
            // the tool and dropping it.
            OnWhiteboardTool(sender, row.tool);
            return true;
        }
    }
    if (name == "btn_recovery_auth") return OnBtnRecoveryAuth(), true;
    if (name == "btn_select_company") return OnBtnSelectCompany(sender), true;
    if (name == "btn_start2" || name == "btn_start3") return OnBtnStartLive(), true;
    if (name == "btn_share_screen") return OnBtnShareScreen(sender), true;
    if (name == "btn_share_media") return OnBtnShareMedia(sender), true;
    if (name == "btn_call_name_anchor" || name == "btn_call_name_admin") {
        OnBtnCallName(sender, name == "btn_call_name_anchor");
        return true;
    }
    if (name == "btn_emoticon") return OnBtnEmoticon(), true;
    if (name == "btn_search_person_reset") return ResetMemberSearch(), true;
    if (name == "btn_search_person") return SearchMember(), true;
    if (name == "btn_popup_mute_person") return OnBtnMutedList(), true;
    // Comes before the null test below, so it is also called when there is no room controller.
    if (HandleToolbarClick(name, sender)) return true;
    // With no controller, names in the table are consumed without effect; other names left at this
    // point, btn_mute_all among them, go to the base class.
    if (!room) return kForward.count(name) > 0;
    if (name == "btn_anchor_end_liveing") {
        ChatRoomDetail* cur = CurRoom();
        if (cur && cur->identity == kRoleAnchor) room->Leave().StopPlaySelf(true, Ignore);
        return true;
    }
    if (name == "btn_mute_all" || name == "btn_mute_all_off") {
        // One method serves both buttons: btn_mute_all passes true, btn_mute_all_off false.
        // Without a current room there is no id to send, and the click ends here.
        if (ChatRoomDetail* cur = CurRoom()) room->Members().MuteRoom(cur->roomId, name == "btn_mute_all", Ignore);
        return true;
    }
    if (name == "btn_no_read_name_verify") {
        // A verify status of 2 skips the check; with no session the status is unknown and the
        // check is made.
        if (!session_ || session_->GetPersonInfo().verifyStatus != 2)
            room->Picture().CheckRealNameVerify(Ignore, false);
        return true;
    }
    if (auto it = kForward.find(name); it != kForward.end()) {
        it->second(this, room);
        return true;
    }
    return false;
}

void MainWnd::OnWhiteboardTool(toolkit::SWindow* tool, int number) {
    if (!doc_) return;
    // Clicking a tool that is already chosen unchecks it and so passes 0: tool_rect sends 5 when
    // it becomes checked and 0 when it is unchecked.
    doc_->SetTool(tool && tool->IsChecked() ? number : 0);
}

// The button's rectangle is relative to the window, so the window's screen origin is added. With
// the window at left 300, the button at 40 and dx 12, the popup opens at x = 352; a negative dy
// moves it up.
void MainWnd::ShowVolumePopup(const char* key, toolkit::SWindow* button, int dx, int dy, int value) {
    if (!registry_ || !button) return;
    SliderWnd* popup = IWndManager::GetOrCreate<SliderWnd>(registry_, GetHwnd(), key);
    if (!popup) return;
    const toolkit::CRect wnd = GetNativeWindowRect();
    const toolkit::CRect rc = button->GetWindowRect();
    popup->ShowAt(value, wnd.left + rc.left + dx, wnd.top + rc.top + dy);
}

// Returns true when the action must not go on, and has then already told the user why; callers
// need no message of their own. `action` is the word put into the warning text.
bool MainWnd::CheckLiveAnswerBlocking(ChatRoomDetail* room, const std::string& action, win::HWND owner) {
    // No room, answer type 0 or answer status 2 means nothing can block.
    if (!room || room->answerType == 0 || room->answerStatus == 2) return false;
    bool blocked = false;
    // Type 1 blocks as long as the room names a sponsoring user, for example status 1 with sponsor
    // "u7". Other types ignore that field and block only while the answer service reports the
    // running stage; without the service they do not block.
    if (room->answerType == 1) {
        blocked = !room->sponsorAnswerUser.empty();
    } else {
        ILiveAnswer* answer = Get<ILiveAnswer>();
        blocked = answer && answer->GetAnswerStage() == ILiveAnswer::kStageRunning;
    }
    if (!blocked) return false;
    PopupTip::Show(base::StrFormat(kLiveAnswerBlocked, action.c_str()), PopupTip::kWarning, kToastMs, owner);
    return true;
}

// ---- Pages ----

void MainWnd::ReturnToList() {
    if (!liveRoom_) return;
    // Entering is ended before the list is requested, so the two do not overlap in the order of
    // calls.
    liveRoom_->Entry().EndEntering();
    liveRoom_->Entry().ShowLiveList(kListPage, kListSize, Ignore);
}

// The three methods send the system commands a title bar would, so the resulting WM_SIZE reaches
// OnWindowSized, which swaps the maximise and restore buttons; nothing has to be updated here.
void MainWnd::Minimize() { SendMessage(win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0); }
void MainWnd::Maximize() { SendMessage(win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0); }
void MainWnd::Restore() { SendMessage(win::WM_SYSCOMMAND, win::SC_RESTORE, 0); }
