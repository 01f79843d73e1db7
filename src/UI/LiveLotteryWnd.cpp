/*
 * Shows a room's lotteries and leads from the list to a duration page or a winners page.
 * SetLotteryList and UpdateLottery load lotteries_, whose rows FillLottery draws; a row's button
 * comes back through _HandleEvent and OnRowCommand to OnStart or OnWinners. OnStart keeps the
 * lottery id in chosen_, and OnIssue later sends that id with the picked duration. FillLottery
 * also hands a running record to SetRunning, and OnTick counts that record down. On WM_DESTROY the
 * timer, the running reference and the lists go before the base sees the message.
 */
#include "UI/LiveLotteryWnd.h"

#include <cstdio>
#include <cstdlib>

#include "Manager/ILiveRoomManager.h"
#include "Manager/Room/IRoomPicture.h"
#include "Module/ModuleManager.h"
#include "Service/ChatRoom/LotteryItem.h"
#include "Service/ChatRoom/LotteryWinnerItem.h"
#include "Service/Timer/ITimer.h"
#include "UI/Controls/VerifyEdit.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/PopupTip.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

using giftbox::SetText;
using giftbox::Show;

namespace {

constexpr const char* kTag = "LiveLotteryWnd";
constexpr int kNotStarted = 0;
constexpr int kRunning = 1;
constexpr int kEnded = 2;
// Stands in remainingTime for a lottery without a time limit. OnTick must test it before counting,
// or -1 would drop to -2 and end the lottery at the first tick.
constexpr int kNoLimit = -1;
constexpr int kEmptyPage = 1;
constexpr size_t kMaxDurationDigits = 5;
const char kLeftFormat[] = "剩余:%dS";
const char kEndedText[] = "已结束";
const char kEndedColour[] = "#999999";
const char kRunningColour[] = "#F88E47";  // the layout's colour of a running lottery's time
const char kDurationTitle[] = "活动持续时间";
const char kWinnersTitle[] = "中奖名单";
const char kNoDuration[] = "请输入抽奖活动持续时间";
const char kTooShort[] = "抽奖持续时间不能小于10S";
// The radio boxes in the order they are read, with the duration each one sends (null: the edit's text).
const struct {
    const char* name;
    const char* seconds;
} kDurations[] = {
    {"rdo_time_30", "30"}, {"rdo_time_60", "60"},     {"rdo_time_120", "120"},
    {"rdo_time_no", "-1"}, {"rdo_time_diy", nullptr},
};
// Must equal the name of the null entry in kDurations: OnIssue finds the custom choice through the
// table, OnRadioChecked through this name.
constexpr char kCustomRadio[] = "rdo_time_diy";

// Shows the seconds left or the end of a lottery on its time label.
void ShowTime(toolkit::SWindow* label, int status, int seconds) {
    if (!label) return;
    // The end is tested before kNoLimit, so an ended lottery that had no limit, still at -1, shows
    // the ended text instead of hiding its label.
    if (status == kEnded) {
        SetText(label, kEndedText);
        label->SetAttributeUtf8("colorText", kEndedColour);
        Show(label, true);
        return;
    }
    if (status != kRunning || seconds == kNoLimit) {
        Show(label, false);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, kLeftFormat, seconds);
    SetText(label, text);
    label->SetAttributeUtf8("colorText", kRunningColour);
    Show(label, true);
}

// The duration edit's check: at most five digits; anything else keeps the text before the change.
void CheckDuration(const std::string& before, std::string& text) {
    // An empty text passes, so the user can clear the field; "12a" and "123456" fall back to the
    // text before.
    if (text.size() > kMaxDurationDigits || text.find_first_not_of("0123456789") != std::string::npos) text = before;
}

}  // namespace

LiveLotteryWnd::LiveLotteryWnd()
    : RoomWnd("layout:live_lottery_wnd"),
      lotteries_(std::make_shared<ItemDataProvider<LotteryItem>>(
          [this](int, LotteryItem* lottery, toolkit::SWindow* row) { FillLottery(lottery, row); })),
      winners_(std::make_shared<ItemDataProvider<LotteryWinnerItem>>(
          [this](int, LotteryWinnerItem* winner, toolkit::SWindow* row) { FillWinner(winner, row); })) {
    TrackTimer(&tickTimer_);
}

