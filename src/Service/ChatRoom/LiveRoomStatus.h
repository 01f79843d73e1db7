// Asks the platform once an hour whether the room the user sits in still exists, and tells its owner (the chat-room
// service) through RoomDeleted when the platform says it is gone. Started after each room entry, stopped when the
// user leaves. A failed report is tried again after a second, at most three times; the retries stop with the room
// they serve (Stop and LeaveRoom cancel them, and a late reply for a room no longer reported does nothing).
//
// Threads: UI thread only; the timers tick there and the HTTP service answers there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Module/HandlerList.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class ITimer;

class LiveRoomStatus {
public:
    // The report's interval: the first report goes one interval after entry.
    static constexpr int kReportIntervalMs = 3'600'000;
    // Retries after a failed report, and the delay before each.
    static constexpr int kRetries = 3;
    static constexpr int kRetryDelayMs = 1000;
    // One request's time limit, in seconds.
    static constexpr int kRequestTimeoutSec = 15;
    // The report's endpoint.
    static constexpr const char* kPath = "/learn/app/clientapi/live/liveroomStatus.do";

    // (code, text): code 0 when the platform answered.
    using Completion = std::function<void(int, std::string)>;

    LiveRoomStatus();
    ~LiveRoomStatus();
    LiveRoomStatus(const LiveRoomStatus&) = delete;
    LiveRoomStatus& operator=(const LiveRoomStatus&) = delete;

    // Starts (or restarts) the hourly report; at most one timer runs.
    void EnterRoom();
    // Stops the report and forgets the room.
    void LeaveRoom();
    // Kills the hourly timer and any armed retry.
    void Stop();

    // Sends one report for `roomId`; a failure is tried again `retriesLeft` more times.
    void Report(int retriesLeft, std::string roomId);
    // The request itself; `done` gets (code, empty text).
    void PostStatus(std::string roomId, Completion done);

    const std::string& RoomId() const { return roomId_; }
    uint64_t TimerId() const { return timerId_; }
    uint64_t RetryTimerId() const { return retryTimerId_; }

    // Fired with the room id when the platform reports the room gone.
    HandlerList<void(std::string)> RoomDeleted;

private:
    void OnTick();
    void KillRetry();

    std::string roomId_;
    uint64_t timerId_ = 0;
    uint64_t retryTimerId_ = 0;
    ITimer* timer_ = nullptr;
    // Ends the retries and replies handed out before a Stop or destruction.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
