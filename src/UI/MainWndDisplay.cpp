// The main window's display operations: pages and the room reset, the user area and the list, the room header,
// counters and badges, chat with the notice bar, the video views, presenting and media share, the room extras, the
// count-downs and the owner of the room's dialogs.
#include <algorithm>
#include <cstdio>

#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Im/Conversation.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MakeChatRoomTextMsg.h"
#include "Service/Im/MsgContent.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "UI/BitmapWnd.h"
#include "UI/Controls/ChatInput.h"
#include "UI/Controls/ChatViewer.h"
#include "UI/Controls/GifPlayerTimes.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Controls/SMySliderBar.h"
#include "UI/HideMainWindow.h"
#include "UI/MainWnd.h"
#include "UI/TimeCountBubbleTip.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SGifPlayer.h"
#include "toolkit/SStockControls.h"
#include "win/DesktopWindow.h"
#include "win/WindowState.h"

namespace {

const char kTag[] = "mainwnd";
const char kHomeTitle[] = "Velkan互动直播首页";
const char kGuestAnchorPrefix[] = "主播：";
const char kNoName[] = "--";
const char kNotVerified[] = "未实名认证";
const char kUnderReview[] = "实名认证审核中";
const char kVerifyFailed[] = "认证失败";
const char kNoticeTitle[] = "公告:";
const char kReminderTitle[] = "助教提醒您:";
const char kNoticeFont[] = "微软雅黑";
const char kEndDoc[] = "结束课件";
const char kEndBoard[] = "结束白板";
const char kEndShare[] = "结束共享";
const char kLogShare[] = "shareWbss tool share:%d,hint:'%s'";
const char kHintBoard[] = "whiteboard";
const char kHintDoc[] = "shareDoc";
const char kLogPlayReset[] = "======OnBtnPlay reset pos to 0";
const char kLogPlayOver[] = "======play over";
const char kLogMicTip[] = "SetMictio visible %d";
const char kLogDownCountEnter[] = "ShowDownCount. enter ==>";
const char kLogDownCountLeave[] = "ShowDownCount. leave ==>";
const char kCountDownSkin[] = "skin.count.down.start.live";
const char kCountDownImage[] = "imgx:count.down.start.live";
const char kEndReminder[] = "结束直播还有%d分钟";
const char kPresenterName[] = "主播";
const char kFixState[] = "fixState";
const char kMediaTime[] = "%4d:%02d";
const char kDuration[] = "00:%02d:%02d";
const char* const kCoverColours[] = {"#c6c4e0", "#e9b2b2", "#fae29f", "#b4cce8"};
// Compared with width x height x 4, the decoded size rather than the file's. A 1920x1080 picture
// takes 8294400 bytes and passes; a 2560x1440 one takes 14745600 and its tile gets the plain
// colour instead.
constexpr int64_t kCoverByteLimit = 10485760;
constexpr int kNoticeMs = 30000;
constexpr int kSituationAssistant = 7;
constexpr int kSituationNotice = 20;
constexpr int kSituationNotice2 = 21;
constexpr int kSituationReminder = 3;
constexpr int kConversationSingle = 0;
// The watermark under the video: the app's name and the room id one after the other on its first line, the employee
// text on its second, each line as wide as the employee's box, a gap between the name and the room id.
constexpr int kWatermarkLeft = 20;
constexpr int kWatermarkFirstLine = -62;
constexpr int kWatermarkWidth = 300;
constexpr int kWatermarkLine = 20;
constexpr int kWatermarkGap = 6;
constexpr int kRoleAnchor = 1;
constexpr int kRoleGuest = 3;
constexpr int kRoleAdmin = 4;
// In seconds. ShowEndCountdown ignores larger values, so 300 itself, shown as "00:05:00", is the
// first one displayed.
constexpr int kEndCountdownMax = 300;
// In the units of CutName: three wide characters or six narrow ones.
constexpr int kNameWidth = 6;

// The name cut to a display width (a character above U+00FF counts 2, others 1), "..." appended when cut.
std::wstring CutName(const std::wstring& name, int width) {
    // With a width of 6, "Alexander" becomes "Alexan...": the seventh letter would bring the sum
    // to 7. The dots are not counted, so a cut name is wider than the limit.
    int used = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const int w = name[i] > 0xFF ? 2 : 1;
        if (used + w > width) return name.substr(0, i) + L"...";
        used += w;
    }
    return name;
}

std::wstring Wide(const std::string& s) { return base::Utf8ToWide(s); }

// Places the watermark's first line: the app's name, then the room id right after it. The room id is as wide as its
// text; the name takes the rest of the line at most (ending in "..." when longer).
void LayOutWatermark(toolkit::SWindow* name, toolkit::SWindow* room) {
    if (!name || !room) return;
    // The room id is measured first because it has priority on the line. With an id 80 wide the
    // name may take 300 - 6 - 80 = 214; a name of 250 is held to 214, the id starts at 20 + 214 +
    // 6 = 240 and ends at 320, the right edge of the 300-wide box.
    const int roomWidth = std::min(room->GetDesiredSize(-1, -1).cx, kWatermarkWidth);
    // An id that fills the whole line would make this negative, so the name then gets width 0.
    const int nameRoom = std::max(0, kWatermarkWidth - kWatermarkGap - roomWidth);
    const int nameWidth = std::min(name->GetDesiredSize(-1, -1).cx, nameRoom);
    auto place = [](toolkit::SWindow* w, int left, int width) {
        w->SetAttributeUtf8(
            "pos", base::StrFormat("%d,%d,@%d,@%d", left, kWatermarkFirstLine, std::max(width, 0), kWatermarkLine));
    };
    place(name, kWatermarkLeft, nameWidth);
    place(room, kWatermarkLeft + nameWidth + kWatermarkGap, roomWidth);
}

}  // namespace

