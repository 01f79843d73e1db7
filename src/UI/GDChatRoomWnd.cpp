#include "UI/GDChatRoomWnd.h"

#include <algorithm>

#include "Service/Ytx/USERMSGSTRUCT.h"
#include "win/WindowState.h"

void GDChatRoomWnd::InitGroupPages(int ownTeam, int pageCount) {
    ownTeam_ = ownTeam;
    pageCount_ = pageCount;
}

void GDChatRoomWnd::SetGroupTitle(int teamSeq) { title_ = teamSeq; }

void GDChatRoomWnd::SelectPage(int page) { currentPage_ = page; }

void GDChatRoomWnd::SelectPageAndShow(int page) {
    SelectPage(page);
    ShowWindow(win::SW_SHOWNORMAL);
}

void GDChatRoomWnd::SetMembers(int page, const std::vector<PersonInfo*>& members) {
    std::vector<base::RefHeld<PersonInfo>>& list = members_[page];
    list.clear();
    for (PersonInfo* member : members) list.push_back(base::HoldRef(member));
}

void GDChatRoomWnd::UpdateMember(int page, PersonInfo* member, bool entered) {
    if (!member) return;
    std::vector<base::RefHeld<PersonInfo>>& list = members_[page];
    auto listed = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m->id == member->id; });
    if (entered) {
        if (listed == list.end()) list.push_back(base::HoldRef(member));
    } else if (listed != list.end()) {
        list.erase(listed);
    }
}

void GDChatRoomWnd::ShowChatMessage(int page, const USERMSGSTRUCT* msg) {
    if (!msg) return;
    messages_[page].push_back(ShownMessage{msg->sender, msg->content, msg->roomId, msg->userData});
}

void GDChatRoomWnd::SetTimeLeft(int seconds) { timeLeft_ = seconds; }

std::vector<const PersonInfo*> GDChatRoomWnd::Members(int page) const {
    std::vector<const PersonInfo*> out;
    auto it = members_.find(page);
    if (it != members_.end())
        for (const auto& m : it->second) out.push_back(m.get());
    return out;
}

const std::vector<GDChatRoomWnd::ShownMessage>& GDChatRoomWnd::Messages(int page) const {
    static const std::vector<ShownMessage> kNone;
    auto it = messages_.find(page);
    return it == messages_.end() ? kNone : it->second;
}