LiveLotteryWnd::~LiveLotteryWnd() {
    *alive_ = false;
    SetRunning(nullptr);
}

LiveLotteryWnd* LiveLotteryWnd::CreateWnd() {
    LiveLotteryWnd* wnd = MakeRoomWnd<LiveLotteryWnd>();
    if (wnd) wnd->ShowWindow(win::SW_SHOWNORMAL);
    return wnd;
}

bool LiveLotteryWnd::OnInitDialog(win::HWND, win::LPARAM) {
    room_ = Get<ILiveRoomManager>();
    timer_ = Get<ITimer>();
    if (auto* list = FindCtl<toolkit::SListView>("lottery_list")) list->SetAdapter(lotteries_);
    if (auto* list = FindCtl<toolkit::SListView>("winner_list")) list->SetAdapter(winners_);
    duration_ = FindCtl<VerifyEdit>("edit_duration");
    if (duration_) duration_->TextChanging += CheckDuration;
    for (const auto& d : kDurations) {
        toolkit::SWindow* radio = FindCtl<toolkit::SWindow>(d.name);
        if (!radio) continue;
        radio->SubscribeEvent(toolkit::EVT_STATECHANGED, [this, radio](toolkit::EventArgs* evt) {
            auto* change = static_cast<toolkit::EventSwndStateChanged*>(evt);
            const bool nowChecked = (change->dwNewState & toolkit::WndState_Check) != 0;
            // Other state changes arrive here too. The XOR keeps those where the check bit
            // flipped, and nowChecked drops the box that lost its check: going from 30 to 60
            // seconds reports the 60 box alone.
            if (((change->dwOldState ^ change->dwNewState) & toolkit::WndState_Check) && nowChecked)
                OnRadioChecked(radio);
            return false;
        });
    }
    SetPage("tab_top", kListPage);
    if (timer_) tickTimer_ = timer_->SetRepeatTimer(kTickMs, [this](uint64_t) { OnTick(); });
    // Set last, so that size messages sent during creation and set-up neither centre nor show the
    // window.
    initialised_ = true;
    return false;
}

void LiveLotteryWnd::SetPage(const char* tab, int page) {
    if (auto* t = FindCtl<toolkit::STabCtrl>(tab)) t->SetCurSel(page);
}

void LiveLotteryWnd::SetLotteryList(const std::vector<LotteryItem*>& list) {
    VKLOG_INFO(kTag, "SetLotteryList: %zu", list.size());
    if (list.empty()) {
        ShowEmptyLotteryPage();
        return;
    }
    lotteries_->SetData(list);
    SetPage("tab_lottery", 0);
}

void LiveLotteryWnd::ShowEmptyLotteryPage() {
    VKLOG_INFO(kTag, "ShowEmptyLotteryPage");
    SetPage("tab_lottery", kEmptyPage);
}

void LiveLotteryWnd::SetWinnerList(const std::vector<LotteryWinnerItem*>& list) {
    VKLOG_INFO(kTag, "SetWinnerList: %zu", list.size());
    if (list.empty()) {
        ShowEmptyWinnerPage();
        return;
    }
    Show(FindCtl<toolkit::SWindow>("image_loading"), false);
    winners_->SetData(list);
    SetPage("tab_winner", 0);
}

void LiveLotteryWnd::ShowEmptyWinnerPage() {
    VKLOG_INFO(kTag, "ShowEmptyWinnerPage");
    Show(FindCtl<toolkit::SWindow>("image_loading"), false);
    SetPage("tab_winner", kEmptyPage);
}

void LiveLotteryWnd::UpdateLottery(LotteryItem* lottery) {
    if (!lottery) return;
    VKLOG_INFO(kTag, "UpdateLottery: %s", lottery->lotteryId.c_str());
    // Items() is a const reference to the provider's own vector, so the edit is made on a copy and
    // handed back whole.
    std::vector<LotteryItem*> list = lotteries_->Items();
    bool replaced = false;
    for (LotteryItem*& kept : list) {
        // No break after a match: should the id stand twice, both entries get the new record and
        // neither keeps an old state.
        if (kept->lotteryId != lottery->lotteryId) continue;
        kept = lottery;
        replaced = true;
    }
    if (!replaced) list.push_back(lottery);
    lotteries_->SetData(list);
}