// ---- Pages and the room reset ----

void MainWnd::ShowHomePage() {
    SetRoomTitle(kHomeTitle);
    ResetToolbarPanels();
    SetPage("main_tabctrl", kPageList);
    // A zero duration makes SetMediaProgress put the slider at 0 instead of dividing by it.
    mediaDuration_ = 0;
    if (liveRoom_) liveRoom_->Entry().EndEntering();
    videoFrameLog_ = false;
    // The close callback given in ShowEndCountdown also clears bubbleAllowed_; ResetRoomView sets
    // it again for the next room.
    CloseCountdownBubble();
}

void MainWnd::ShowLiveRoom(const std::string& title) {
    SetRoomTitle(title);
    // A notice from an earlier room may still be up, since its bar is otherwise taken down by a
    // timer.
    Show("anchor_assiant_msg", false);
    SetPage("main_tabctrl", kPageRoom);
    if (toolkit::SWindow* w = Ctl("ckb_send_message")) w->SetCheck(true);
}

void MainWnd::SetRoomTitle(const std::string& title) {
    SetText("text_room_topic", title);
    SetText("text_room_topic2", title);
}

// Brings every room control back to its state before a room is shown. It goes through the setters
// where they exist, so that paired controls (the "2" and guest variants) stay in step. A new room
// control that keeps state between rooms needs its reset here.
void MainWnd::ResetRoomView() {
    SetAnchorNameOnLive("");
    SetAnchorAvatarOnLive("");
    SetGuestAnchorName("");
    SetGuestAnchorAvatar("");
    SetMemberCount("0");
    SetGiftCount("0");
    SetLikeCount("0");
    ShowShareOffButton(false);
    // Both calls are needed: the audio form touches the music button and returns, the other form
    // resets the player, its slider and the share-off button.
    ShowMediaControls(false, false);
    ShowMediaControls(false, true);
    // The result depends on the current room: without one both mute buttons are hidden, with one
    // the buttons or the chat input follow the user's role.
    SetMuteAllState(false);
    SetMicTipVisible(false);
    ResetToolbarPanels();
    SetHandupCount(0);
    SetRaiseHandState(false, false);
    ShowRaiseHandRedDot(false, false);
    SetGroupSpeakingCount(0);
    OnGroupDiscussStatus(-1);
    Show("guest_miscbar", false);
    Show("volume_control", false);
    effects_->HideEffects();
    ClearVideoViews();
    // The radios and the page they stand for are set separately: chat checked here, the member and
    // lecturer radios unchecked below, then the tab put on page 0. Changing one without the others
    // leaves the header and the page apart.
    for (const char* radio : {"ctrl_chat_viewer_all", "ctrl_chat_viewer_all2"}) {
        if (toolkit::SWindow* w = Ctl(radio)) w->SetCheck(true);
    }
    for (const char* radio : {"ctrl_member_list", "ctrl_member_list2", "ctrl_lecturer_list", "ctrl_lecturer_list2"}) {
        if (toolkit::SWindow* w = Ctl(radio)) w->SetCheck(false);
    }
    SetPage("tab_room_info", 0);
    // Stays visible until AppendGiftMessage hides it for the first gift.
    Show("gift_notify", true);
    if (auto* v = dynamic_cast<ChatViewer*>(Ctl("gift_viewer"))) v->Clear();
    if (auto* v = dynamic_cast<ChatViewer*>(Ctl("chat_viewer_all"))) v->Clear();
    if (auto* input = dynamic_cast<ChatInput*>(Ctl("chat_input"))) input->ClearWindowText();
    for (const char* box : {"ckb_anchor_only", "ckb_public", "ckb_question"}) {
        if (toolkit::SWindow* w = Ctl(box)) w->SetCheck(false);
    }
    // Closing the count-down bubble bars it from coming back; this lets it appear again.
    bubbleAllowed_ = true;
    // SetMuteAllState touches the chat input for the guest role alone, and not at all without a
    // room. These three lines undo a mute left by an earlier room in the other cases.
    if (toolkit::SWindow* w = Ctl("window_chat")) w->EnableWindow(true, true);
    Show("chat_input", true);
    Show("text_mute_all", false);
    Show("page_tag", false);
    Show("page_tag2", false);
    SetShareScreenActive(false);
    SetShareMediaActive(false);
    // Kind 1 releases the whiteboard button and kind 0 both document buttons, so both kinds are
    // needed; the toolbar and page controls they share are simply hidden twice.
    SetShareWndless(false, 1);
    SetShareWndless(false, 0);
    SetPage("tab_lv_member_list", 0);
    SetText("search_mute_person", "");
    Show("btn_search_person_reset", false);
    ResetMembers();
    // Leaves SetMemberStateInList no entries from the earlier room to walk through.
    if (members_) members_->SetData({});
}

// ---- Live-list page ----

void MainWnd::SetUserName(const std::string& name) { SetText("text_name_on_list", name); }
void MainWnd::SetCompanyName(const std::string& name) { SetText("text_company_name", name); }

void MainWnd::SetUserAvatar(const std::string& path) {
    auto* img = dynamic_cast<toolkit::MyImageMaskWnd*>(Ctl("img_user_avatar_on_list"));
    // Page 1 holds the picture, page 0 the default. An empty path, a missing control or a picture
    // that fails to load all end on page 0.
    const bool loaded = img && !path.empty() && img->SetImage(Wide(path));
    SetPage("tab_user_avatar_on_list", loaded ? 1 : 0);
}

