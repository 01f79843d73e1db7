// The timer service module: thread timers with tick counts and completions over the platform's thread timers,
// the server-following time stamp, and the day check that fires the day-changed event.
//
// Threads: a timer is set, fired and killed on one thread, and only that thread touches its timer map (the maps'
// table is guarded by a lock). Maps are keyed by the thread's own record (a thread-local object), which drops the
// thread's map from the table when the thread ends. The server clock pair is written and read under one lock, from any
// thread. Load, the start-up task, the day check and the query replies run on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Module/ModuleSingleton.h"
#include "Service/Timer/ITimer.h"
#include "win/Message.h"

class IApp;
class ITrd;
class IHttpClient;
class IUserSession;

class TimerService : public ModuleSingleton<TimerService, ITimer> {
public:
    uint64_t SetTimer(int intervalMs, int ticks, TickFunc tick, DoneFunc done) override;
    uint64_t SetTimer(int intervalMs, int ticks, TickFunc tick) override;
    uint64_t SetRepeatTimer(int intervalMs, TickFunc tick) override;
    uint64_t SetOnceTimer(int intervalMs, TickFunc tick) override;
    void KillTimer(uint64_t timerId) override;
    void DropThreadTimers() override;
    uint64_t GetServerTimeStamp() override;
    void QueryServerTime(ResultCallback done) override;

    void Load() override;

    // Subscribed to the application's start-up event: posts the day-check start to the UI thread.
    void OnStartUp();
    // Compares the local date now with the last check's and fires the day-changed event when it moved on.
    void DayCheck();

    // Threads whose timer maps the service holds now (tests).
    size_t ThreadMapCount() const;

    // The timer maps of the threads, by thread record; shared (weakly) with the records, which outlive the service.
    struct Table;

private:
    friend class ModuleSingleton<TimerService, ITimer>;
    TimerService();
    ~TimerService() override;

    struct TimerInfo {
        uint64_t id = 0;
        int ticks = 0;
        int maxTicks = -1;  // -1: unlimited
        TickFunc tick;
        DoneFunc done;
    };
    using TimerMap = std::map<uint64_t, std::unique_ptr<TimerInfo>>;

    uint64_t AddTimer(win::UINT intervalMs, int maxTicks, TickFunc tick, DoneFunc done);
    // The calling thread's timer map; made when `create` is set, else null when the thread never set a timer.
    TimerMap* ThreadMap(bool create);
    static void TimerProc(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD);
    void OnTimer(uint64_t id);

    std::shared_ptr<Table> table_;

    IApp* app_ = nullptr;
    IUserSession* session_ = nullptr;
    IHttpClient* http_ = nullptr;
    ITrd* trd_ = nullptr;

    uint64_t dayTimer_ = 0;

    std::mutex clockMutex_;
    bool serverKnown_ = false;
    int64_t serverMs_ = 0;    // the server's time at localTick_
    uint64_t localTick_ = 0;  // a win::NowMs value

    uint64_t lastCheck_ = 0;  // the last day check's time stamp (UI thread)
};