void LiveLotteryWnd::UpdateWinner(LotteryWinnerItem* winner) {
    for (LotteryWinnerItem* kept : winners_->Items()) {
        if (kept == winner) {
            winners_->Refresh();
            return;
        }
    }
}

// Moves the one counted reference to another record, or drops it for null. The reference keeps the
// record valid for OnTick even if a refill takes it out of the list. FillLottery passes the same
// record at every refill, hence the early return.
void LiveLotteryWnd::SetRunning(LotteryItem* lottery) {
    if (lottery == running_) return;
    if (lottery) lottery->AddRef();
    if (running_) running_->Release();
    running_ = lottery;
}

void LiveLotteryWnd::FillLottery(LotteryItem* lottery, toolkit::SWindow* row) {
    SetText(row->FindChildByName("item_id"), lottery->lotteryId);
    SetText(row->FindChildByName("name"), lottery->lotteryName);
    ShowTime(row->FindChildByName("time"), lottery->lotteryStatus, lottery->remainingTime);
    // Drawing a row is what starts the count-down: a running record becomes running_ here, and a
    // later fill with another running record takes its place.
    if (lottery->lotteryStatus == kRunning) SetRunning(lottery);
    Show(row->FindChildByName("btn_start"), lottery->lotteryStatus == kNotStarted);
    Show(row->FindChildByName("btn_winner"), lottery->lotteryStatus != kNotStarted);
}

void LiveLotteryWnd::FillWinner(LotteryWinnerItem* winner, toolkit::SWindow* row) {
    SetText(row->FindChildByName("userName"), winner->userName);
    SetText(row->FindChildByName("orgName"), winner->orgName);
    SetText(row->FindChildByName("prizeName"), winner->prizeName);
    toolkit::SWindow* photo = row->FindChildByName("photo");
    const bool loaded = giftbox::SetPictureFile(photo, winner->localPhoto);
    Show(photo, loaded);
    Show(row->FindChildByName("photo_def"), !loaded);
}

toolkit::SWindow* LiveLotteryWnd::TimeLabelOf(const LotteryItem* lottery) {
    auto* list = FindChildByName2<toolkit::SListView>("lottery_list");
    if (!list || !lottery) return nullptr;
    // i counts the row panels, which need not match positions in the data; GetItemIndex gives that
    // position, and comparing records finds the right row after a refill.
    for (int i = 0; i < list->GetItemCount(); ++i) {
        toolkit::SItemPanel* row = list->GetItemPanel(i);
        if (row && lotteries_->GetItem(row->GetItemIndex()) == lottery) return row->FindChildByName("time");
    }
    return nullptr;
}

// Counts the record whether or not a row shows it, so a row drawn later gets the current time from
// FillLottery.
void LiveLotteryWnd::OnTick() {
    if (!running_ || running_->lotteryStatus != kRunning) return;
    toolkit::SWindow* label = TimeLabelOf(running_);
    if (running_->remainingTime == kNoLimit) {
        Show(label, false);
        return;
    }
    // With 2 left, this tick shows 1 second; the next reaches 0 and ends the lottery. A running
    // record that starts at 0 falls to -1, which equals kNoLimit, so it is put back to 0.
    if (--running_->remainingTime <= 0) {
        running_->remainingTime = 0;
        running_->lotteryStatus = kEnded;
    }
    // Updating the label is enough at the end: FillLottery shows btn_winner and hides btn_start
    // for running and ended alike.
    ShowTime(label, running_->lotteryStatus, running_->remainingTime);
}

bool LiveLotteryWnd::OnRowCommand(toolkit::EventArgs* evt) {
    auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
    if (!panelEvt->pOrgEvt || panelEvt->pOrgEvt->GetID() != toolkit::EVT_CMD) return false;
    const std::string& name = panelEvt->pOrgEvt->nameFrom;
    auto* row = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
    // Rows of winner_list are turned away here, since their index would pick an unrelated record
    // from lotteries_.
    if (!row || row->GetListView() != FindChildByName2<toolkit::SListView>("lottery_list")) return false;
    LotteryItem* lottery = lotteries_->GetItem(row->GetItemIndex());
    if (!lottery) return false;
    if (name == "btn_start") {
        OnStart(lottery);
        return true;
    }
    if (name == "btn_winner") {
        OnWinners(lottery);
        return true;
    }
    return false;
}