// Status 1 shows the verified button; any other value shows the second button, whose text is set
// for 0, 2 and -1. Another value keeps the text it had. Without a session the status counts as 0.
void MainWnd::UpdateRealNameState() {
    const int state = session_ ? session_->GetPersonInfo().verifyStatus : 0;
    Show("btn_read_name_verify", state == 1);
    Show("btn_no_read_name_verify", state != 1);
    if (state == 0) SetText("btn_no_read_name_verify", kNotVerified);
    if (state == 2) SetText("btn_no_read_name_verify", kUnderReview);
    if (state == -1) SetText("btn_no_read_name_verify", kVerifyFailed);
}

void MainWnd::ShowListRefreshing(bool show) { Show("text_notice", show); }
void MainWnd::ShowListLoadFailed(bool show) { Show("text_notice_fail", show); }

void MainWnd::SetLiveList(const std::vector<LiveRoomViewData2*>& rooms) {
    if (!liveList_) return;
    // The records replaced may live on (a cover still downloading): none keeps a tile it no longer shows.
    for (int i = 0; i < liveList_->getCount(); ++i) liveList_->GetItem(i)->tile = nullptr;
    // The old records can't be reached through the list after this, which is why their tiles are
    // detached first. SetLiveItemCover returns at once for a record without a tile, so a late
    // download can't draw into a tile that now shows another room.
    liveList_->SetData(rooms);
}

// Shows the record's cover in its tile, or a plain colour when there is no usable picture. Can be
// called again for the same record as its coverPath and coverLoaded change; a record without a
// tile is ignored.
void MainWnd::SetLiveItemCover(LiveRoomViewData2* item) {
    if (!item || !item->tile) return;
    toolkit::SWindow* tile = item->tile;
    auto* cover = dynamic_cast<toolkit::MyImageMaskWnd*>(tile->FindChildByName("live_cover"));
    toolkit::SWindow* fallback = tile->FindChildByName("default_cover");
    bool shown = false;
    if (cover && !item->coverPath.empty()) {
        auto picture = std::make_shared<toolkit::SBitmap>();
        // LoadFromFile returns 0 on success. The product is taken in 64 bits because the sides of
        // a large picture could overflow an int: 30000 x 30000 x 4 is 3.6 billion.
        if (picture->LoadFromFile(item->coverPath) == 0 &&
            int64_t{picture->Width()} * picture->Height() * 4 < kCoverByteLimit) {
            cover->MakeCacheApha(picture);
            // A loaded file is not enough: if masking left no cached picture, the tile falls back
            // to the colour.
            shown = cover->GetCache() != nullptr;
        }
    }
    if (cover) cover->SetVisible(shown, true);
    if (fallback) {
        fallback->SetVisible(!shown, true);
        if (!shown) {
            // The colour follows the record's position, found by comparing pointers: position 5
            // gives 5 % 4 = 1, the second colour. A record not in the list ends with the index
            // equal to the count, and the remainder keeps that within the table.
            int index = 0;
            while (liveList_ && index < liveList_->getCount() && liveList_->GetItem(index) != item) ++index;
            fallback->SetAttributeUtf8("colorBkgnd", kCoverColours[((index % 4) + 4) % 4]);
        }
    }
    // Values of coverLoaded other than 0 and 1 leave the loading sign as it is.
    if (toolkit::SWindow* loading = tile->FindChildByName("live_loading")) {
        if (item->coverLoaded == 0) loading->SetVisible(true, true);
        if (item->coverLoaded == 1) loading->SetVisible(false, true);
    }
}

void MainWnd::SetMemberList(const std::vector<MemberViewData2*>& members) {
    if (members_) members_->SetData(members);
}

// Changes the records held by the list in place, then has the list redraw. The loop doesn't stop
// at a match, so duplicates of a user id are all updated; an unknown id changes nothing but still
// redraws.
void MainWnd::SetMemberStateInList(const std::string& userId, int state) {
    if (!members_) return;
    for (int i = 0; i < members_->getCount(); ++i) {
        if (MemberViewData2* m = members_->GetItem(i); m->userId == userId) m->state = state;
    }
    members_->notifyDataSetChanged();
}

// ---- Room header, counters and badges ----

void MainWnd::SetAnchorNameOnLive(const std::string& name) { SetText("text_name_on_live", name); }

void MainWnd::SetAnchorAvatarOnLive(const std::string& path) {
    auto* img = dynamic_cast<toolkit::MyImageMaskWnd*>(Ctl("img_user_avatar_on_live"));
    const bool loaded = img && !path.empty() && img->SetImage(Wide(path));
    Show("img_user_avatar_on_live", loaded);
    Show("img_user_avatar_on_live_defalut", !loaded);
}

void MainWnd::SetGuestAnchorName(const std::string& name) {
    // An empty name gives "主播：--", which is what a room reset shows.
    SetText("text_name_on_live_guest", kGuestAnchorPrefix + (name.empty() ? std::string(kNoName) : name));
}

void MainWnd::SetGuestAnchorAvatar(const std::string& path) {
    auto* img = dynamic_cast<toolkit::MyImageMaskWnd*>(Ctl("img_user_avatar_on_live_guest"));
    const bool loaded = img && !path.empty() && img->SetImage(Wide(path));
    Show("img_user_avatar_on_live_guest", loaded);
    Show("liveroom_avatar_default", !loaded);
}

void MainWnd::SetMemberCount(const std::string& text) {
    SetText("text_member_count", text);
    SetText("text_member_count2", text);
}
void MainWnd::SetGiftCount(const std::string& text) {
    SetText("text_gift_count", text);
    SetText("text_gift_count2", text);
}
void MainWnd::SetLikeCount(const std::string& text) {
    SetText("text_like_count", text);
    SetText("text_like_count2", text);
}
void MainWnd::SetDurationText(const std::string& text) {
    SetText("text_live_duration", text);
    SetText("text_live_duration_guest", text);
}

