// The group chat window.
#include "UI/GDChatRoomWnd.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <pugixml.hpp>

#include "Manager/IGroupManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/Im/ImItem.h"
#include "Service/Im/MsgContent.h"
#include "Service/Org/Company.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "Service/Ytx/USERMSGSTRUCT.h"
#include "UI/Controls/ChatInput.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Controls/SImRichEdit.h"
#include "UI/Small/SliderWnd.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "toolkit/Events.h"
#include "toolkit/SApplication.h"
#include "toolkit/SEventSet.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace {

// Runs the window in which breakout groups talk: it builds one tab per group page and links those
// tabs with the group manager and the voice service. InitGroupPages fills pages_, and methods that
// take a page number look it up through PageAt, counting from 1 because tab 0 belongs to no group.
// A user's tab change leaves through OnTabSelChanging and stays open until the manager answers
// with SelectPage; switching_, pendingPage_ and currentPage_ carry that state. Typed text leaves
// through SendChatMessage, and messages arrive through ShowChatMessage. OnInitDialog has to run
// first, since it fetches the services and controls the rest uses.
constexpr char kVolumePopup[] = "layout:ytx_volume_ctrl";
constexpr char kPageTemplate[] = "group_page";
constexpr int kNameUnits = 6;            // names show at most this many UTF-16 units, then "..."
constexpr size_t kSenderBytes = 6;       // a sender without a name shows this many bytes of its account
constexpr int kViewerInputUnits = 2048;  // a viewer's one tab takes longer messages than the layout's 640
constexpr int kVolumeMax = 255;
constexpr int kDefaultVolume = 100;
constexpr int kPopupDx = 6;
constexpr int kPopupDy = -6;

// UTF-16 units of one character of wide (UTF-32) text.
int Units(wchar_t c) { return static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1; }

// The first `units` UTF-16 units of `text`, never half a pair, followed by "..." when it was cut.
std::wstring Shorten(const std::wstring& text, int units) {
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The character that crosses the limit is dropped whole. With 6 units, "abcdef" comes back
        // unchanged and "abcdefg" becomes "abcdef...", while five letters followed by an emoji
        // keep just the five letters, because the emoji would bring the count to 7.
        used += Units(text[i]);
        if (used > units) return text.substr(0, i) + L"...";
    }
    return text;
}

// The text after `key` and a double quote up to the next double quote; false when there is none.
bool QuotedValue(const std::string& data, const std::string& key, std::string* out) {
    // The opening quote is part of the search, so `key` must bring its own equals sign: key NAME=
    // finds Ann in NAME="Ann".
    const size_t at = data.find(key + "\"");
    if (at == std::string::npos) return false;
    const size_t from = at + key.size() + 1;
    // A value without a closing quote runs to the end of the data and still counts as found.
    const size_t to = data.find('"', from);
    *out = data.substr(from, to == std::string::npos ? std::string::npos : to - from);
    return true;
}

// Text fit for the content language: valid UTF-8 with &, <, >, " and ' escaped.
std::string Escape(const std::string& raw) {
    // The round trip through wide text is what yields valid UTF-8. The loop may then go byte by
    // byte, since the five escaped characters are ASCII and no byte of a multi-byte character
    // equals one of them.
    const std::string text = base::WideToUtf8(base::Utf8ToWide(raw));
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The local time of the clock layer's wall clock as "YYYYMMDDhhmmssmmm".
std::string LocalTimeId() {
    // The calendar fields and the milliseconds come from one reading of the clock, so they belong
    // to the same instant. A local time of 14:07:09.042 ends the id in 140709042.
    const int64_t ms = win::WallMs();
    const time_t secs = static_cast<time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    char id[32];
    std::snprintf(id, sizeof(id), "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
    return id;
}

// The page element of the group template with its title filled in; empty when the layout lacks it.
std::string PageXml(int number) {
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    pugi::xml_document doc;
    // The layout is loaded into a local document on each call, so filling in the title below
    // affects no page made before or after.
    if (!app || !app->LoadXmlDocment(&doc, "layout:discuss_group")) return {};
    // pugixml returns empty nodes for missing ones and lets them be searched further, so a missing
    // window, template or page ends in the one test of `page`.
    pugi::xml_node templ = doc.child("window").find_child_by_attribute("template", "name", kPageTemplate);
    pugi::xml_node page = templ.child("page");
    if (!page) return {};
    char title[32];
    // The template's title attribute is itself the format, with the group number as its argument.
    // Text past 31 bytes is cut.
    std::snprintf(title, sizeof(title), page.attribute("title").value(), number);
    page.attribute("title").set_value(title);
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    } writer;
    // The raw format adds no indents or line breaks to the element that goes to InsertItem.
    page.print(writer, "", pugi::format_raw);
    return writer.text;
}

}  // namespace

