// The main window's room toolbar: the presenter's status bar, the trial bar, the treasure box, the viewer's tips,
// the extras of an entered room, the stream-quality choice, the fault feedback, the whiteboard pages and presenting
// buttons, the live-duration clock, the group-discussion entry and the lecturer page with its authorisation.
#include "IDoc.h"
#include "Manager/IGroupManager.h"
#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomCommerce.h"
#include "Manager/Room/IRoomLeave.h"
#include "Manager/Room/IRoomOnAir.h"
#include "Manager/Room/IRoomPicture.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/Timer/ITimer.h"
#include "UI/Controls/MotionImageWnd.h"
#include "UI/Controls/SpeechBtn.h"
#include "UI/FeedbackReporter.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/Small/StreamQualityChangedWnd.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"

namespace {

// Translates room state into the look of the toolbar controls, and toolbar clicks into requests to
// the room, group, document and chat-room services. HandleToolbarClick sends a click by control
// name to its handler; the handler usually takes a guard, starts a request and frees the guard in
// the reply, so a repeated click does nothing while one is running. Controls are looked up by name
// at each use and may be absent. Lecturer rows are shared, reference-counted records: the list
// shows them, the row buttons point at them, and a pending authorisation holds one more reference.
const char kDurationTag[] = "durationTime";
const char kColourGood[] = "#999999";
const char kColourFair[] = "#FF8839";
const char kColourBad[] = "#FF5A56";
// Indexed by the level 0, 1 or 2 that the status setters work out; the same number selects the
// page of the matching tab.
const char* const kColours[] = {kColourGood, kColourFair, kColourBad};
const char kZeroDuration[] = "00:00:00";
const char kNoLatency[] = "--ms";
const char kQualityFailed[] = "切换流失败";
const char kFeedbackWhileLive[] = "请结束直播后进行故障反馈，否则会占用您的网络";
const char kPageLimit[] = "已达上限，最多支持10页电子白板";
const char kRaiseHandAllowed[] = "主播允许举手啦！";
const char kAuthTitle[] = "授权";
const char kAuthOneAtATime[] = "请先取消当前授权，或一键收回直播间授权后再试";
const char kAuthStopsPlay[] = "授权后，当前直播会自动下麦，请确定是否授权？";
const char kAuthCancelTitle[] = "取消授权";
const char kAuthCancelAsk[] = "确定取消当前讲师授权吗？";
const char kDiscussing[] = "分组讨论中";
const char kNobodyLive[] = "当前无人直播";
constexpr int kToastMs = 1500;
constexpr int kMaxBoardPages = 10;
constexpr int kRoleAnchor = 1;
constexpr int kRoleGuest = 3;
constexpr int kRoleAdmin = 4;
constexpr int kRoleGuest2 = 2;
constexpr int kBoxCancel = 2;
constexpr int kBoxTypeOk = 0;
constexpr int kBoxTypeOkCancel = 1;

std::wstring Wide(const std::string& s) { return base::Utf8ToWide(s); }

}  // namespace

// ---- Status bar ----

void MainWnd::SetStatus(const char* tab, const char* text, int page, const std::string& value) {
    // The page must be 0 to 2, because it indexes kColours as well as selecting the tab page. A
    // null tab means the figure has no tab of its own.
    SetText(text, value);
    if (tab) SetPage(tab, page);
    if (toolkit::SWindow* w = Ctl(text)) w->SetAttributeUtf8("colorText", kColours[page]);
}

// Puts the tabs back on page 0 and recolours every figure, as a value that was last shown in the
// bad colour would otherwise keep it beside the placeholder.
void MainWnd::ResetStatusBar() {
    SetPage("tabctrol_network", 0);
    SetPage("tabctrol_upload", 0);
    SetText("text_network", kNoLatency);
    SetText("text_download", "--kB/s");
    SetText("text_cpu", "--");
    for (const char* name : {"text_network", "text_download", "text_cpu_name", "text_cpu"}) {
        if (toolkit::SWindow* w = Ctl(name)) w->SetAttributeUtf8("colorText", kColourGood);
    }
}

