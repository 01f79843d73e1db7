// The main window's chat, member and gift panels: the room panel's pages, the send-mode and question options, the
// emoticon picker, sending with its hidden log commands and the school sign-in greeting, and the member list with
// its pages, rows, member cards and search.
#include <memory>

#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomMembers.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SpecialWords.h"
#include "UI/Controls/ChatInput.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/EmoticonSelector.h"
#include "UI/MainWnd.h"
#include "UI/MutePersonListWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "base/WhenAllTask.h"
#include "toolkit/Events.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"

namespace {

// Drives the chat, member and gift side of the main window from control events to the room
// services. Sending takes the input box's items, lets the live-room controller classify the line
// from the ticked options, then builds a message for the room or the presenter. The member list
// grows page by page in memberList_, which holds a counted reference per member, while the rows
// shown are short-lived copies made from it. Search results use a second page of the same list
// area and leave memberList_ alone, so leaving a search can often redraw without a query. Server
// answers come back through callbacks, which look up the room and controls again before using
// them.
const char kTag[] = "mainwnd";
const char kOpenLog[] = "openLog1";
const char kCloseLog[] = "closeLog1";
const char kSignIn[] = "签到";
const char kSignedIn[] = "已签到";
const char kPrivateSuffix[] = "(私信)";
const char kQuestionsForbidden[] = "当前禁止提问";
const char kSearchFailed[] = "搜索服务器出错";
const char kSearchEmpty[] = "搜索不到该用户";
const char kDefaultAvatar[] = "soui/image/avatar_male_small.png";
const char kMessageId[] = "001";
// Besides sizing a query, this is the test for the last page: an answer with fewer entries than
// this ends the paging, so the size requested and the size compared must stay the same.
constexpr int kMemberPageSize = 20;
constexpr int kToastMs = 1500;
constexpr int kAvatarSmall = 3;
constexpr int kSentenceSignIn = 1;
// Sensitive-word filter modes.
constexpr int kFilterNone = 0;
constexpr int kFilterGeneral = 1;
constexpr int kFilterSchool = 2;

// One counted reference, released when it goes.
struct ReleaseRef {
    // Held pointers start with the reference a new object is created with, so they must not be
    // wrapped around a borrowed pointer, which would be released once too often.
    void operator()(base::RefObj* r) const { r->Release(); }
};
template <class T>
using Held = std::unique_ptr<T, ReleaseRef>;

bool Checked(toolkit::SWindow* w) { return w && w->IsChecked(); }

// Unticks `box` without raising its events.
void UntickMuted(toolkit::SWindow* box) {
    if (!box) return;
    toolkit::SEventSet* events = box->GetEventSet();
    const bool wasMuted = events->isMuted();
    events->setMutedState(true);
    box->SetCheck(false);
    events->setMutedState(wasMuted);
}

// The caller owns the reference on the returned row and releases it once the rows have been passed
// to SetMemberList.
MemberViewData2* RowOf(const MemberInfo* m) {
    auto* row = new MemberViewData2;
    row->userId = m->userId;
    row->userName = m->userName;
    row->avatarPath = m->avatarPath;
    row->isForbid = m->isForbid;
    return row;
}

}  // namespace

// ---- Room panel pages and the chat options ----

void MainWnd::OnRoomInfoTab(int id) {
    // Tab ids start at 101, so 101 selects page 0, 102 the members page 1 and 103 the lecturers
    // page 2.
    SetPage("tab_room_info", id - 101);
    if (id == 102) {
        auto* lists = dynamic_cast<toolkit::STabCtrl*>(Ctl("tab_lv_member_list"));
        // Members are reloaded from the first page only while the full list is in front; with
        // search results showing (page 1), the kept list and its page counter stay as they are.
        if (!lists || lists->GetCurSel() == 0) {
            ResetMembers();
            LoadMoreMembers();
        }
    }
    if (id == 103) LoadLecturers();
}

