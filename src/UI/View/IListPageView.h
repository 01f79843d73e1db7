// The live-list page of the main window as its controllers see it: who is signed in, the room tiles, the list's
// loading states and the entry by room number.
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

class LiveRoomViewData2;

class IListPageView {
public:
    virtual void SetUserName(const std::string& name) = 0;
    virtual void SetCompanyName(const std::string& name) = 0;
    virtual void SetUserAvatar(const std::string& path) = 0;
    virtual void UpdateRealNameState() = 0;
    virtual void ShowListRefreshing(bool show) = 0;
    virtual void ShowListLoadFailed(bool show) = 0;
    virtual void SetLiveList(const std::vector<LiveRoomViewData2*>& rooms) = 0;
    virtual void SetLiveItemCover(LiveRoomViewData2* item) = 0;
    virtual void SetMemberStateInList(const std::string& userId, int state) = 0;
    virtual void EnterRoomById(const std::string& roomId) = 0;
    virtual std::string GetCurrentRoomListText() = 0;
    virtual void ShowEnterRoomLoading(bool show) = 0;

protected:
    ~IListPageView() = default;
};