void MainWnd::SetNetworkLatency(int ms) {
    // A negative time is none measured yet: the bar shows no figure rather than an invented one.
    if (ms < 0) return SetStatus("tabctrol_network", "text_network", 0, kNoLatency);
    // The limits belong to the worse level: 199 ms is page 0, 200 ms is page 1 and 400 ms is page
    // 2.
    const int page = ms < 200 ? 0 : ms < 400 ? 1 : 2;
    SetStatus("tabctrol_network", "text_network", page, base::StrFormat("%dms", ms));
}

void MainWnd::SetUploadSpeed(int kbps) {
    // The level is judged in kilobits while the text shows kilobytes, cut to a whole number. 900
    // gives page 0 and "112kB/s"; 499 gives page 2 and "62kB/s".
    const int page = kbps >= 900 ? 0 : kbps >= 500 ? 1 : 2;
    SetStatus("tabctrol_upload", "text_download", page, base::StrFormat("%dkB/s", kbps / 8));
}

void MainWnd::SetCpuUsage(int percent) {
    // A negative reading is shown as 0. The format pads to two places, so 5 reads " 5%" and the
    // text keeps its width up to 99.
    const int p = percent < 0 ? 0 : percent;
    const int page = p < 60 ? 0 : p < 80 ? 1 : 2;
    SetStatus(nullptr, "text_cpu", page, base::StrFormat("%2d%%", p));
    // The caption is a separate control and has to follow the figure's colour.
    if (toolkit::SWindow* w = Ctl("text_cpu_name")) w->SetAttributeUtf8("colorText", kColours[page]);
}

// Brings the toolbar back to its state without a room. ResetDuration also stops a running clock,
// and the title gets -1 for both counts to fall back to its plain wording.
void MainWnd::ResetToolbarPanels() {
    ResetStatusBar();
    ResetDuration();
    ShowTrialBar(false);
    ShowGoldBox(false);
    SetSpeechCount(0);
    ShowSpeechButton(false);
    SetDiscussTitle(-1, -1);
    Show("btn_group_step", false);
    Show("window_group_discuss_entry", false);
    EnableStreamQualityButton(true);
}

// ---- Trial bar, treasure box and the viewer's tips ----

void MainWnd::ShowTrialBar(bool show) { Show("trail_bar", show); }

// Fills in both texts before the bar is shown, so the bar does not appear with old figures.
void MainWnd::SetTrialInfo(int freeMinutes, int points) {
    SetText("text_freeminiute", base::StrFormat("可免费试看%d分钟", freeMinutes));
    SetText("btn_trail_payscore", base::StrFormat("使用%d积分支付", points));
    ShowTrialBar(true);
}

void MainWnd::ShowGoldBox(bool show) { Show("gift_goldbox", show); }

void MainWnd::SetGoldBoxImage(int boxType) {
    // Types 1 and 4 have their own picture and every other value takes the plain box. Both the
    // still and the moving control are set, so they match whichever is in view.
    const char* image = boxType == 1   ? "imgx:gift_small_goldbox_activity_44"
                        : boxType == 4 ? "imgx:gift_small_goldbox_festival_44"
                                       : "imgx:gift_small_goldbox_44";
    for (const char* name : {"small_goldbox_static", "small_goldbox_motion"}) {
        if (auto* img = dynamic_cast<toolkit::MotionImageWnd*>(Ctl(name))) img->SetImage(Wide(image));
    }
}

void MainWnd::SetGoldBoxCountdown(int seconds) {
    // Minutes are not wrapped into hours: 125 reads "02:05" and 3600 reads "60:00". Zero or less
    // switches to the other page. Nothing counts down here, so the caller passes each new value.
    if (seconds > 0) {
        SetText("text_time", base::StrFormat("%02d:%02d", seconds / 60, seconds % 60));
        SetPage("tab_small_goldbox", 0);
    } else {
        SetPage("tab_small_goldbox", 1);
    }
    ShowGoldBox(true);
}

void MainWnd::SetRaiseHandState(bool enabled, bool raised) {
    // Exactly one of the two buttons is meant to show. A raised hand counts only while raising is
    // enabled, so disabling brings the ordinary button back.
    Show("btn_raise_hand_viewer_off", enabled && raised);
    Show("btn_raise_hand_viewer", !(enabled && raised));
}