void MainWnd::OnChatSwitch(toolkit::SWindow* box) {
    const std::string name = box->GetName();
    // The three options are one group: ticking one unticks the others.
    if (box->IsChecked()) {
        for (const char* other : {"ckb_send_message", "ckb_anchor_only", "ckb_public"}) {
            if (name != other) UntickMuted(Ctl(other));
        }
    }
    // These two lines also run when the box has just been unticked, unlike the group rule above.
    // Unticking ckb_public therefore still clears ckb_anchor_only.
    if (name == "ckb_public") UntickMuted(Ctl("ckb_anchor_only"));
    if (name == "ckb_send_message") UntickMuted(Ctl("ckb_public"));
}

// Only ticking is checked. When the room forbids questions the tick is taken back after the
// message box closes, muted so that this handler is not entered again.
void MainWnd::OnQuestionSwitch(toolkit::SWindow* box) {
    if (!box->IsChecked()) return;
    ChatRoomDetail* room = CurRoom();
    if (!room || !room->isForbidAsk) return;
    MyMsgBox::Show(GetHwnd(), base::Utf8ToWide(kQuestionsForbidden), L"", 0);
    UntickMuted(box);
}

void MainWnd::OnBtnEmoticon() {
    toolkit::SWindow* anchor = Ctl("ckb_send_message");
    if (!registry_ || !anchor) return;
    auto* picker = IWndManager::GetOrCreate<EmoticonSelector>(registry_);
    if (!picker) return;
    const toolkit::CRect rc = ScreenRect(anchor);
    // The input box is looked up when a code is picked, not captured when the picker opens, so a
    // missing control simply drops the pick.
    picker->Popup(rc.left + 100, rc.top, WhileOpen([this](const std::string& code) {
                      if (auto* input = dynamic_cast<ChatInput*>(Ctl("chat_input"))) input->InsertEmoticon(code);
                  }));
}

void MainWnd::OnBtnMutedList() {
    // An open list is left as it is (its page and scroll position stay).
    if (!registry_ || registry_->FindWnd(IWndManager::KeyOf<MutePersonListWnd>())) return;
    if (MutePersonListWnd* list = IWndManager::GetOrCreate<MutePersonListWnd>(registry_, GetDialogOwner())) {
        list->Show();
    }
}

// ---- Sending ----

