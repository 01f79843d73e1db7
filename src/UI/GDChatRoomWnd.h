// The window in which a breakout group talks ("layout:discuss_group"): the tab "直播间" (choosing it closes the window)
// and one tab per group after it, each with its member list, chat view and chat input; the discussion's time left,
// the speaker volume popup and the microphone switch of the group's voice meeting, and the group's notes. A viewer
// sees his own group's tab (index 1), the presenter and the assistants one tab per group (index n for group n).
//
// The group manager builds the tabs, feeds members, messages and the time left and selects the tab; the window hands
// typed messages, tab switches and the notes button back to it and drives volume and mute through IYuntx. A tab
// switch by the user disables the window and shows the loading animation until the manager's SelectPage.
//
// A top-level window without owner, one at most, kept in the window registry under its class.
// Threads: UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"

class ChatInput;
class IChatRoom;
class IGroupManager;
class IUserSession;
class IWndManager;
class IYuntx;
class PersonInfo;
class SImRichEdit;
class SliderWnd;
class USERMSGSTRUCT;
namespace toolkit {
class STabCtrl;
}

class GDChatRoomWnd : public RoomWnd {
public:
    using MemberAdapter = ItemDataProvider<PersonInfo>;
    // The look of a received message as the chat item shows it.
    struct MessageLook {
        std::string name;       // the display name
        std::string roleText;   // " (主播)", " (助教)" or empty
        std::string roleColor;  // "#fe760e", "#3b96ea" or "#303030"
    };

    GDChatRoomWnd() : RoomWnd("layout:discuss_group") {}

    // Without owner, centred; hidden.
    static GDChatRoomWnd* CreateWnd() { return MakeOwnedRoomWnd<GDChatRoomWnd>(nullptr); }

    // Posts WM_CLOSE.
    void Close() override;

    // Builds the group tabs: 1..pageCount when pageCount is above 1, else the one tab of group `ownTeam` at index 1.
    // Tabs built before are replaced.
    void InitGroupPages(int ownTeam, int pageCount);
    // The caption shows "讨论组<n>".
    void SetGroupTitle(int teamSeq);
    // Selects `page` on the manager's order and ends a tab switch.
    void SelectPage(int page);
    // SelectPage, then shows the window.
    void SelectPageAndShow(int page);
    // Replaces the members of `page` (the adapter takes its own references).
    void SetMembers(int page, const std::vector<PersonInfo*>& members);
    // A member entered (added unless listed; the listed record itself shows again, filled in) or left (removed when
    // listed) the page's meeting; dropped for a page below 1 or while the window is hidden.
    void UpdateMember(int page, PersonInfo* member, bool entered);
    // Appends the message to the chat view of `page`.
    void ShowChatMessage(int page, const USERMSGSTRUCT* msg);
    // The discussion's time left: "mm:ss", negative counted as 0.
    void SetTimeLeft(int seconds);

    // The look of a message from `sender` with `userData`, for the room whose anchors and assistants are given.
    static MessageLook LookOf(const std::string& sender, const std::string& userData,
                              const std::vector<std::string>& anchors, const std::vector<std::string>& assistants);
    // The chat item of one message in the chat view's content language; every text escaped.
    static std::string ChatItemXml(const std::string& id, const MessageLook& look, const std::string& content);

    // ---- Inspection ----
    int CurrentPage() const { return currentPage_; }
    bool Switching() const { return switching_; }
    toolkit::STabCtrl* Tabs() const { return tabs_; }
    // The adapter of group tab `page` (1-based), or null.
    MemberAdapter* Members(int page) const;
    SImRichEdit* ChatView(int page) const;
    ChatInput* Input(int page) const;
    toolkit::SWindow* PageCtl(int page, const std::string& name) const;
    SliderWnd* VolumePopup() const { return volume_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;

private:
    // Forgets the volume popup when it goes first.
    struct PopupGone {
        GDChatRoomWnd* self;
        void operator()() const { self->volume_ = nullptr; }
    };
    struct Page {
        toolkit::SWindow* page = nullptr;
        std::shared_ptr<MemberAdapter> members;
        SImRichEdit* view = nullptr;
        ChatInput* input = nullptr;
        toolkit::SWindow* msgTip = nullptr;
    };

    bool OnTabSelChanging(toolkit::EventArgs* evt);
    void SendChatMessage();
    void OnMsgTipClick();
    void OnChatViewScroll(int page, int pos);
    void OnVolumeChanged(int volume);
    void ShowVolumeSlider();
    void ToggleMic();
    void RefreshMicButtons();
    void OnBtnNotepad();
    void BindMemberItem(PersonInfo* member, toolkit::SWindow* item);
    // Hides the current page's message tip when its view shows the end of a content that does not fit.
    void HideTipAtEnd(int pos);
    void RemoveGroupPages();
    const Page* PageAt(int page) const;
    void Show(toolkit::SWindow* ctl, bool visible);

    IYuntx* yuntx_ = nullptr;
    IUserSession* session_ = nullptr;
    IGroupManager* groups_ = nullptr;
    IWndManager* registry_ = nullptr;
    IChatRoom* chat_ = nullptr;

    toolkit::STabCtrl* tabs_ = nullptr;
    toolkit::SWindow* leftTime_ = nullptr;
    toolkit::SWindow* title_ = nullptr;
    toolkit::SWindow* btnMax_ = nullptr;
    toolkit::SWindow* btnRestore_ = nullptr;
    toolkit::SWindow* btnMic_ = nullptr;
    toolkit::SWindow* btnMicMute_ = nullptr;
    toolkit::SWindow* btnSpeaker_ = nullptr;
    toolkit::SWindow* btnSpeakerMute_ = nullptr;
    toolkit::SWindow* gifLoading_ = nullptr;
    SliderWnd* volume_ = nullptr;

    std::vector<Page> pages_;  // group tab n at n - 1
    int currentPage_ = -1;
    int pendingPage_ = -1;
    bool switching_ = false;
};