void MainWnd::SetAppInfo(const std::string& appName, const std::string& roomId, const std::string& employee) {
    // The members keep the plain values; the colon belongs to the shown text alone.
    appName_ = appName;
    roomIdShown_ = roomId;
    SetText("txt_app_name", appName + ":");
    SetText("txt_room_id", roomId);
    SetText("text_app_employee", employee);
    // Must follow the texts above, since the layout measures the controls with their current text.
    LayOutWatermark(Ctl("txt_app_name"), Ctl("txt_room_id"));
}

// Returns the badge so that the caller can work with it further, or null when the control is
// absent. At 0 or below the badge is hidden and keeps its old text, which is rewritten before it
// shows again.
toolkit::SWindow* MainWnd::SetHandupCount(int n) {
    toolkit::SWindow* badge = Ctl("handup_count");
    if (!badge) return nullptr;
    badge->SetVisible(n > 0, true);
    if (n > 0) badge->SetWindowText(std::to_wstring(n));
    return badge;
}

void MainWnd::SetExamCount(int n) {
    toolkit::SWindow* badge = Ctl("exam_count");
    if (!badge) return;
    badge->SetVisible(n > 0, true);
    if (n > 0) badge->SetWindowText(std::to_wstring(n));
    // The count is kept on the control itself, where GetExamCount reads it back. User data is
    // unsigned, so a negative count is stored as 0.
    badge->SetUserData(n > 0 ? static_cast<uintptr_t>(n) : 0);
}

int MainWnd::GetExamCount() const {
    toolkit::SWindow* badge = Ctl("exam_count");
    return badge ? static_cast<int>(badge->GetUserData()) : 0;
}

void MainWnd::SetQueCount(int n) {
    toolkit::SWindow* badge = Ctl("que_count");
    if (!badge) return;
    badge->SetVisible(n > 0, true);
    if (n > 0) badge->SetWindowText(std::to_wstring(n));
}

void MainWnd::SetAnchorApplyCount(int n) {
    toolkit::SWindow* badge = Ctl("anchor_apply_count");
    if (!badge) return;
    badge->SetVisible(n > 0, true);
    if (n > 0) badge->SetWindowText(Wide(base::StrFormat("%d", n)));
}

// ---- Chat and gift messages ----

void MainWnd::AppendChatMessage(Im::ImMsg* msg) {
    if (!msg) return;
    if (auto* viewer = dynamic_cast<ChatViewer*>(Ctl("chat_viewer_all"))) viewer->AddMsg(msg);
    ApplyNotice(msg);
}

void MainWnd::AppendGiftMessage(Im::ImMsg* msg) {
    if (!msg) return;
    Show("gift_notify", false);
    if (auto* viewer = dynamic_cast<ChatViewer*>(Ctl("gift_viewer"))) viewer->AddMsg(msg);
}

// Shows the message in the bar above the chat if it is a notice or an assistant's reminder; other
// messages leave the bar alone. Notices show to everyone. A reminder must come from a single
// conversation and shows to the presenter, or to the user who sent it. The message must not be
// null; AppendChatMessage checks that.
void MainWnd::ApplyNotice(Im::ImMsg* msg) {
    Im::MsgContent* content = msg->GetContent();
    if (!content) return;
    const int situation = content->GetSituation();
    const bool notice = situation == kSituationNotice || situation == kSituationNotice2;
    if (!notice) {
        if (situation != kSituationAssistant) return;
        Im::Conversation* conv = msg->GetConversation();
        if (!conv || conv->GetType() != kConversationSingle) return;
        const std::string me = SignedInUserId();
        if (!IsPresenter(CurRoom()) && msg->GetSender() != me) return;
    }
    std::string text;
    // The texts of all text items are joined without a separator; items of other kinds are
    // skipped.
    for (int i = 0; i < content->GetItemCount(); ++i) {
        if (auto* item = dynamic_cast<Im::ItemText*>(content->GetItem(i))) text += item->GetText();
    }
    toolkit::SWindow* bar = Ctl("anchor_assiant_msg");
    toolkit::SWindow* body = Ctl("public_content");
    if (!bar || !body) return;
    body->SetWindowText(Wide(text));
    // The bar grows with the text's height in the notice font within the text's width.
    if (toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr()) {
        // The 1x1 target exists just to measure with, nothing is drawn to the screen.
        if (auto rt = app->GetRenderFactory() ? app->GetRenderFactory()->CreateRenderTarget(1, 1) : nullptr) {
            toolkit::FontDesc font;
            font.face = kNoticeFont;
            font.size = 12;
            rt->SelectFont(font);
            // DT_CALCRECT makes DrawText enlarge the rectangle instead of drawing. The width is
            // fixed here and is at least 1, so a body not yet laid out still gives word wrapping a
            // width to work with.
            toolkit::CRect measure(0, 0, std::max(body->GetWindowRect().Width(), 1), 0);
            rt->DrawText(Wide(text), &measure, toolkit::DT_CALCRECT | toolkit::DT_WORDBREAK);
            // Taken from the current sizes, so the bar can shrink as well as grow. Text 48 high in
            // a body of 20 gives 48 - 5 - 20 + 10 = 33, and a bar of 60 becomes 93; text 16 high
            // in a body of 40 gives -19.
            const int grow = (measure.Height() - 5 - body->GetWindowRect().Height()) + 10;
            const int height = bar->GetWindowRect().Height() + grow;
            bar->SetAttributeUtf8("pos", base::StrFormat("0,0,-0,@%d", height));
            bar->RequestRelayout();
        }
    }
    SetText("public_title", notice ? kNoticeTitle : kReminderTitle);
    if (timer_) {
        // The timer of the notice before must go first, or it would hide this one too early. Each
        // notice thus gets its full 30 seconds. The callback uses this window, so the timer must
        // not outlive it.
        timer_->KillTimer(noticeTimer_);
        noticeTimer_ = timer_->SetOnceTimer(kNoticeMs, [this](uint64_t) {
            noticeTimer_ = 0;
            Show("anchor_assiant_msg", false);
        });
    }
    bar->SetVisible(true, true);
}