void LiveLotteryWnd::OnStart(LotteryItem* lottery) {
    chosen_ = lottery->lotteryId;
    SetPage("tab_top", kDurationPage);
    SetText(FindCtl<toolkit::SWindow>("title"), kDurationTitle);
    // Cuts the height the window has now: 600 becomes 560. The WM_SIZE this causes centres the
    // window again; with SWP_NOMOVE, rc.left and rc.top have no effect.
    const toolkit::CRect rc = GetNativeWindowRect();
    SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height() - kDurationPageShorter,
                 win::SWP_NOMOVE | win::SWP_NOZORDER);
}

void LiveLotteryWnd::OnWinners(LotteryItem* lottery) {
    const toolkit::CRect rc = GetNativeWindowRect();
    SetWindowPos(nullptr, rc.left, rc.top, kWinnersWidth, kWinnersHeight, win::SWP_NOMOVE | win::SWP_NOZORDER);
    SetPage("tab_top", kWinnersPage);
    SetText(FindCtl<toolkit::SWindow>("title"), kWinnersTitle);
    // No completion is passed: the winners arrive later through SetWinnerList or
    // ShowEmptyWinnerPage, which also hide image_loading.
    if (room_) room_->Picture().QueryLotteryWinning(lottery->lotteryId, nullptr);
}

void LiveLotteryWnd::Warn(const char* text) {
    PopupTip::Show(std::string(text), PopupTip::kWarning, kToastMs, GetHwnd());
}

void LiveLotteryWnd::OnIssue() {
    std::string seconds;
    bool custom = false;
    // The first checked box in table order decides. No checked box and an empty custom edit both
    // leave seconds empty and end in the same warning.
    for (const auto& d : kDurations) {
        auto* radio = FindChildByName2<toolkit::SWindow>(d.name);
        if (!radio || !radio->IsChecked()) continue;
        custom = d.seconds == nullptr;
        seconds = custom ? (duration_ ? duration_->GetText() : std::string()) : std::string(d.seconds);
        break;
    }
    if (seconds.empty()) {
        Warn(kNoDuration);
        return;
    }
    // The minimum applies to custom counts alone, since the no-limit box sends -1, which is below
    // 10. A typed "9" is refused, "10" goes through.
    if (custom && std::strtol(seconds.c_str(), nullptr, 10) < kMinSeconds) {
        Warn(kTooShort);
        return;
    }
    VKLOG_INFO(kTag, "PushLottery: %s %s", chosen_.c_str(), seconds.c_str());
    if (!room_) return;
    // The completion may come after the window is gone: it closes only a window still alive.
    std::weak_ptr<bool> alive = alive_;
    room_->Picture().PushLottery(chosen_, seconds, [this, alive](int code, const std::string&) {
        const auto token = alive.lock();
        // The lock fails once the object is deleted; *token is false between WM_DESTROY and the
        // deletion. A code other than 0 leaves the window open, so the user can try again.
        if (token && *token && code == 0) Close();
    });
}

void LiveLotteryWnd::OnRadioChecked(toolkit::SWindow* radio) {
    if (!duration_) return;
    const bool custom = radio->GetName() == kCustomRadio;
    duration_->EnableWindow(custom, true);
    if (!custom) duration_->SetText("");
}

bool LiveLotteryWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    if (name == "btn_issue") {
        OnIssue();
        return true;
    }
    return false;
}

bool LiveLotteryWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_OFPANEL && OnRowCommand(evt)) return true;
    return RoomWnd::_HandleEvent(evt);
}

bool LiveLotteryWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    // OnStart and OnWinners resize the window when they change the page; this brings it back to
    // the middle of its owner.
    if (msg == win::WM_SIZE && initialised_) {
        CenterWindow(GetOwner());
        ShowWindow(win::SW_SHOWNORMAL);
    }
    if (msg == win::WM_DESTROY) {
        *alive_ = false;
        // The timer goes first, because its callback holds a plain this and counts running_, which
        // is released next.
        if (timer_) timer_->KillTimer(tickTimer_);
        tickTimer_ = 0;
        SetRunning(nullptr);
        lotteries_->SetData({});
        winners_->SetData({});
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