// The message is posted, not sent, so the window is still whole when the caller goes on.
void GDChatRoomWnd::Close() { PostMessage(win::WM_CLOSE, 1, 0); }

bool GDChatRoomWnd::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    session_ = Get<IUserSession>();
    yuntx_ = Get<IYuntx>();
    groups_ = Get<IGroupManager>();
    registry_ = Get<IWndManager>();
    chat_ = Get<IChatRoom>();
    tabs_ = FindCtl<toolkit::STabCtrl>("tab_main");
    title_ = FindChildByName("title");
    gifLoading_ = FindChildByName("gif_loading");
    if (tabs_) {
        tabs_->GetEventSet()->subscribeEvent(toolkit::EVT_TAB_SELCHANGING,
                                             [this](toolkit::EventArgs* evt) { return OnTabSelChanging(evt); });
    }

    if (registry_) volume_ = IWndManager::GetOrCreate<SliderWnd>(registry_, GetHwnd(), kVolumePopup);
    if (volume_) {
        // The registry may hand back a popup made earlier with a handler still attached, so the
        // handlers are cleared before this window adds its own.
        volume_->ValueChanged.clear();
        volume_->ValueChanged += [this](int volume) { OnVolumeChanged(volume); };
        // When the popup is destroyed first, PopupGone sets volume_ to null, which is why the
        // other methods test it before use.
        volume_->destroyHandlers += PopupGone{this};
        volume_->ShowWindow(win::SW_HIDE);
        volume_->SetMax(kVolumeMax);
    }

    btnSpeaker_ = FindChildByName("btn_speaker");
    btnSpeakerMute_ = FindChildByName("btn_speakerMute");
    btnMic_ = FindChildByName("btn_mic");
    btnMicMute_ = FindChildByName("btn_micMute");
    btnRestore_ = FindChildByName("btn_restore");
    btnMax_ = FindChildByName("btn_max");
    return RoomWnd::OnInitDialog(focusWnd, initParam);
}

bool GDChatRoomWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
    // WM_DESTROY is handled completely here and does not go on to RoomWnd. The order matters: the
    // window tree goes before the adapters its list views use, and the destroy handlers run last,
    // when pages_ and volume_ no longer hold pointers to windows that are gone.
    if (msg != win::WM_DESTROY) return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    CancelHideLater();
    toolkit::SHostWnd::OnDestroy();  // takes the pages and their list views down
    pages_.clear();                  // the adapters release their members
    // The popup has no owner and outlives the window: neither its value nor its end reaches this one any more.
    if (volume_) {
        volume_->ValueChanged.clear();
        volume_->destroyHandlers -= PopupGone{this};
    }
    volume_ = nullptr;
    destroyHandlers();
    result = 0;
    return true;
}

// ---- Tabs -----------------------------------------------------------------------------------------------------------

void GDChatRoomWnd::RemoveGroupPages() {
    if (!tabs_) return;
    // Moving to tab 0 first means the selected tab is not among those removed. The loop then takes
    // tabs from the end and leaves tab 0 standing.
    if (tabs_->GetCurSel() != 0) tabs_->SetCurSel(0);
    while (tabs_->GetItemCount() > 1) tabs_->RemoveItem(tabs_->GetItemCount() - 1);
    pages_.clear();
}