// ---- Video views ----

void MainWnd::ClearVideoViews() {
    for (int slot = 0; slot <= 3; ++slot) {
        if (BitmapWnd* canvas = GetSlotCanvas(slot)) canvas->Clear(BitmapWnd::kBackground);
    }
}

void MainWnd::DrawVideoFrame(int view, int width, int height, const uint8_t* pixels) {
    // Views count from 1 and slots from 0: view 1 draws into slot 0, view 4 into slot 3.
    if (view < 1 || view > 4) return;
    BitmapWnd* canvas = GetSlotCanvas(view - 1);
    if (!canvas || !pixels) return;
    // The source must have the frame's size before DrawBits, which is given no size of its own.
    // Resizing is skipped while the size stays the same, the usual case from frame to frame.
    if (canvas->GetSrcWidth() != width || canvas->GetSrcHeight() != height) canvas->ResizeSrc(width, height);
    canvas->DrawBits(pixels);
}

void MainWnd::ShowAnchorNotIn(bool show) {
    Show("text_anchor_not_in", show);
    // Clears the last frames so that they don't stay behind the text. Hiding the text leaves the
    // canvases as they are.
    if (show) ClearVideoViews();
}

// For small slots 1 to 3, slots_ holds three windows each: the canvas at the slot, the window
// shown with it at 4 + slot, and the one with the restore button at 8 + slot. This changes the
// canvas entry alone.
void MainWnd::BindSlot(int slot, toolkit::SWindow* canvas) { slots_[slot] = canvas; }

// Empties a small view and binds the slot back to its own canvas in the small list, undoing a
// binding to second_view made for two visible seats. Valid slots are 1 to 3, since 4 + slot and 8
// + slot index the same array. If the list or canvas is missing, the slot is bound to null and
// users of the slot must check for that.
void MainWnd::ClearSlot(int slot) {
    toolkit::SWindow* list = Ctl("small_view_list");
    toolkit::SWindow* canvas = list ? list->FindChildByName("video_view_small" + std::to_string(slot)) : nullptr;
    if (auto* c = dynamic_cast<BitmapWnd*>(canvas)) c->Clear(BitmapWnd::kBackground);
    if (slots_[4 + slot]) slots_[4 + slot]->SetVisible(false, true);
    if (slots_[8 + slot]) slots_[8 + slot]->SetVisible(false, true);
    if (canvas) {
        for (const char* child : {"viewer_avatar_on_live", "viewer_name", "viewer_action", "btn_video_small_hide",
                                  "btn_video_small_switch", "btn_video_small_close"}) {
            if (toolkit::SWindow* w = canvas->FindChildByName(std::string(child))) w->SetVisible(false, true);
        }
    }
    BindSlot(slot, canvas);
}

// Rebuilds the small views from the full seat list: all three slots are cleared and then filled
// again, so the caller passes every seat and not just the changed ones. Two visible seats use
// second_view, three or more the small list. With seats 1, 2 and 3 and the third hidden, two are
// visible: seat 2 goes to second_view and seat 3 gets its restore button.
void MainWnd::UpdateVideoViews(const std::vector<VideoShowSeq>& seats) {
    ChatRoomDetail* room = CurRoom();
    if (room) {
        // The duration runs as long as there is a seat at all, hidden ones included.
        if (seats.empty()) {
            StopDurationTimer();
        } else {
            StartDurationTimer();
        }
    }
    const int visible =
        static_cast<int>(std::count_if(seats.begin(), seats.end(), [](const VideoShowSeq& s) { return !s.hide; }));
    toolkit::SWindow* second = Ctl("second_view");
    if (second) second->SetVisible(visible == 2, true);
    Show("small_view_list", visible >= 3);
    if (visible != 2) {
        if (auto* c = dynamic_cast<BitmapWnd*>(second)) c->Clear(BitmapWnd::kBackground);
    }
    // Has to come before the loop, which binds second_view and shows controls that this would
    // undo.
    for (int slot = 1; slot <= 3; ++slot) ClearSlot(slot);
    for (const VideoShowSeq& seat : seats) {
        // Seat 1 has no small slot, though it counts in the number of visible seats. Seats 2 to 4
        // map to slots 1 to 3.
        if (seat.index < 2 || seat.index > 4) continue;
        const int slot = seat.index - 1;
        if (seat.hide) {
            toolkit::SWindow* border = slots_[8 + slot];
            if (!border) continue;
            border->SetVisible(true, true);
            if (toolkit::SWindow* restore = border->FindChildByName("btn_video_small_restore")) {
                restore->SetWindowText(seat.memberType == kRoleAnchor ? L"主播窗" : L"观众");
                // The button carries the seat's index, as the three view buttons below do, so that
                // a click can be traced to its seat.
                restore->SetUserData(static_cast<uintptr_t>(seat.index));
            }
            continue;
        }
        // ClearSlot bound the slot to the small list's canvas; with two visible seats it is moved
        // to second_view before the canvas is read from slots_.
        if (visible == 2) {
            BindSlot(slot, second);
        } else if (slots_[4 + slot]) {
            slots_[4 + slot]->SetVisible(true, true);
        }
        toolkit::SWindow* view = slots_[slot];
        if (!view) continue;
        auto child = [view](const char* name) { return view->FindChildByName(std::string(name)); };
        for (const char* b : {"btn_video_small_close", "btn_video_small_switch", "btn_video_small_hide"}) {
            if (toolkit::SWindow* w = child(b)) w->SetUserData(static_cast<uintptr_t>(seat.index));
        }
        // A non-zero type shows the switch button and needs no member lookup. Type 0 hides it and
        // shows the member's picture and name over the view instead.
        if (seat.connectType != 0) {
            if (toolkit::SWindow* w = child("btn_video_small_switch")) w->SetVisible(true, true);
        } else {
            if (toolkit::SWindow* w = child("btn_video_small_switch")) w->SetVisible(false, true);
            LiveUserInfo* member = chatRoom_ ? chatRoom_->FindRoomUser(seat.userId) : nullptr;
            // A member who is not (yet) in the list leaves this seat's slot cleared; the others still show.
            if (!member) continue;
            if (auto* avatar = dynamic_cast<toolkit::MyImageMaskWnd*>(child("viewer_avatar_on_live"))) {
                if (!member->avatarPath.empty()) avatar->SetImage(Wide(member->avatarPath));
                avatar->SetVisible(true, true);
            }
            if (toolkit::SWindow* name = child("viewer_name")) {
                name->SetWindowText(CutName(Wide(member->userName), kNameWidth));
                name->SetVisible(true, true);
            }
            view->SetVisible(true, true);
            if (toolkit::SWindow* w = child("viewer_action")) w->SetVisible(true, true);
        }
        // Reached for both kinds of seat, except a type 0 seat whose member wasn't found.
        if (toolkit::SWindow* w = child("btn_video_small_close")) w->SetVisible(seat.closable, true);
        if (toolkit::SWindow* w = child("btn_video_small_hide")) w->SetVisible(room && room->liveMode == 0, true);
    }
    // Runs last because the loop has by now settled which small views are visible.
    effects_->CentreSmallViews();
}

