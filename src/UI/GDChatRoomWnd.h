// The window in which a breakout group talks ("layout:discuss_group"): one tab per group with its members, chat and
// input. A top-level window without owner, one at most, kept in the window registry under its class. So far it keeps
// what the group manager hands it (pages, title, members, messages, time left) and shows itself; the room's windows
// close it by class when the user leaves.
//
// Threads: UI thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Service/UserSession/PersonInfo.h"
#include "UI/RoomWnd.h"
#include "base/RefHeld.h"

class USERMSGSTRUCT;

class GDChatRoomWnd : public RoomWnd {
public:
    // One chat message as the page shows it.
    struct ShownMessage {
        std::string sender;
        std::string content;
        std::string roomId;
        std::string userData;
    };

    GDChatRoomWnd() : RoomWnd("layout:discuss_group") {}

    // Without owner, centred; hidden.
    static GDChatRoomWnd* CreateWnd() { return MakeOwnedRoomWnd<GDChatRoomWnd>(nullptr); }

    // Pages 1..pageCount, one per group (a viewer's window has one); `ownTeam` is the user's group number.
    void InitGroupPages(int ownTeam, int pageCount);
    // The title shows the group's number.
    void SetGroupTitle(int teamSeq);
    // Makes `page` current and ends a tab switch.
    void SelectPage(int page);
    // SelectPage, then shows the window.
    void SelectPageAndShow(int page);
    // Replaces the members of `page`; each kept member holds a reference of its own.
    void SetMembers(int page, const std::vector<PersonInfo*>& members);
    // A member entered (added unless listed, with a reference of its own) or left (removed) the page's meeting.
    void UpdateMember(int page, PersonInfo* member, bool entered);
    // Appends a copy of `msg` to the chat of `page`.
    void ShowChatMessage(int page, const USERMSGSTRUCT* msg);
    // The discussion's time left, in seconds.
    void SetTimeLeft(int seconds);

    int OwnTeam() const { return ownTeam_; }
    int PageCount() const { return pageCount_; }
    int Title() const { return title_; }
    int CurrentPage() const { return currentPage_; }
    int TimeLeft() const { return timeLeft_; }
    // The members of `page` in list order; empty for a page without members.
    std::vector<const PersonInfo*> Members(int page) const;
    const std::vector<ShownMessage>& Messages(int page) const;

private:
    int ownTeam_ = 0;
    int pageCount_ = 0;
    int title_ = 0;
    int currentPage_ = 0;
    int timeLeft_ = 0;
    std::map<int, std::vector<base::RefHeld<PersonInfo>>> members_;
    std::map<int, std::vector<ShownMessage>> messages_;
};