// The dot and the tip are independent: the tip can appear while the dot is being hidden.
void MainWnd::ShowRaiseHandRedDot(bool show, bool tip) {
    Show("red_raise_hand_viewer", show);
    if (tip) ShowRaiseHandTip(kRaiseHandAllowed, false);
}

void MainWnd::ShowTipAbove(const char* button, const std::string& text, bool warning) {
    toolkit::SWindow* w = Ctl(button);
    if (!w) return;
    // The tip is placed in screen coordinates, 9 to the right of the button's left edge and 50
    // above its top: a button at 300, 600 puts it at 309, 550. Without the button there is no tip.
    const toolkit::CRect rc = ScreenRect(w);
    PopupTip::ShowAt(toolkit::CPoint(rc.left + 9, rc.top - 50), text, PopupTip::kTabTip, warning ? 1 : 0, kToastMs,
                     GetHwnd());
}

void MainWnd::ShowRaiseHandTip(const std::string& text, bool warning) {
    ShowTipAbove("btn_raise_hand_viewer", text, warning);
}

void MainWnd::ShowSignInTip(const std::string& text, bool warning) {
    ShowTipAbove("btn_sign_in_viewer", text, warning);
}

// ---- Room extras ----

void MainWnd::OnRoomEntered() {
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    // Only these two identities ask for recommended products; for the others the button is hidden
    // at once, so it does not linger from an earlier room.
    if ((room->identity == kRoleAnchor || room->identity == kRoleAdmin) && liveRoom_) {
        liveRoom_->OnAir().QueryRecommendProducts(
            room->roomId, WhileOpen([this](int count, const std::string&) { Show("recommend_products", count > 0); }));
    } else {
        Show("recommend_products", false);
    }
    if (toolkit::SWindow* w = Ctl("ckb_question")) w->EnableWindow(!room->isForbidAsk, true);
    if (!liveRoom_) return;
    // The lottery button follows the reply: only the value 1 shows it, and any other value hides
    // it.
    liveRoom_->Picture().QueryRoomDetailForAnchor(
        WhileOpen([this](int hasLottery, const std::string&) { Show("btn_lottery", hasLottery == 1); }));
    liveRoom_->Commerce().QueryRoomDetailForViewer();
}

// ---- Viewer bar, sharing state and the stream quality ----

void MainWnd::EnableStreamQualityButton(bool enable) {
    // The viewer bar is searched first, so its own button is preferred over another of the same
    // name; the search over the whole window is the fallback.
    toolkit::SWindow* bar = Ctl("guest_miscbar");
    toolkit::SWindow* button = bar ? bar->FindChildByName("btn_stream_quality_changed") : nullptr;
    if (!button) button = Ctl("btn_stream_quality_changed");
    if (button) button->EnableWindow(enable, true);
}

// Only remembers the values; they take effect when OnBtnStreamQuality next opens the popup. The
// offered value is read there as a set of bits.
void MainWnd::SetStreamQualityParams(int offered, int inUse) {
    streamOffered_ = offered;
    streamInUse_ = inUse;
}

void MainWnd::ShowGuestMiscBar(bool show) { Show("guest_miscbar", show); }
void MainWnd::ShowVolumeControl(bool show) { Show("volume_control", show); }

void MainWnd::ShowAudioAnchorOnLive(bool show) {
    Show("gif_audio_anchor_onlive", show);
    Show("text_audio_anchor_onlive", show);
}

void MainWnd::SetShareScreenActive(bool active) {
    if (toolkit::SWindow* w = Ctl("btn_share_screen")) w->SetAttributeUtf8("fixState", active ? "1" : "-1");
}

void MainWnd::SetShareMediaActive(bool active) {
    if (toolkit::SWindow* w = Ctl("btn_share_media")) w->SetAttributeUtf8("fixState", active ? "1" : "-1");
}

void MainWnd::EnableCoursewareButton(bool enable) {
    if (toolkit::SWindow* w = Ctl("btn_courseware_wbss2")) w->EnableWindow(enable, true);
}