void MainWnd::OnBtnSend() {
    auto* input = dynamic_cast<ChatInput*>(Ctl("chat_input"));
    if (!input) return;
    // The items are taken out before the box is cleared; everything below works on this vector and
    // no longer on the control.
    std::vector<std::unique_ptr<Im::ImItem>> items = input->GetContentItems();
    input->ClearWindowText();
    if (items.empty()) return;

    // The text of the message; the two log commands are checked after each text item.
    std::string text;
    // Text items are joined without a separator and compared as they grow, so "open" followed by
    // "Log1" counts as the command, and so does "openLog1" followed by an image. "openLog1 please"
    // in a single item does not. A command returns before a message is built, so it is not sent to
    // the room.
    for (const auto& item : items) {
        if (item->GetType() != Im::ImItem::kText) continue;
        text += static_cast<Im::ItemText*>(item.get())->GetText();
        if (text == kOpenLog) {
            VKLOG_INFO(kTag, "open Log 1");
            videoFrameLog_ = true;
            return;
        }
        if (text == kCloseLog) {
            VKLOG_INFO(kTag, "close Log 1");
            videoFrameLog_ = false;
            return;
        }
    }

    chatRoom_ = Get<IChatRoom>();
    ChatRoomDetail* room = CurRoom();
    if (!room || !liveRoom_) return;
    std::string senderName = session_ ? session_->GetPersonInfo().userName : std::string();
    const bool question = Checked(Ctl("ckb_question"));
    const bool notice = Checked(Ctl("ckb_public"));
    // The controller decides what the line is; the panel shows its refusal or sends the line so.
    const ChatLineKind kind = liveRoom_->ChatLineKindFor({question, notice, Checked(Ctl("ckb_anchor_only"))});
    if (!kind.refusal.empty()) {
        MyMsgBox::Show(GetHwnd(), base::Utf8ToWide(kind.refusal), L"", 0);
        return;
    }
    // Stays null for a room line. When set, it becomes the destination of SendMsg at the end, and
    // the sender name carries the private suffix.
    Held<Im::Conversation> privateConv;
    if (kind.toPresenter) {
        senderName += kPrivateSuffix;
        privateConv.reset(new Im::ConvSingle(room->liveAnchor.userId, room->roomId));
    }

    // The school sign-in greeting: a "签到" chat line becomes one of the session's sign-in sentences.
    bool replaced = false;
    // Questions and notices are left as typed. A match anywhere in the text is enough, and the
    // whole line is then replaced, including its images and other words.
    if (room->isSchoolLive && !question && !notice && session_ && text.find(kSignIn) != std::string::npos) {
        std::vector<SpecialWords*> kept;
        for (SpecialWords* w : session_->GetSpecialWords()) {
            if (w && w->interactiveType == kSentenceSignIn) kept.push_back(w);
        }
        if (!kept.empty()) {
            // The remainder keeps the index within the list: with 3 sentences, a drawn value of 7
            // selects index 1. The check for an empty list above also protects this division.
            const std::string& sentence = kept[signInPick_() % kept.size()]->sentence;
            items.clear();
            items.push_back(std::make_unique<Im::ItemText>(sentence, false));
            PopupTip::Show(kSignedIn, PopupTip::kNormal, kToastMs, GetHwnd());
            replaced = true;
        }
    }

    // The items move into the content here, so the vector must not be read after this line. On
    // return each Held drops this function's own reference, the message first and the objects it
    // refers to after it.
    Held<Im::MsgContent> content(new Im::MsgContent(std::move(items)));
    content->SetSituation(kind.situation);
    // A sentence from the session's own list goes out unfiltered. Typed text gets the school
    // filter in a school live and the general one elsewhere.
    content->SetFilterMode(replaced ? kFilterNone : room->isSchoolLive ? kFilterSchool : kFilterGeneral);
    Held<Im::Conversation> roomConv(new Im::ConvChatRoom(room->roomId));
    Held<Im::ImMsg> msg(new Im::ImMsg);
    msg->SetId(kMessageId);
    // Whole seconds: 1700000000123 ms becomes 1700000000.
    msg->SetTime(win::WallMs() / 1000);
    msg->SetSender(SignedInUserId());
    msg->SetSenderName(senderName);
    // The message names the room conversation even for a private line; only the first argument of
    // SendMsg below switches to the presenter's conversation.
    msg->SetConversation(roomConv.get());
    msg->SetContent(content.get());
    liveRoom_->Members().SendMsg(privateConv ? privateConv.get() : roomConv.get(), msg.get());
}

// ---- Member list ----

void MainWnd::ReleaseMemberList() {
    for (MemberInfo* m : memberList_) m->Release();
    memberList_.clear();
}

// Puts paging back to its start without touching the rows on screen; those change when the next
// SetMemberList call is made.
void MainWnd::ResetMembers() {
    ReleaseMemberList();
    memberPage_ = 0;
    noMoreMembers_ = false;
}

void MainWnd::ShowKeptMembers() {
    std::vector<MemberViewData2*> rows;
    for (const MemberInfo* m : memberList_) rows.push_back(RowOf(m));
    SetMemberList(rows);
    for (MemberViewData2* r : rows) r->Release();
}