void GDChatRoomWnd::InitGroupPages(int ownTeam, int pageCount) {
    if (!tabs_) return;
    // The window's own selections pass while its tabs are rebuilt.
    pendingPage_ = 0;
    // With pendingPage_ at 0, OnTabSelChanging lets the move to tab 0 pass instead of taking it
    // for the user's choice, which would post a close.
    RemoveGroupPages();
    std::vector<int> numbers;
    // With a count of 1 and own team 3 there is one tab, titled for group 3 but at index 1. With a
    // count of 3 the groups 1, 2 and 3 sit at the indexes of the same number.
    if (pageCount > 1) {
        for (int n = 1; n <= pageCount; ++n) numbers.push_back(n);
    } else {
        numbers.push_back(ownTeam);
    }
    for (int number : numbers) {
        const int index = tabs_->InsertItem(PageXml(number));
        if (index < 0) continue;
        Page page;
        page.page = tabs_->GetItem(index);
        // The page and its list view share the adapter, which fills each row through
        // BindMemberItem.
        page.members = std::make_shared<MemberAdapter>(
            [this](int, PersonInfo* member, toolkit::SWindow* item) { BindMemberItem(member, item); });
        if (auto* list = page.page->FindChildByName2<toolkit::SListView>("member_list")) list->SetAdapter(page.members);
        page.members->SetData({});
        page.view = page.page->FindChildByName2<SImRichEdit>("chat_view");
        page.input = page.page->FindChildByName2<ChatInput>("chat_input");
        page.msgTip = page.page->FindChildByName("btn_msgtip");
        // The index counts the pages really added, not the group number, and is taken before
        // push_back, hence the plus one. The scroll handler holds it by value so that
        // OnChatViewScroll can tell the pages apart.
        const int pageIndex = static_cast<int>(pages_.size()) + 1;
        if (page.view) page.view->ScrollEvent += [this, pageIndex](int pos) { OnChatViewScroll(pageIndex, pos); };
        if (page.input) {
            page.input->SetSendFunc([this] { SendChatMessage(); });
            if (numbers.size() == 1) page.input->SetMaxText(kViewerInputUnits);
        }
        pages_.push_back(std::move(page));
    }
    // The time field is looked up here and nowhere else, so SetTimeLeft does nothing before the
    // first build.
    leftTime_ = FindChildByName("left_time");
    // The page selected last becomes the expected one again until SelectPage names another.
    pendingPage_ = currentPage_;

    // Each build resets the voice side: volume 100 on the slider's scale of 255, and the
    // microphone unmuted.
    if (yuntx_) {
        yuntx_->SetSpeakerVolume(kDefaultVolume);
        yuntx_->SetMute(false);
    }
}

void GDChatRoomWnd::SetGroupTitle(int teamSeq) {
    if (title_) title_->SetWindowText("讨论组" + std::to_string(teamSeq));
}

void GDChatRoomWnd::SelectPage(int page) {
    // The state is set before SetCurSel because that call can raise the changing event, and
    // OnTabSelChanging lets it pass when the target equals pendingPage_. Clearing switching_,
    // hiding the animation and enabling the window undo what the user's switch began; doing so
    // with no switch under way does no harm.
    switching_ = false;
    currentPage_ = pendingPage_ = page;
    if (tabs_) tabs_->SetCurSel(page);
    Show(gifLoading_, false);
    RefreshMicButtons();
    EnableWindow(true, true);
}

void GDChatRoomWnd::SelectPageAndShow(int page) {
    SelectPage(page);
    ShowWindow(win::SW_SHOWNORMAL);
}

bool GDChatRoomWnd::OnTabSelChanging(toolkit::EventArgs* evt) {
    auto* change = static_cast<toolkit::EventTabSelChanging*>(evt);
    const int from = change->uOldSel, to = change->uNewSel;
    // The window's own selection (the manager's order) always passes, hidden or not.
    if (to == pendingPage_ || to == from) return false;
    // A user's change is refused while the window is hidden or an earlier switch still waits for
    // its answer, so a second SelectGroup request cannot overlap the first.
    if (!IsWindowVisible() || switching_) {
        change->bCancel = true;
        return true;
    }
    // The close is posted, so the tab control can finish this event before the window goes.
    if (to == 0) {
        PostMessage(win::WM_CLOSE, 1, 0);
        return false;
    }
    // The flag is raised before SelectGroup because the manager may call SelectPage from inside
    // it, which clears the flag. Raised afterwards, it would stay up with no answer left to come.
    switching_ = true;
    pendingPage_ = from;
    std::printf("select group:%d\n", to);
    std::fflush(stdout);
    EnableWindow(false, true);
    Show(gifLoading_, true);
    // Take a change from tab 2 to tab 3. If no SelectPage has come yet, switching_ is still set
    // and the change proceeds with the window disabled. If SelectPage(3) came at once,
    // pendingPage_ is 3 and the change proceeds. If SelectPage(2) came at once, pendingPage_ is 2
    // and the change is cancelled.
    if (groups_) groups_->SelectGroup(to, from);
    // The manager may have ended the switch at once (on the old tab): the change then stops here.
    if (!switching_ && pendingPage_ != to) change->bCancel = true;
    return true;
}

// ---- Chat -----------------------------------------------------------------------------------------------------------