void MainWnd::OnBtnStreamQuality(toolkit::SWindow* button) {
    if (!registry_ || !button) return;
    auto* popup = IWndManager::GetOrCreate<StreamQualityChangedWnd>(registry_);
    if (!popup) return;
    // The height depends on the lowest offered bit: 3 gives 90, 2 gives 62 and 4 gives 40. It is
    // subtracted from the button's top so that the popup opens upwards, overlapping the button by
    // 10.
    const int height = (streamOffered_ & 1) ? 90 : (streamOffered_ & 2) ? 62 : 40;
    const toolkit::CRect rc = ScreenRect(button);
    popup->Show(rc.left, rc.top - height + 10, streamOffered_, streamInUse_, WhileOpen([this](int choice) {
                    // Turns the popup's choice index into a quality value: 0 becomes 1, 1 becomes
                    // 2 and anything else becomes 4. Picking the quality already in use sends no
                    // request.
                    const int quality = choice == 0 ? 1 : choice == 1 ? 2 : 4;
                    if (quality == streamInUse_ || !liveRoom_) return;
                    liveRoom_->Picture().ChangePullStreamQuality(
                        quality, WhileOpen([this, quality](int code, const std::string&) {
                            if (code != 0) {
                                PopupTip::Show(kQualityFailed, PopupTip::kWarning, kToastMs, GetHwnd());
                                return;
                            }
                            // Changed only after success, so that after a failure the old quality
                            // still counts as in use and the same choice can be tried again.
                            streamInUse_ = quality;
                        }));
                }));
}

// ---- Fault feedback ----

void MainWnd::OnBtnFeedback() {
    // Only a presenter is held back; without a current room the report starts straight away.
    if (CurRoom() && IsPresenter(CurRoom())) {
        MyMsgBox::Show(GetHwnd(), Wide(kFeedbackWhileLive), L"", kBoxTypeOk);
        return;
    }
    FeedbackReporter::Instance().Start(GetHwnd(), nullptr);
}

// ---- Whiteboard pages and presenting ----

void MainWnd::OnBtnNewPage() {
    if (!doc_) return;
    // The count is taken before the page is added, since it is then the zero-based index of the
    // new last page. With 3 pages, Goto gets 3 and the buttons are told page 4. At 10 pages
    // nothing is added.
    const int count = doc_->PageCount();
    if (count >= kMaxBoardPages) {
        PopupTip::Show(kPageLimit, PopupTip::kWarning, kToastMs, nullptr);
        return;
    }
    doc_->AddBoardPage();
    doc_->Goto(count);
    UpdateDocPageButtons(count + 1, -1, doc_->PageCount());
}

// Pages count from 1 here. On page 1 of 3 only the next button works, on page 3 of 3 only the
// previous one, and a single page disables both. A presented page of -1 never matches, so the
// plain tag is used.
void MainWnd::UpdateDocPageButtons(int page, int presentedPage, int count) {
    toolkit::SWindow* prev = Ctl("btn_prev");
    toolkit::SWindow* next = Ctl("btn_next");
    const bool prevOn = count != 1 && page != 1;
    const bool nextOn = count != 1 && page != count;
    if (prev) prev->EnableWindow(prevOn, true);
    if (next) next->EnableWindow(nextOn, true);
    const bool presenting = presentedPage > 0 && presentedPage == page;
    const char* shown = presenting ? "page_tag2" : "page_tag";
    Show(presenting ? "page_tag" : "page_tag2", false);
    Show(shown, true);
    if (toolkit::SWindow* tag = Ctl(shown)) {
        // The number is looked up inside the tag being shown, not in the whole window, so that the
        // text does not land in the hidden tag.
        if (toolkit::SWindow* no = tag->FindChildByName(std::string("page_no"))) {
            no->SetWindowText(Wide(presenting ? base::StrFormat("%d/%d 当前演示", page, count)
                                              : base::StrFormat("%d/%d", page, count)));
        }
    }
}

void MainWnd::OnBtnPresent(int guard, const char* action, std::function<void(ResultCallback)> start) {
    // The guard is taken before the check, so another click handled during the check turns back
    // here. It is freed at once when nothing starts, otherwise by the reply. The start function
    // runs only when liveRoom_ is set, and the callers' lambdas rely on that.
    if (guards_[guard]) return;
    guards_[guard] = true;
    if (CheckLiveAnswerBlocking(CurRoom(), action, GetHwnd()) || !liveRoom_) {
        guards_[guard] = false;
        return;
    }
    start(WhileOpen([this, guard](int, const std::string&) { guards_[guard] = false; }));
}