// ---- Presenting and media share ----

void MainWnd::SetShareWndless(bool share, int kind, int docShareType) {
    VKLOG_INFO(kTag, kLogShare, share ? 1 : 0, kind == 1 ? kHintBoard : kHintDoc);
    const char* buttonName = kind == 1           ? "btn_courseware_wbss_board"
                             : docShareType != 0 ? "btn_courseware_wbss2"
                                                 : "btn_courseware_wbss";
    // A stop may not say which document type was started, as in ResetRoomView, so both buttons are
    // released.
    if (kind == 0 && !share) {
        for (const char* b : {"btn_courseware_wbss", "btn_courseware_wbss2"}) {
            if (toolkit::SWindow* w = Ctl(b)) w->SetAttributeUtf8(kFixState, "-1");
        }
    }
    ChatRoomDetail* room = CurRoom();
    // Untrue for a guest and for an anchor who isn't presenting; an admin, or having no room at
    // all, counts as presenter. The whiteboard branch returns before this is looked at.
    const bool presenter =
        !(room && (room->identity == kRoleGuest || (room->identity == kRoleAnchor && !IsPresenter(room))));
    toolkit::SWindow* button = Ctl(buttonName);
    if (share) {
        if (button) button->SetAttributeUtf8(kFixState, "1");
        Show("btn_prev", true);
        Show("btn_next", true);
        if (kind == 1) {
            Show("doc_toolbar", true);
            SetText("tool_close", kEndBoard);
            Show("btn_newpage", true);
            return;
        }
        // This text also serves a non-presenter, who gets the page buttons but neither way to end
        // the document.
        SetText("anchor_share_off_txt", kEndDoc);
        if (!presenter) return;
        if (docShareType != 0) {
            Show("anchor_share_off", true);
        } else {
            Show("doc_toolbar", true);
            SetText("tool_close", kEndDoc);
        }
        return;
    }
    if (button) button->SetAttributeUtf8(kFixState, "-1");
    Show("btn_prev", false);
    Show("btn_next", false);
    for (const char* tool :
         {"tool_pen", "tool_mark", "tool_laser", "tool_circle", "tool_rect", "tool_text", "tool_arrow"}) {
        if (toolkit::SWindow* w = Ctl(tool)) w->SetCheck(false);
    }
    Show("doc_toolbar", false);
    Show("anchor_share_off", false);
    // The same button ends media shares too, so its text goes back to the general one.
    SetText("anchor_share_off_txt", kEndShare);
    Show("btn_newpage", false);
    Show("page_tag", false);
    Show("page_tag2", false);
}

void MainWnd::ShowShareOffButton(bool show) { Show("anchor_share_off", show); }

void MainWnd::ShowMediaControls(bool on, bool audioOnly) {
    // The audio form has a single button; the player and its slider belong to the other form.
    if (audioOnly) {
        Show("anchor_music_off", on);
        return;
    }
    if (on) {
        Show("tab_player", true);
        SetPage("play_pause", "pause");
        Show("anchor_share_off", true);
        return;
    }
    // The slider goes back to its start before the player is hidden, so the next file doesn't open
    // at the old position.
    if (auto* slider = dynamic_cast<toolkit::SProgress*>(Ctl("progress_thumb"))) {
        int min = 0, max = 0;
        slider->GetRange(&min, &max);
        slider->SetValue(min);
    }
    Show("tab_player", false);
    SetPage("play_pause", "play");
    Show("anchor_share_off", false);
}

void MainWnd::SetPlayState(bool playing) { SetPage("play_pause", playing ? "pause" : "play"); }

void MainWnd::SetMediaDuration(int seconds) {
    mediaDuration_ = seconds;
    // Minutes are padded to four places and not split into hours: 125 seconds gives "   2:05",
    // 3725 gives "  62:05".
    SetText("play_duration", base::StrFormat(kMediaTime, seconds / 60, seconds % 60));
    // Lets the new file start from position 0, which the check against the last position would
    // otherwise reject.
    lastMediaPos_ = -1;
}

void MainWnd::SetMediaPlayPos(int seconds) {
    // Positions that go backwards are dropped until a seek or a new duration resets the last one.
    // SetMediaProgress shares this field; an equal position passes, so both can handle the same
    // second.
    if (seconds < lastMediaPos_) return;
    lastMediaPos_ = seconds;
    SetText("play_pos", base::StrFormat(kMediaTime, seconds / 60, seconds % 60));
}