const GDChatRoomWnd::Page* GDChatRoomWnd::PageAt(int page) const {
    // Tab 0, the initial -1 and a number past the last page give null. The pointer reaches into
    // pages_, so it must not be kept across a rebuild of the tabs.
    if (page < 1 || page > static_cast<int>(pages_.size())) return nullptr;
    return &pages_[page - 1];
}

void GDChatRoomWnd::SendChatMessage() {
    const Page* page = PageAt(currentPage_);
    if (!page || !page->input) return;
    // The items are taken before the input is cleared; the other way round, the typed text would
    // be lost.
    std::vector<std::unique_ptr<Im::ImItem>> items = page->input->GetContentItems();
    page->input->ClearWindowText();
    if (items.empty()) return;
    auto* content = new Im::MsgContent;
    for (auto& item : items) content->AppendItem(std::move(item));
    if (groups_) groups_->SendGroupChatMessage(content);
    // Sending moves the view to its end but inserts nothing; chat items are added by
    // ShowChatMessage.
    if (page->view) page->view->ScrollToBottom();
    // Gives up the reference that came with the new object; the window keeps none.
    content->Release();
}

GDChatRoomWnd::MessageLook GDChatRoomWnd::LookOf(const std::string& sender, const std::string& userData,
                                                 const std::vector<std::string>& anchors,
                                                 const std::vector<std::string>& assistants) {
    MessageLook look;
    // The start of the account serves as the name until the user data supplies one.
    look.name = base::Utf8Prefix(sender, kSenderBytes);
    std::string name;
    // The name is unescaped before it is shortened, so an escape such as %20 counts as one
    // character and cannot be cut in the middle.
    if (QuotedValue(userData, "NAME=", &name)) {
        look.name = base::WideToUtf8(Shorten(base::Utf8ToWide(base::Url::Unescape(name)), kNameUnits));
    }
    std::string role;
    // A missing ROLE leaves `role` empty, which matches neither label, so the result needs no
    // test.
    QuotedValue(userData, "ROLE=", &role);
    // A label only for a sender the room lists in that role; any other sender is an ordinary member.
    auto listed = [&](const std::vector<std::string>& ids) {
        return !sender.empty() && std::find(ids.begin(), ids.end(), sender) != ids.end();
    };
    // The claimed role and the room's list must agree. A sender who claims "anchor" but is listed
    // just as an assistant gets no label and the ordinary colour.
    if (role == "anchor" && listed(anchors)) {
        look.roleText = " (主播)";
        look.roleColor = "#fe760e";
    } else if (role == "Assistant" && listed(assistants)) {
        look.roleText = " (助教)";
        look.roleColor = "#3b96ea";
    } else {
        look.roleColor = "#303030";
    }
    return look;
}

std::string GDChatRoomWnd::ChatItemXml(const std::string& id, const MessageLook& look, const std::string& content) {
    // The pieces are joined into text that the view parses, so a new value added here must go
    // through Escape too; a bare less-than sign in a name or message would start an element.
    return "<RichEditContent id=\"" + Escape(id) +
           "\" type=\"msg\" align=\"left\">"
           "<para margin=\"16,16,0,6\" break=\"1\">"
           "<text font=\"size:12\" color=\"#303030\">" +
           Escape(look.name) + "</text><text pos=\"[0,{0\" font=\"size:12\" color=\"" + Escape(look.roleColor) + "\">" +
           Escape(look.roleText) +
           "</text></para>"
           "<para margin=\"26,4,65,0\" break=\"1\"><text font=\"size:12\" color=\"#303030\">" +
           Escape(content) +
           "</text></para>"
           "<bubble id=\"\" left-bubble=\"skin_bubble\" right-bubble=\"skin_bubble\" pos-left=\"16,{-2,[10,[7\" "
           "pos-right=\"{-15,{-9,-16,[10\"/>"
           "</RichEditContent>";
}