// ---- Live duration ----

void MainWnd::StartDurationTimer() {
    VKLOG_DEBUG(kDurationTag, "start. oldId: %llu", static_cast<unsigned long long>(durationTimer_));
    // A second start leaves the running clock and its start time alone, so the shown duration does
    // not jump back to zero.
    if (durationTimer_ != 0 || !timer_) return;
    durationStartMs_ = win::NowMs();
    durationTimer_ = timer_->SetRepeatTimer(1000, [this](uint64_t) {
        // Worked out from the start time rather than by counting ticks, so a late or lost tick
        // costs no time. 3661 seconds read "01:01:01", and hours go on past 24.
        const uint64_t seconds = (win::NowMs() - durationStartMs_) / 1000;
        SetDurationText(base::StrFormat("%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                                        static_cast<unsigned long long>(seconds / 60 % 60),
                                        static_cast<unsigned long long>(seconds % 60)));
    });
}

void MainWnd::StopDurationTimer() {
    VKLOG_DEBUG(kDurationTag, "stop. oldId: %llu", static_cast<unsigned long long>(durationTimer_));
    // With no clock running the text is left as it is; this is why ResetDuration writes the zero
    // text itself.
    if (durationTimer_ == 0) return;
    if (timer_) timer_->KillTimer(durationTimer_);
    durationTimer_ = 0;
    SetDurationText(kZeroDuration);
}

void MainWnd::ResetDuration() {
    StopDurationTimer();
    SetDurationText(kZeroDuration);
}

// ---- Group-discussion entry ----

void MainWnd::OnGroupDiscussStatus(int status) {
    ChatRoomDetail* room = CurRoom();
    if (!room) return;
    // -1 takes the discussion entry away, 0 shows its first page, and 1 shows the speaking page,
    // which is page 2 for identity 3 and page 1 for everyone else. Any other status leaves the
    // controls as they are.
    switch (status) {
        case -1:
            SetDiscussTitle(-1, -1);
            Show("btn_group_step", false);
            Show("window_group_discuss_entry", false);
            SetText("text_anchor_not_in", kNobodyLive);
            break;
        case 0:
            SetPage("group_discussing_speech", 0);
            Show("btn_group_step", true);
            Show("window_group_discuss_entry", true);
            SetText("text_anchor_not_in", kDiscussing);
            break;
        case 1:
            // Drops the counts of an earlier discussion; the plain title stays until
            // SetDiscussTitle gets real numbers.
            SetDiscussTitle(-1, -1);
            SetPage("group_discussing_speech", room->identity == kRoleGuest ? 2 : 1);
            Show("btn_group_step", true);
            Show("window_group_discuss_entry", true);
            SetText("text_anchor_not_in", kDiscussing);
            break;
        default:
            break;
    }
}

void MainWnd::SetGroupSpeakingCount(int n) {
    auto* tab = dynamic_cast<toolkit::STabCtrl*>(Ctl("group_discussing_speech"));
    const int page = tab ? tab->GetCurSel() : 0;
    // Page 0 carries no speaking text, and a missing tab is treated the same way. The text control
    // is then taken from the current page, so OnGroupDiscussStatus has to select the page before a
    // count is set.
    if (page <= 0) return;
    toolkit::SWindow* pageWnd = tab->GetItem(page);
    toolkit::SWindow* text = pageWnd ? pageWnd->FindChildByName(std::string("speech_text")) : nullptr;
    if (!text) return;
    if (n > 0) {
        text->SetWindowText(Wide(base::StrFormat("%d人正在发言", n)));
    } else {
        // With nobody speaking, page 2 offers to apply for speaking while page 1 stays blank.
        text->SetWindowText(page == 2 ? L"申请发言" : L"");
    }
}

void MainWnd::ShowSpeechButton(bool show) {
    auto* speech = dynamic_cast<toolkit::SpeechBtn*>(Ctl("speech_mic_ctrl"));
    if (!speech) return;
    // Speech is closed before the button is hidden, so that it does not go on behind a control the
    // user can no longer see. Focus is given only after showing.
    if (!show) speech->CloseSpeech();
    speech->SetVisible(show, true);
    if (show) speech->SetFocus();
}