// Moves the slider and handles the end of the file in two steps: the call that reaches the
// duration pauses and sets mediaEnded_, and a later call that finds it still set closes the share.
// Playing again or seeking in between clears the flag and keeps the share open. The duration must
// be set beforehand, because with 0 any accepted position counts as the end.
void MainWnd::SetMediaProgress(int seconds) {
    if (seconds < lastMediaPos_) return;
    lastMediaPos_ = seconds;
    if (auto* slider = dynamic_cast<toolkit::SProgress*>(Ctl("progress_thumb"))) {
        int min = 0, max = 0;
        slider->GetRange(&min, &max);
        // With a range of 0 to 100 and a duration of 200, second 50 gives 50 * 100 / 200 = 25. The
        // product is taken in 64 bits so that a long file with a wide range can't overflow.
        slider->SetValue(mediaDuration_ <= 0 ? 0
                                             : static_cast<int>(int64_t{seconds} * (max - min) / mediaDuration_ + min));
    }
    if (mediaEnded_ && liveRoom_) {
        ILiveRoomManager* room = liveRoom_;
        // The second request is sent from the first one's callback, so it starts after the file
        // share has answered, whatever the result code. The flag is cleared when the second has
        // answered too.
        room->Shares().ShareMediaFileOff([this, room](int, const std::string&) {
            room->Shares().ShareMediaProcessOff([this](int, const std::string&) { mediaEnded_ = false; });
        });
    }
    // Placed after the check above, so the call that reaches the end doesn't close the share at
    // once.
    if (seconds >= mediaDuration_) {
        OnPauseClicked();
        mediaEnded_ = true;
        VKLOG_INFO(kTag, "%s", kLogPlayOver);
    }
}

void MainWnd::OnPlayClicked() {
    if (liveRoom_) {
        liveRoom_->Shares().ShareMediaControl(0, 0);
        // After the end, play alone isn't enough: command 2 with position 0 takes the file back to
        // its start.
        if (mediaEnded_) {
            liveRoom_->Shares().ShareMediaControl(2, 0);
            VKLOG_INFO(kTag, "%s", kLogPlayReset);
        }
    }
    SetPage("play_pause", "pause");
    mediaEnded_ = false;
}

void MainWnd::OnPauseClicked() {
    if (liveRoom_) liveRoom_->Shares().ShareMediaControl(1, 0);
    SetPage("play_pause", "play");
}

void MainWnd::OnSeek(int value) {
    auto* slider = dynamic_cast<toolkit::SProgress*>(Ctl("progress_thumb"));
    if (!slider) return;
    int min = 0, max = 0;
    slider->GetRange(&min, &max);
    // A seek to a point inside the range cancels the end state, which keeps the next progress call
    // from closing the share. Either end of the range leaves the flag as it was.
    if (min < value && value < max) mediaEnded_ = false;
    // Without this, positions after a seek backwards would be dropped as older than the last one.
    lastMediaPos_ = -1;
    // An empty range would divide by zero below.
    if (max <= min || !liveRoom_) return;
    // The reverse of the sum in SetMediaProgress: slider value 25 of 0 to 100 with a duration of
    // 200 gives position 50.
    liveRoom_->Shares().ShareMediaControl(2, int64_t{value - min} * mediaDuration_ / (max - min));
}

void MainWnd::EnableMediaSeek(bool enable) {
    if (auto* slider = dynamic_cast<toolkit::SMySliderBar*>(Ctl("progress_thumb"))) slider->EnableInput(enable);
}

void MainWnd::ResetToolScroll() {
    // The toolbar column starts at its top again.
    if (toolkit::SWindow* column = Ctl("tool_scrollview")) column->RequestRelayout();
}

// ---- Room extras ----

void MainWnd::ShowQueAnchorButton(bool show) {
    std::string partner;
    if (config_ && config_->GlobalStore()) partner = config_->GlobalStore()->Find(kPartnerAppIdKey, "");
    const std::string appId = session_ ? session_->GetUserInfo().appId : "";
    // Users of another app, or a configuration without the partner id, leave the button untouched,
    // for hiding as well as for showing.
    if (partner.empty() || appId != partner) return;
    Show("btn_que_anchor", show);
}

// The button follows show, while the time label goes away just for -1. So (true, 30) shows "30S"
// and the button, (false, 0) hides the button and leaves the label, and (false, -1) clears both.
void MainWnd::SetLuckDrawCountdown(bool show, int64_t seconds) {
    if (show) {
        SetText("text_left_time", std::to_string(seconds) + "S");
        Show("text_left_time_show", true);
    }
    if (seconds == -1) {
        SetText("text_left_time", "");
        Show("text_left_time_show", false);
    }
    Show("btn_luck_draw", show);
}

void MainWnd::ShowLuckDrawButton(bool show) { Show("btn_luck_draw", show); }
void MainWnd::SetQuestionCheckText(const std::string& text) { SetText("ckb_question", text); }
void MainWnd::SetQuestionChecked(bool checked) {
    if (toolkit::SWindow* w = Ctl("ckb_question")) w->SetCheck(checked);
}

void MainWnd::SetMicTipVisible(bool visible) {
    VKLOG_INFO(kTag, kLogMicTip, visible ? 1 : 0);
    Show("btn_mic_tip", visible);
}

