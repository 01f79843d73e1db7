// Asks the platform once an hour whether the room the user sits in still exists, and tells its owner (the chat-room
// service) through RoomDeleted when the platform says it is gone. Started after each room entry, stopped when the
// user leaves.
//
// Not built yet: the hourly report itself (a tick only logs).
//
// Threads: UI thread only; the timer ticks there.
#pragma once

#include <cstdint>
#include <string>

#include "Module/HandlerList.h"
#include "base/ThreadChecker.h"

class ITimer;

class LiveRoomStatus {
public:
    // The report's interval: the first report goes one interval after entry.
    static constexpr int kReportIntervalMs = 3'600'000;

    LiveRoomStatus();
    ~LiveRoomStatus();
    LiveRoomStatus(const LiveRoomStatus&) = delete;
    LiveRoomStatus& operator=(const LiveRoomStatus&) = delete;

    // Starts (or restarts) the hourly report; at most one timer runs.
    void EnterRoom();
    // Stops the report and forgets the room.
    void LeaveRoom();
    // Kills the timer if one runs.
    void Stop();

    const std::string& RoomId() const { return roomId_; }
    uint64_t TimerId() const { return timerId_; }

    // Fired with the room id when the platform reports the room gone.
    HandlerList<void(std::string)> RoomDeleted;

private:
    void OnTick();

    std::string roomId_;
    uint64_t timerId_ = 0;
    ITimer* timer_ = nullptr;
    VK_THREAD_CHECKER(ownerThread_);
};