void MainWnd::SetDiscussTitle(int groups, int members) {
    // Both numbers must be at least 1 to be shown: 3 and 12 give a title with counts, while 0 and
    // 12 give the plain one.
    SetText("discussing_title",
            groups < 1 || members < 1 ? std::string("分组讨论") : base::StrFormat("%d组%d人", groups, members));
}

void MainWnd::SetSpeechCount(int n) {
    // Zero hides the badge instead of showing a 0. 99 is still written out, and from 100 on the
    // text is "99+".
    if (n == 0) return Show("speech_count", false);
    SetText("speech_count", n < 100 ? std::to_string(n) : std::string("99+"));
    Show("speech_count", true);
}

void MainWnd::OnBtnGroupStep() {
    ChatRoomDetail* room = CurRoom();
    if (!room || CheckLiveAnswerBlocking(room, "分组讨论", GetHwnd()) || !groupManager_) return;
    // In status 0, identities 2 and 3 leave the live room for their group and the others open the
    // anchor's window. In status 1 the administrator and the presenter get the anchor's window;
    // anyone else gets the viewer's, and only when the room has a live anchor.
    if (room->discussStatus == 0) {
        if (room->identity == kRoleGuest || room->identity == kRoleGuest2) {
            groupManager_->LeaveLiveForGroup([](int, const std::string&) {});
        } else {
            groupManager_->OpenAnchorCtrlWnd();
        }
    } else if (room->discussStatus == 1) {
        if (room->identity == kRoleAdmin || IsPresenter(room)) {
            groupManager_->OpenAnchorCtrlWnd();
        } else if (!room->liveAnchor.userId.empty()) {
            groupManager_->OpenViewerCtrlWnd();
        }
    }
}

// ---- Lecturers ----

void MainWnd::LoadLecturers() {
    ChatRoomDetail* room = CurRoom();
    // Set before the guard is tested, so the button follows the current room even while an earlier
    // list request is still running.
    Show("btn_recovery_auth", room && room->secretType == 1);
    if (guards_[kGuardLecturerList] || !room || !chatRoom_) return;
    guards_[kGuardLecturerList] = true;
    chatRoom_->QueryLecturerList(room->roomId,
                                 WhileOpen([this](int code, std::string, std::vector<SLecturer*> lecturers) {
                                     OnLecturersLoaded(code, lecturers);
                                 }));
}

void MainWnd::OnLecturersLoaded(int code, const std::vector<SLecturer*>& lecturers) {
    // Freed before any of the early returns; a failed reply would otherwise block every later
    // load.
    guards_[kGuardLecturerList] = false;
    ChatRoomDetail* room = CurRoom();
    if (code != 0 || !room || !lecturers_) return;
    std::vector<SPswLiveUserInfo*> rows;
    for (SLecturer* l : lecturers) {
        auto* row = new SPswLiveUserInfo;
        row->userId = l->userId;
        row->enterpriseId = l->enterpriseId;
        row->name = l->name;
        row->status = l->status;
        row->secretType = 2;
        // The row's authorizeStatus carries the room's secretType, while its own secretType is
        // fixed at 2. FillLecturerRow offers the authorisation buttons only when this copy is 1.
        row->authorizeStatus = room->secretType;
        rows.push_back(row);
    }
    lecturers_->SetData(rows);
    // Gives back the references held since creation. This has to come after SetData, as the rows
    // must stay alive while they are handed over.
    for (SPswLiveUserInfo* row : rows) row->Release();
}