// Asks for one page at a time. The guard matters because filling the last row calls this method,
// and a redraw can do that repeatedly before the answer arrives.
void MainWnd::LoadMoreMembers() {
    ChatRoomDetail* room = CurRoom();
    if (noMoreMembers_ || guards_[kGuardMemberPage] || !room || !chatRoom_) return;
    guards_[kGuardMemberPage] = true;
    chatRoom_->QueryViewers(room->roomId, memberPage_, kMemberPageSize,
                            WhileOpen([this](int code, std::string, std::vector<MemberInfo*> members) {
                                // Lowered before the result is examined, so a failed query does
                                // not block later ones. After a failure memberPage_ is unchanged
                                // and the next call asks for the same page.
                                guards_[kGuardMemberPage] = false;
                                if (code != 0) return;
                                // With 45 viewers, pages 0 and 1 return 20 each and page 2 returns
                                // 5, which ends the paging. With exactly 40, page 2 comes back
                                // empty and ends it.
                                if (members.size() < static_cast<size_t>(kMemberPageSize)) {
                                    noMoreMembers_ = true;
                                } else {
                                    ++memberPage_;
                                }
                                for (MemberInfo* m : members) {
                                    // Pages are fetched at different times, so a viewer can turn
                                    // up in two of them; the user id decides, and the entry
                                    // already kept wins. Each member added gets its own reference,
                                    // released by ReleaseMemberList.
                                    bool listed = false;
                                    for (const MemberInfo* k : memberList_) listed = listed || k->userId == m->userId;
                                    if (listed) continue;
                                    m->AddRef();
                                    memberList_.push_back(m);
                                }
                                ShowKeptMembers();
                            }));
}

// Called to fill a row window, possibly one that showed another member before. Each field is
// therefore written again, while the event handlers are attached only the first time a window is
// seen.
void MainWnd::FillMemberRow(int position, MemberViewData2* record, toolkit::SWindow* row) {
    if (membersRowsWatched_.insert(row).second) {
        // The handler captures the row and not the record, because the record changes when the row
        // is filled again. OnMemberRowDblClick reads the id from the row at click time.
        row->SubscribeEvent(toolkit::EVT_ITEMPANEL_DBCLICK, [this, row](toolkit::EventArgs* evt) {
            OnMemberRowDblClick(row);
            evt->handled++;
            return true;
        });
        // A destroyed row must leave the set; a new window created at the same address would
        // otherwise pass for a watched one and get no handlers.
        row->SubscribeEvent(toolkit::EVT_DESTROY, [this, row](toolkit::EventArgs*) {
            membersRowsWatched_.erase(row);
            return false;
        });
    }
    if (toolkit::SWindow* id = row->FindChildByName(std::string("item_id"))) {
        id->SetWindowText(base::Utf8ToWide(record->userId));
    }
    if (toolkit::SWindow* name = row->FindChildByName(std::string("text_member_name"))) {
        name->SetWindowText(base::Utf8ToWide(record->userName));
        name->SetAttributeUtf8("tip", record->userName);
    }
    auto* avatar = dynamic_cast<toolkit::MyImageMaskWnd*>(row->FindChildByName(std::string("member_avatar")));
    // Exactly one picture should show: an empty path, a failed load or a missing avatar control
    // all bring up the default image below.
    const bool loaded = avatar && !record->avatarPath.empty() && avatar->SetImage(base::Utf8ToWide(record->avatarPath));
    if (avatar) avatar->SetVisible(loaded, true);
    if (toolkit::SWindow* fallback = row->FindChildByName(std::string("member_avatar_default"))) {
        fallback->SetVisible(!loaded, true);
    }
    // The last row asks for the next page, while the full list shows.
    auto* lists = dynamic_cast<toolkit::STabCtrl*>(Ctl("tab_lv_member_list"));
    if (members_ && position == members_->getCount() - 1 && (!lists || lists->GetCurSel() == 0)) {
        LoadMoreMembers();
    }
}

void MainWnd::OnMemberRowDblClick(toolkit::SWindow* row) {
    toolkit::SWindow* id = row->FindChildByName(std::string("item_id"));
    if (!id || !members_ || !liveRoom_) return;
    const std::string userId = base::WideToUtf8(id->GetWindowText());
    ChatRoomDetail* room = CurRoom();
    if (!room || userId == SignedInUserId()) return;
    // The rows shown are searched rather than memberList_, so this also works for search results,
    // whose members may not be in the kept list. The match supplies the mute flag for the card.
    for (int i = 0; i < members_->getCount(); ++i) {
        MemberViewData2* m = members_->GetItem(i);
        if (m->userId == userId) return liveRoom_->Members().ShowPersonInfo(room->roomId, userId, m->isForbid);
    }
}