void GDChatRoomWnd::ShowChatMessage(int pageIndex, const USERMSGSTRUCT* msg) {
    const Page* page = PageAt(pageIndex);
    if (!msg || !page || !page->view) return;
    std::vector<std::string> anchors, assistants;
    // A sender is his voice-meeting account: his enterprise's id followed by his user id, as the own login is made.
    const Company* company = session_ ? session_->GetCurCompany() : nullptr;
    const std::string enterprise = company ? company->enterpriseId : std::string();
    // Each person is entered under both forms so that either one matches the sender: enterprise 88
    // and user 1001 give 1001 and 881001. Without a company, just the plain id is entered.
    auto list = [&enterprise](const std::string& userId, std::vector<std::string>& ids) {
        ids.push_back(userId);
        if (!enterprise.empty() && !userId.empty()) ids.push_back(enterprise + userId);
    };
    if (const ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr) {
        for (const auto& a : room->anchors) list(a.userId, anchors);
        for (const auto& a : room->assistants) list(a.userId, assistants);
    }
    const MessageLook look = LookOf(msg->sender, msg->userData, anchors, assistants);
    const bool own = session_ && !msg->sender.empty() && msg->sender == session_->GetUserInfo().userId;
    // The item's id is the local time at which it is shown, not a time carried by the message.
    const std::wstring item = base::Utf8ToWide(ChatItemXml(LocalTimeId(), look, msg->content));

    SImRichEdit* view = page->view;
    // This is measured before the insertion, which lengthens the content. At position 300 with a
    // view 200 high and a content of 500, the reader is at the end and the view follows. After 40
    // more were inserted, the same test would compare 500 with 540 and fail.
    const bool atEnd = view->GetScrollPos() + view->GetViewHeight() >= view->GetScrollMax();
    view->InsertContent(item, -1);
    if (atEnd) {
        view->ScrollToBottom();
        Show(page->msgTip, false);
    } else if (!own) {
        Show(page->msgTip, true);
    }
}

void GDChatRoomWnd::OnMsgTipClick() {
    const Page* page = PageAt(currentPage_);
    if (!page) return;
    if (page->view) page->view->ScrollToBottom();
    Show(page->msgTip, false);
}

void GDChatRoomWnd::OnChatViewScroll(int pageIndex, int pos) {
    // Other pages can scroll in the background, and their position says nothing about the current
    // page's tip.
    if (pageIndex != currentPage_) return;
    HideTipAtEnd(pos);
}

void GDChatRoomWnd::HideTipAtEnd(int pos) {
    const Page* page = PageAt(currentPage_);
    if (!page || !page->view) return;
    // With a height of 200 and a content of 500, position 300 hides the tip and 299 leaves it.
    const int height = page->view->GetViewHeight(), most = page->view->GetScrollMax();
    if (height >= most || pos + height < most) return;
    Show(page->msgTip, false);
}

// ---- Members --------------------------------------------------------------------------------------------------------

void GDChatRoomWnd::SetMembers(int pageIndex, const std::vector<PersonInfo*>& members) {
    const Page* page = PageAt(pageIndex);
    if (page) page->members->SetData(members);
}

void GDChatRoomWnd::UpdateMember(int pageIndex, PersonInfo* member, bool entered) {
    const Page* page = PageAt(pageIndex);
    if (!member || !page || !IsWindowVisible()) return;
    // The changes are made on a copy, which SetData then puts in place as a whole. Members are
    // matched by id, so one who leaves is found even when `member` is a different record of the
    // same person.
    std::vector<PersonInfo*> list = page->members->Items();
    auto listed = std::find_if(list.begin(), list.end(), [&](PersonInfo* m) { return m->id == member->id; });
    if (entered) {
        // A listed record comes again once it was filled in: its row shows it anew. Another record of a listed
        // member changes nothing.
        if (listed != list.end() && *listed != member) return;
        if (listed == list.end()) list.push_back(member);
    } else {
        if (listed == list.end()) return;
        list.erase(listed);
    }
    // The adapter takes its own references on what stays and releases what went.
    page->members->SetData(list);
}

void GDChatRoomWnd::BindMemberItem(PersonInfo* member, toolkit::SWindow* item) {
    if (!member || !item) return;
    // Each control is optional; one that the row layout lacks is passed over.
    if (toolkit::SWindow* id = item->FindChildByName("item_id")) id->SetWindowText(member->id);
    if (toolkit::SWindow* name = item->FindChildByName("member_name"))
        name->SetWindowText(Shorten(base::Utf8ToWide(member->userName), kNameUnits));
    if (auto* avatar = item->FindChildByName2<toolkit::MyImageMaskWnd>("member_avatar"))
        avatar->SetImage(base::Utf8ToWide(member->localAvatar));
}

// ---- Time, sound and notes ------------------------------------------------------------------------------------------

void GDChatRoomWnd::SetTimeLeft(int seconds) {
    if (!leftTime_) return;
    // Minutes are not folded into hours: 125 seconds show as 02:05 and 4500 as 75:00.
    seconds = std::max(0, seconds);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d", seconds / 60, seconds % 60);
    leftTime_->SetWindowText(std::string(text));
}