void MainWnd::FillLecturerRow(SPswLiveUserInfo* record, toolkit::SWindow* row) {
    if (toolkit::SWindow* name = row->FindChildByName(std::string("text_member_name"))) {
        name->SetWindowText(Wide(record->name));
    }
    toolkit::SWindow* auth = row->FindChildByName(std::string("btn_auth"));
    toolkit::SWindow* cancel = row->FindChildByName(std::string("btn_auth_cancel"));
    const bool mayGrant = record->authorizeStatus == 1;
    // Status 0 shows only the grant button and status 1 only the cancel button; any other status
    // shows both. A room that does not allow granting shows neither.
    if (auth) auth->SetVisible(mayGrant && record->status != 1, true);
    if (cancel) cancel->SetVisible(mayGrant && record->status != 0, true);
    if (!mayGrant) return;
    for (auto [button, status] : {std::pair{auth, 1}, std::pair{cancel, 0}}) {
        if (!button) continue;
        // A row window can be filled again with another record, so the pointer is renewed at each
        // fill while the events are subscribed once per button. The click handler therefore reads
        // the record from the button instead of capturing it.
        button->SetUserData(reinterpret_cast<uintptr_t>(record));
        if (lecturerButtons_.insert(button).second) {
            // The status is captured through an initialiser because C++17 does not let a lambda
            // capture a structured binding directly.
            button->SubscribeEvent(toolkit::EVT_CMD, [this, button, status = status](toolkit::EventArgs*) {
                OnBtnAuth(button, status);
                return true;
            });
            button->SubscribeEvent(toolkit::EVT_DESTROY, [this, button](toolkit::EventArgs*) {
                // Forgets the address, so that a later button created at the same place is
                // subscribed again.
                lecturerButtons_.erase(button);
                return false;
            });
        }
    }
}

void MainWnd::OnBtnAuth(toolkit::SWindow* button, int status) {
    if (guards_[kGuardLecturerAuth] || !lecturers_) return;
    ChatRoomDetail* room = CurRoom();
    // A copy, because the room object may be gone or replaced by the time the message boxes
    // return.
    const std::string roomId = room ? room->roomId : std::string();
    if (status == 1) {
        if (!room) return;
        // One lecturer at a time may be authorised: a single row with status 1 ends the attempt
        // with a message. Withdrawing skips this test.
        for (int i = 0; i < lecturers_->getCount(); ++i) {
            if (lecturers_->GetItem(i)->status == 1) {
                MyMsgBox::Show(GetHwnd(), Wide(kAuthOneAtATime), Wide(kAuthTitle), kBoxTypeOk);
                return;
            }
        }
        // Granting takes a presenter off air, so consent is asked first and StopPlaySelf is called
        // only when the box is not cancelled.
        if (IsPresenter(room)) {
            if (MyMsgBox::Show(GetHwnd(), Wide(kAuthStopsPlay), Wide(kAuthTitle), kBoxTypeOkCancel) == kBoxCancel)
                return;
            if (liveRoom_) liveRoom_->Leave().StopPlaySelf(false, [](int, const std::string&) {});
        }
    } else if (MyMsgBox::Show(GetHwnd(), Wide(kAuthCancelAsk), Wide(kAuthCancelTitle), kBoxTypeOkCancel) ==
               kBoxCancel) {
        return;
    }
    // The boxes ran the message loop: the room, the row and the guard are read again.
    ChatRoomDetail* now = CurRoom();
    auto* record = reinterpret_cast<SPswLiveUserInfo*>(button->GetUserData());
    bool listed = false;
    // The pointer is only compared with the rows in the list and is not dereferenced until it has
    // been found there, because the list may have been replaced meanwhile. A grant also needs the
    // room to be the one it was asked for.
    for (int i = 0; record && i < lecturers_->getCount(); ++i) listed = listed || lecturers_->GetItem(i) == record;
    if (!now || !listed || (status == 1 && now->roomId != roomId) || guards_[kGuardLecturerAuth] || !chatRoom_) {
        return;
    }
    // Keeps the record alive until the reply has been handled, even if the list drops it before
    // then.
    record->AddRef();
    guards_[kGuardLecturerAuth] = true;
    chatRoom_->AuthorizeLecturer(now->roomId, record->userId, record->enterpriseId, status,
                                 WhileOpen([this, record, status](int code, std::string text) {
                                     guards_[kGuardLecturerAuth] = false;
                                     if (code != 0) {
                                         PopupTip::Show(text, PopupTip::kWarning, kToastMs, GetHwnd());
                                     } else {
                                         record->status = status;
                                         // Action 0 finds the row by user id, so the new status
                                         // also reaches a row that was reloaded as a different
                                         // object.
                                         UpdateLecturerList(record, 0);
                                     }
                                     record->Release();
                                 }));
}

