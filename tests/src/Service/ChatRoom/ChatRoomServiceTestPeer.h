// What the chat-room tests reach inside the service: its current room, its region, its room-detail request and its
// timers.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/LiveRoomStatus.h"

// The service's room step and timers, for tests.
class ChatRoomServiceTestPeer {
public:
    // Goes through the service's own step and does not write the field, so a test changes rooms
    // the way the service does.
    static void SetCurRoom(ChatRoomService* service, ChatRoomDetail* room) { service->SetCurRoom(room); }
    static void RequestRoomDetail(ChatRoomService* service, const std::string& roomId, const std::string& appId,
                                  int deviceType, std::function<void(int, std::string, const Json::Value&)> handler) {
        service->RequestRoomDetail(roomId, appId, deviceType, std::move(handler));
    }
    // Refers to the service's own region, so it shows later changes and must not be used after the
    // service is gone.
    static const RegionInfo& Region(ChatRoomService* service) { return service->region_; }
    // The service stays the owner; the pointer is good only while roomStatus_ holds the object,
    // and is null when it holds none.
    static LiveRoomStatus* RoomStatus(ChatRoomService* service) { return service->roomStatus_.get(); }
    static void SetRegion(ChatRoomService* service, const RegionInfo& region) { service->region_ = region; }
    // This and the timer getters below return the id as it is at the call. A test must ask again
    // after each step to see a timer started, replaced or stopped.
    static uint64_t SelfAnchorCheckTimer(ChatRoomService* service) { return service->selfAnchorCheckTimer_; }
    static uint64_t PeriodicNotifyTimer(ChatRoomService* service) { return service->periodicNotifyTimer_; }
    static uint64_t RoomPollTimer(ChatRoomService* service) { return service->roomPollTimer_; }
    static uint64_t SecretHeartbeatTimer(ChatRoomService* service) { return service->secretHeartbeatTimer_; }
    static uint64_t AnchorReportTimer(ChatRoomService* service) { return service->anchorReportTimer_; }
    static uint64_t SleepWatchTimer(ChatRoomService* service) { return service->sleepWatchTimer_; }
    static uint64_t ViewerReportTimer(ChatRoomService* service) { return service->viewerReportTimer_; }
    static uint64_t PayRecheckTimer(ChatRoomService* service) { return service->payRecheckTimer_; }
    // Gives the service's own map, not a copy, so a test can plant or change entries as well as
    // read them.
    static std::map<std::string, uint32_t>& FreeViewTime(ChatRoomService* service) { return service->freeViewTime_; }
    // Adds both kinds of report: two for viewers and one for the anchor give 3, and 0 means that
    // neither kind is waiting.
    static size_t ReportsInFlight(ChatRoomService* service) {
        return service->viewerInFlight_.size() + service->anchorInFlight_.size();
    }
    static void CheckIsSelfAnchorPlay(ChatRoomService* service) { service->CheckIsSelfAnchorPlay(); }
    // Replies from now on find the service gone, as after its release.
    static void Expire(ChatRoomService* service) { service->alive_.Invalidate(); }
    static int SelfCheckNetFailures(ChatRoomService* service) { return service->selfCheckNetFailures_; }
    // Tells only whether the chosen check object exists, not how far its check has come.
    static bool HasPrepareCheck(ChatRoomService* service, bool anchor) {
        return anchor ? service->anchorCheck_ != nullptr : service->viewerCheck_ != nullptr;
    }
    // Every timer id the service keeps.
    static std::vector<uint64_t*> Timers(ChatRoomService* service) {
        // These are addresses of the fields, so a test can write an id as well as read it, and
        // they end with the service. The list is kept by hand: a timer field added to the service
        // must be added here too, or tests that walk the list will miss it.
        return {&service->roomPollTimer_,
                &service->selfAnchorCheckTimer_,
                &service->viewerApplyCheckTimer_,
                &service->viewerInviteCheckTimer_,
                &service->durationMonitorTimer_,
                &service->anchorReportTimer_,
                &service->viewerReportTimer_,
                &service->secretHeartbeatTimer_,
                &service->periodicNotifyTimer_,
                &service->payRecheckTimer_,
                &service->sleepWatchTimer_,
                &service->countersOnceTimer_,
                &service->ratingTimer_};
    }
};