void GDChatRoomWnd::OnVolumeChanged(int volume) {
    // A negative value is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned volume.
    if (yuntx_) yuntx_->SetSpeakerVolume(static_cast<unsigned>(std::max(0, volume)));
    Show(btnSpeaker_, volume != 0);
    Show(btnSpeakerMute_, volume == 0);
}

void GDChatRoomWnd::ShowVolumeSlider() {
    if (!volume_ || !btnSpeaker_ || !yuntx_) return;
    // The button's position is added to the window's corner: a window at 100,200 with the button
    // at 40,500 puts the popup at 146,694. The slider starts from the volume IYuntx reports, not
    // from a value remembered here.
    const toolkit::CRect wnd = GetNativeWindowRect();
    const toolkit::CRect button = btnSpeaker_->GetWindowRect();
    volume_->ShowAt(static_cast<int>(yuntx_->GetSpeakerVolume()), wnd.left + button.left + kPopupDx,
                    wnd.top + button.top + kPopupDy);
}

void GDChatRoomWnd::ToggleMic() {
    if (!yuntx_) return;
    const bool muted = yuntx_->GetMuteStatus();
    // The buttons change after the service has accepted the new state, so a refused switch leaves
    // them alone. `muted` is the state before the click, which is why these Show calls are the
    // reverse of those in RefreshMicButtons.
    if (!yuntx_->SetMute(!muted)) return;
    Show(btnMicMute_, !muted);
    Show(btnMic_, muted);
}

void GDChatRoomWnd::RefreshMicButtons() {
    if (!yuntx_) return;
    // The state is read from the service, so the buttons also follow a change made without them,
    // such as the unmuting in InitGroupPages.
    const bool muted = yuntx_->GetMuteStatus();
    Show(btnMic_, !muted);
    Show(btnMicMute_, muted);
}

void GDChatRoomWnd::OnBtnNotepad() {
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // The click does nothing unless the current room has a team and the group manager is there.
    if (!room || !room->curTeamInfo || !groups_) return;
    groups_->OpenNotepadListWnd(room->curTeamInfo->teamId, std::to_string(room->curTeamInfo->teamSeq), false);
}

// ---- Commands -------------------------------------------------------------------------------------------------------

bool GDChatRoomWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    if (name == "btn_mic" || name == "btn_micMute") {
        ToggleMic();
    } else if (name == "btn_speaker" || name == "btn_speakerMute") {
        ShowVolumeSlider();
    } else if (name == "btn_notepad") {
        OnBtnNotepad();
    } else if (name == "btn_send") {
        SendChatMessage();
    } else if (name == "btn_msgtip") {
        OnMsgTipClick();
    } else if (name == "btn_max") {
        SendMessage(win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
        Show(btnMax_, false);
        Show(btnRestore_, true);
        // A taller view can reach the end of its content without any scroll event, so the tip is
        // checked here directly.
        if (const Page* page = PageAt(currentPage_); page && page->view) HideTipAtEnd(page->view->GetScrollPos());
    } else if (name == "btn_restore") {
        SendMessage(win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
        Show(btnMax_, true);
        Show(btnRestore_, false);
    } else if (name == "btn_min") {
        SendMessage(win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
    } else {
        return false;
    }
    return true;
}

// ---- Inspection -----------------------------------------------------------------------------------------------------

GDChatRoomWnd::MemberAdapter* GDChatRoomWnd::Members(int page) const {
    // The page keeps ownership of the adapter; the plain pointer is good until the tabs are
    // rebuilt.
    const Page* p = PageAt(page);
    return p ? p->members.get() : nullptr;
}

SImRichEdit* GDChatRoomWnd::ChatView(int page) const {
    const Page* p = PageAt(page);
    return p ? p->view : nullptr;
}

ChatInput* GDChatRoomWnd::Input(int page) const {
    const Page* p = PageAt(page);
    return p ? p->input : nullptr;
}

toolkit::SWindow* GDChatRoomWnd::PageCtl(int page, const std::string& name) const {
    const Page* p = PageAt(page);
    return p && p->page ? p->page->FindChildByName(name) : nullptr;
}

void GDChatRoomWnd::Show(toolkit::SWindow* ctl, bool visible) {
    // Controls are looked up by name and may be null, so the test here spares each caller its own.
    if (ctl) ctl->SetVisible(visible, true);
}