void MainWnd::SearchMember() {
    toolkit::SWindow* edit = Ctl("search_mute_person");
    const std::string keyword = edit ? base::WideToUtf8(edit->GetWindowText()) : std::string();
    if (keyword.empty()) return ResetMemberSearch();
    ChatRoomDetail* room = CurRoom();
    if (!room || !chatRoom_) return;
    chatRoom_->SearchViewers(room->roomId, keyword,
                             WhileOpen([this, keyword](int code, std::string text, std::vector<MemberInfo*> members) {
                                 OnSearchDone(keyword, code, text, members);
                             }));
}

void MainWnd::OnSearchDone(const std::string& keyword, int code, const std::string& text,
                           const std::vector<MemberInfo*>& members) {
    toolkit::SWindow* edit = Ctl("search_mute_person");
    // An answer is dropped if the text was edited meanwhile: typing "li" and then "lin" makes the
    // answer for "li" stale.
    if (!CurRoom() || !edit || base::WideToUtf8(edit->GetWindowText()) != keyword) return;
    if (code != 0) {
        PopupTip::Show(text.empty() ? std::string(kSearchFailed) : text, PopupTip::kWarning, kToastMs, GetHwnd());
        return;
    }
    SetPage("tab_lv_member_list", 1);
    if (members.empty()) {
        PopupTip::Show(kSearchEmpty, PopupTip::kWarning, kToastMs, GetHwnd());
        SetMemberList({});
        return;
    }
    auto results = std::make_shared<std::vector<MemberInfo*>>(members);
    // The members are used until the avatars have arrived, well after this call returns, so each
    // gets a reference here that the closing callback releases.
    for (MemberInfo* m : *results) m->AddRef();
    auto all = WhenAllTask::Create(static_cast<int>(results->size()),
                                   [this, results, alive = std::weak_ptr<MainWnd>(alive_)](int, std::string) {
                                       // The window check covers only the drawing. The references
                                       // are released outside it, so they are given back even when
                                       // the window has gone, which is why this callback tests
                                       // alive_ itself.
                                       if (alive.lock() && CurRoom()) {
                                           std::vector<MemberViewData2*> rows;
                                           for (const MemberInfo* m : *results) rows.push_back(RowOf(m));
                                           SetMemberList(rows);
                                           for (MemberViewData2* r : rows) r->Release();
                                       }
                                       for (MemberInfo* m : *results) m->Release();
                                   });
    IApp* app = Get<IApp>();
    const std::string fallback = (app ? app->GetUiResDir() : std::string()) + kDefaultAvatar;
    for (MemberInfo* m : *results) {
        auto done = [m, all, fallback](int result, std::string, SvrFile* file) {
            // The path is stored before the result is reported, because the final report builds
            // the rows from these paths. A failed download gets the default picture instead of
            // holding back the list.
            m->avatarPath = result == 0 && file ? file->GetLocalPath() : fallback;
            all->AddResult(result);
        };
        if (userFiles_) {
            userFiles_->GetAvatar(kAvatarSmall, base::Url(m->userPhoto), done);
        } else {
            // Without a file service each member still reports once, so the expected count is
            // reached and the results appear with default pictures.
            done(-1, "", nullptr);
        }
    }
}

void MainWnd::ResetMemberSearch() {
    if (toolkit::SWindow* edit = Ctl("search_mute_person")) {
        edit->SetWindowText(L"");
        edit->KillFocus();
    }
    SetPage("tab_lv_member_list", 0);
    Show("btn_search_person_reset", false);
    // Fewer than one full page is cheap to fetch afresh, so 12 kept members are reloaded from page
    // 0, while 40 are redrawn from memory with the paging position intact.
    if (memberList_.size() < static_cast<size_t>(kMemberPageSize)) {
        ResetMembers();
        LoadMoreMembers();
        return;
    }
    ShowKeptMembers();
}