void MainWnd::UpdateLecturerList(SPswLiveUserInfo* record, int action) {
    // Action 0 updates the row with the same user id or appends the record, and action 1 removes
    // it; other actions are ignored. From rows A and B, action 1 with B leaves A, and action 0
    // with C gives A, B, C.
    if (!record || !lecturers_ || (action != 0 && action != 1)) return;
    std::vector<SPswLiveUserInfo*> rows;
    bool found = false;
    for (int i = 0; i < lecturers_->getCount(); ++i) {
        SPswLiveUserInfo* row = lecturers_->GetItem(i);
        if (row->userId != record->userId) {
            rows.push_back(row);
            continue;
        }
        found = true;
        if (action == 1) continue;
        // When another object holds the same user id, its fields are overwritten and the object
        // itself stays in the list, so the pointers kept in the row's buttons still match. Copying
        // a record onto itself is skipped.
        if (row != record) {
            row->enterpriseId = record->enterpriseId;
            row->name = record->name;
            row->reserved = record->reserved;
            row->status = record->status;
            row->secretType = record->secretType;
            row->authorizeStatus = record->authorizeStatus;
        }
        rows.push_back(row);
    }
    if (action == 0 && !found) rows.push_back(record);
    lecturers_->SetData(rows);
}

void MainWnd::SetLecturerState(const std::string& userId, int status) {
    if (!lecturers_) return;
    for (int i = 0; i < lecturers_->getCount(); ++i) {
        if (SPswLiveUserInfo* row = lecturers_->GetItem(i); row->userId == userId) {
            row->status = status;
            // The row is changed in place, so the list has to be told to redraw. An unknown user
            // id changes nothing.
            lecturers_->notifyDataSetChanged();
            return;
        }
    }
}

// ---- Clicks ----

bool MainWnd::HandleToolbarClick(const std::string& name, toolkit::SWindow* sender) {
    // True means the name belongs to the toolbar, even if a guard or a missing service kept
    // anything from starting. False at the end tells the caller that the click was not handled
    // here.
    if (name == "btn_goldbox_click_me") {
        if (guards_[kGuardGoldBox] || !liveRoom_) return true;
        guards_[kGuardGoldBox] = true;
        liveRoom_->Commerce().OpenGoldBox(
            WhileOpen([this](int, const std::string&) { guards_[kGuardGoldBox] = false; }));
        return true;
    }
    if (name == "btn_stream_quality_changed") return OnBtnStreamQuality(sender), true;
    if (name == "btn_feedback_report" || name == "btn.list.feedback.report") return OnBtnFeedback(), true;
    if (name == "btn_newpage") return OnBtnNewPage(), true;
    if (name == "btn_next" || name == "btn_prev") {
        if (guards_[kGuardPageTurn] || !liveRoom_) return true;
        // Both directions share one guard, so a turn forwards and a turn back cannot overlap;
        // either reply frees it, whatever its code.
        guards_[kGuardPageTurn] = true;
        auto done = WhileOpen([this](int, const std::string&) { guards_[kGuardPageTurn] = false; });
        if (name == "btn_next") {
            liveRoom_->Courseware().DocNextPage(done);
        } else {
            liveRoom_->Courseware().DocPrevPage(done);
        }
        return true;
    }
    if (name == "btn_courseware_wbss" || name == "btn_courseware_wbss2") {
        // The two courseware buttons differ only in this kind, 0 or 1, and share a guard, so one
        // demonstration cannot start while the other is still starting.
        const int kind = name == "btn_courseware_wbss" ? 0 : 1;
        OnBtnPresent(kGuardCourseware, "课件", [this, kind](ResultCallback done) {
            liveRoom_->Courseware().StartCoursewareDemo(kind, std::move(done));
        });
        return true;
    }
    if (name == "btn_courseware_wbss_board") {
        OnBtnPresent(kGuardWhiteboard, "白板",
                     [this](ResultCallback done) { liveRoom_->Courseware().ShareWhiteBoard(std::move(done)); });
        return true;
    }
    if (name == "btn_group_discuss") {
        // The check runs first and may refuse the action by itself; the group manager is needed
        // only after it has passed.
        if (!CheckLiveAnswerBlocking(CurRoom(), "分组讨论", GetHwnd()) && groupManager_) {
            groupManager_->OpenAnchorCtrlWnd();
        }
        return true;
    }
    if (name == "btn_group_step") return OnBtnGroupStep(), true;
    return false;
}