// What changes depends on the role. Anchors and admins see one of the two buttons, the one for the
// opposite state; an anchor can press it just while presenting. Guests get the chat input or the
// text saying that all are muted. Other roles see no change.
void MainWnd::SetMuteAllState(bool muted) {
    ChatRoomDetail* room = CurRoom();
    toolkit::SWindow* on = Ctl("btn_mute_all");
    toolkit::SWindow* off = Ctl("btn_mute_all_off");
    if (!room) {
        if (on) on->SetVisible(false, true);
        if (off) off->SetVisible(false, true);
        return;
    }
    if (room->identity == kRoleAnchor || room->identity == kRoleAdmin) {
        if (on) on->SetVisible(!muted, true);
        if (off) off->SetVisible(muted, true);
        if (room->identity == kRoleAnchor) {
            const bool presenter = IsPresenter(room);
            if (on) on->EnableWindow(presenter, true);
            if (off) off->EnableWindow(presenter, true);
        }
        return;
    }
    if (room->identity == kRoleGuest) {
        if (toolkit::SWindow* chat = Ctl("window_chat")) chat->EnableWindow(!muted, true);
        Show("chat_input", !muted);
        Show("text_mute_all", muted);
    }
}

// ---- Count-downs ----

void MainWnd::ShowDownCount(ResultCallback done) {
    VKLOG_INFO(kTag, "%s", kLogDownCountEnter);
    auto* count = dynamic_cast<GifPlayerTimes*>(Ctl("down.count"));
    downCountDone_ = [this, done = std::move(done)](int code, const std::string& text) {
        VKLOG_INFO(kTag, "%s", kLogDownCountLeave);
        Show("down.count", false);
        if (done) done(code, text);
    };
    if (!count || !count->PlayAPNG(Wide(kCountDownImage), Wide(kCountDownSkin))) {
        // Without the animation the count-down cannot run: it ends at once.
        FinishDownCount(0, "success");
    }
}

void MainWnd::FinishDownCount(int code, const std::string& text) {
    // The callback is taken out before it runs. It may therefore start a new count-down without
    // losing the new callback, and a second finish finds nothing to call.
    ResultCallback done = std::move(downCountDone_);
    downCountDone_ = nullptr;
    if (done) done(code, text);
}

void MainWnd::CancelDownCount() {
    Show("down.count", false);
    if (auto* count = dynamic_cast<GifPlayerTimes*>(Ctl("down.count"))) count->ReleaseSkin();
    // Code 1 tells the callback of a cancel, where a count-down that couldn't play reports 0. With
    // no count-down pending, no callback runs.
    FinishDownCount(1, "");
}

// Meant to be called repeatedly as the time runs down: the first call within the limit opens the
// bubble and posts the reminder, later ones update the time. 125 seconds shows as "00:02:05", and
// a negative value as zero.
void MainWnd::ShowEndCountdown(int secondsLeft) {
    if (secondsLeft > kEndCountdownMax) return;
    const int seconds = std::max(secondsLeft, 0);
    const std::string text = base::StrFormat(kDuration, seconds / 60, seconds % 60);
    ChatRoomDetail* room = CurRoom();
    // Once the user or the code closes the bubble, the callback below bars it until the next
    // ResetRoomView, so it doesn't pop up again at the next tick.
    if (bubbleAllowed_ && !bubble_) {
        toolkit::CPoint at(100, GetClientSize().cy - 125);
        if (room && room->identity == kRoleGuest) {
            if (toolkit::SWindow* duration = Ctl("text_live_duration_guest")) {
                // A guest's bubble sits just above the duration text; the others get the fixed
                // place near the bottom left.
                const toolkit::CRect rc = duration->GetWindowRect();
                at = toolkit::CPoint(rc.left, rc.top - 45);
            }
        }
        bubble_ = TimeCountBubbleTip::Show(at.x, at.y, this, [this] {
            bubble_ = nullptr;
            bubbleAllowed_ = false;
        });
        // Inside the branch that opens the bubble, so the reminder is posted once per bubble and
        // not with every update.
        if (Im::IImService* im = Get<Im::IImService>(); im && room) {
            const int minutes = EndReminderMinutes(seconds);
            Im::ImMsg* reminder = MakeChatRoomTextMsg(kSituationReminder, room->liveAnchor.userId, kPresenterName,
                                                      room->roomId, base::StrFormat(kEndReminder, minutes));
            im->PostMsg(reminder);
            // Gives up this method's own reference once the message has been posted.
            reminder->Release();
        }
    }
    if (bubble_) bubble_->SetTime(Wide(text));
}

// Rounds to the nearest minute, with 30 seconds going down, and gives at least 1: 271 seconds
// gives 5, 270 gives 4, and 20 gives 1.
int MainWnd::EndReminderMinutes(int seconds) { return std::max(seconds / 60 + (seconds % 60 >= 31 ? 1 : 0), 1); }

void MainWnd::CloseCountdownBubble() {
    if (bubble_) bubble_->Close();
}

// ---- The owner of the room's dialogs ----

win::HWND MainWnd::GetDialogOwner() {
    ChatRoomDetail* room = CurRoom();
    if (!room || !registry_) return GetHwnd();
    HideMainWindow* owner = IWndManager::GetOrCreate<HideMainWindow>(registry_, GetHwnd(), room->roomId);
    if (!owner) return GetHwnd();
    const win::HWND mine = GetHwnd();
    // Centred anew at each call because the main window may have moved. A hidden or minimised
    // window has no useful place to centre on.
    if (win::IsWindowVisible(mine) && !win::IsIconic(mine)) {
        owner->CenterWindow(mine);
    } else {
        owner->CenterWindow(nullptr);
    }
    return owner->GetHwnd();
}

void MainWnd::CloseRoomDialogs() {
    if (!registry_) return;
    WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<HideMainWindow>());
    if (!group) return;
    // Closing a window can take it out of the group, which would upset a loop over the group
    // itself, so the pointers are copied first. The group covers the owner windows of all room
    // ids.
    std::vector<IWnd*> windows;
    for (const auto& [name, wnd] : group->Windows()) windows.push_back(wnd);
    for (IWnd* wnd : windows) wnd->Close();
}
