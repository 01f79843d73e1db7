// The main window's live-list page: filling the room tiles, entering a room from a tile or by id, the current room's
// organisation text and the entry loading indicator.
#include <ctime>

#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "UI/MainWnd.h"
#include "UI/Small/NoticeVKLiveWnd.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"

namespace {

const char kTag[] = "mainwnd";
const char kStartTime[] = "开播时间：";
const char kLogClick[] = "click live list Item";
const char kLogEntryEnd[] = "end EnterLiveRoom code (%d)!";
constexpr int kCodeBusy = 10;
constexpr int kLastYear = 9999;

// The state line of a room that has not started: its start time in local time, or the label alone when the time
// cannot be converted (a negative time read as unsigned lands past any calendar year the line can show).
std::string StartTimeLine(int64_t startMs) {
    const auto seconds = static_cast<time_t>(static_cast<uint64_t>(startMs) / 1000);
    std::tm local{};
    if (seconds < 0 || !localtime_r(&seconds, &local) || local.tm_year + 1900 > kLastYear) return kStartTime;
    return std::string(kStartTime) + base::StrFormat("%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                                                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                                     local.tm_sec);
}

std::string StateText(int status) {
    switch (status) {
        case 1:
            return "直播中...";
        case 2:
            return "已结束";
        case 3:
            return "回放中";
        default:
            return "";
    }
}

}  // namespace

void MainWnd::FillLiveTile(LiveRoomViewData2* record, toolkit::SWindow* tile) {
    if (!record || !tile) return;
    auto child = [tile](const char* name) { return tile->FindChildByName(std::string(name)); };
    if (toolkit::SWindow* id = child("item_id")) id->SetWindowText(base::Utf8ToWide(record->roomId));
    if (toolkit::SWindow* title = child("live_title")) title->SetWindowText(base::Utf8ToWide(record->roomName));
    toolkit::SWindow* state1 = child("live_state1");
    toolkit::SWindow* state2 = child("live_state2");
    const bool notStarted = record->status == 0;
    if (notStarted && state1) state1->SetWindowText(base::Utf8ToWide(StartTimeLine(record->startTime)));
    if (!notStarted && state2) state2->SetWindowText(base::Utf8ToWide(StateText(record->status)));
    if (state1) state1->SetVisible(notStarted, false);
    if (state2) state2->SetVisible(!notStarted, false);
    if (toolkit::SWindow* tag = child("audio_tag")) tag->SetVisible(record->isNotVideo, false);
    if (toolkit::SWindow* tag = child("anchor_tag")) tag->SetVisible(record->isMyRoom, false);

    // A tile is re-bound to other records as the list scrolls or is replaced: the record that showed here before
    // forgets it, and every record forgets the tile when the tile goes.
    ForgetTile(tile);
    record->tile = tile;
    tile->SetUserData(reinterpret_cast<uintptr_t>(record));
    if (tilesWatched_.insert(tile).second) {
        tile->SubscribeEvent(toolkit::EVT_DESTROY, [this, tile](toolkit::EventArgs*) {
            tilesWatched_.erase(tile);
            ForgetTile(tile);
            return false;
        });
    }
    SetLiveItemCover(record);
}

void MainWnd::ForgetTile(toolkit::SWindow* tile) {
    if (!liveList_) return;
    for (int i = 0; i < liveList_->getCount(); ++i) {
        if (LiveRoomViewData2* r = liveList_->GetItem(i); r->tile == tile) r->tile = nullptr;
    }
}

void MainWnd::OnLiveListItemClick(LiveRoomViewData2* record) {
    VKLOG_INFO(kTag, "%s", kLogClick);
    if (!record || record->status == 2 || record->status == 3 || record->status == 4) return;
    if (guards_[kGuardEntry]) return;
    if (record->platform == 1) {
        if (registry_) NoticeVKLiveWnd::Open(registry_, GetHwnd());
        return;
    }
    enterParam_.roomId = record->roomId;
    enterParam_.anchorId = record->anchorId;
    enterParam_.roomName = record->roomName;
    enterParam_.playbName = record->playbName;
    enterParam_.orgFullPath = record->orgFullPath;
    enterParam_.orgFullPathCn = record->orgFullPathCn;
    videoFrameLog_ = false;
    if (!liveRoom_) return;
    guards_[kGuardEntry] = true;
    liveRoom_->Entry().EnterRoom(enterParam_, nullptr, [this](int code, const std::string&) { OnEntryDone(code); });
}

void MainWnd::OnEntryDone(int code) {
    if (liveRoom_) liveRoom_->Entry().EndEntering();
    if (code != kCodeBusy) ShowEnterRoomLoading(false);
    if (code == 0) {
        VKLOG_INFO(kTag, kLogEntryEnd, code);
    } else {
        VKLOG_ERROR(kTag, kLogEntryEnd, code);
    }
    if (lecturers_) lecturers_->SetData({});
    guards_[kGuardEntry] = false;
}

void MainWnd::EnterRoomById(const std::string& roomId) {
    if (!liveList_) return;
    for (int i = 0; i < liveList_->getCount(); ++i) {
        if (LiveRoomViewData2* r = liveList_->GetItem(i); r->roomId == roomId) return OnLiveListItemClick(r);
    }
}

std::string MainWnd::GetCurrentRoomListText() {
    ChatRoomDetail* room = CurRoom();
    if (!room || !liveList_) return std::string();
    for (int i = 0; i < liveList_->getCount(); ++i) {
        if (LiveRoomViewData2* r = liveList_->GetItem(i); r->roomId == room->roomId) return r->orgFullPathCn;
    }
    return std::string();
}

void MainWnd::ShowEnterRoomLoading(bool show) { Show("enter_room_loading", show); }
