// The timer service: timer maps per thread, the shared timer procedure, the server clock and the day check.
#include "Service/Timer/TimerService.h"

#include <json/json.h>
#include <time.h>

#include <atomic>
#include <unordered_map>
#include <vector>

#include "Module/InvokeResult.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "win/Clock.h"

namespace {

constexpr char kServerTimePath[] = "/learn/app/getGlobalTimestamp.do";
constexpr int kServerTimeTimeoutSec = 15;
// Thirty minutes between checks, so a date change is noticed up to about half an hour and five
// seconds after local midnight.
constexpr int kDayCheckIntervalMs = 1800000;
// The wait between asking for the server's time and reading the clock. It is shorter than the
// 15-second request timeout, so a slow reply can arrive after the check, which then uses the clock
// as it stood.
constexpr int kDayCheckDelayMs = 5000;
constexpr char kOk[] = "ok";
constexpr char kServerError[] = "服务器错误";
constexpr char kNetworkError[] = "网络异常";
constexpr char kJsonError[] = "json格式错误";
constexpr char kUnzipError[] = "unzip错误";
constexpr char kStartUpLine[] = "enter TimerService.OnStartUp";
constexpr char kStampLine[] = "now tick: %ld\tlast tick: %ld\tnowTime: %lld";
constexpr char kQueriedLine[] = "OnQueryServerTime. ServerTime = %s, LocalTime = %s";
constexpr char kDayChangedLine[] = "day changed now : %lld  last : %lld";
constexpr char kDateFormat[] = "%Y-%m-%d %H:%M:%S";

// The live service, for the timer procedure (all timers of all threads share it).
std::atomic<TimerService*> g_service{nullptr};

// Codes 4, 3, 6 and 10 get fixed texts and the reply is not looked at. Any other code takes the
// reply's "message". The isObject test comes first because JsonCpp does not allow a lookup by name
// on an array or a string.
std::string ReplyErrorText(int code, const Json::Value& reply) {
    switch (code) {
        case 4:
            return kServerError;
        case 3:
            return kNetworkError;
        case 6:
            return kJsonError;
        case 10:
            return kUnzipError;
        default:
            return reply.isObject() && reply["message"].isConvertibleTo(Json::stringValue) ? reply["message"].asString()
                                                                                           : std::string();
    }
}

std::string LocalTimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    char text[64];
    strftime(text, sizeof text, kDateFormat, &local);
    return text;
}

// The date in the machine's own time zone, so the day turns at local midnight even though the
// stamp follows the server. The division drops the milliseconds, as time_t counts seconds.
struct tm LocalDate(uint64_t ms) {
    const time_t t = static_cast<time_t>(ms / 1000);
    struct tm local {};
    localtime_r(&t, &local);
    return local;
}

}  // namespace

// The timer maps of the threads. A map is found by the thread's record and used by its thread alone.
struct TimerService::Table {
    // Guards finding, adding and removing whole maps, not the timers inside them. It is not held
    // while a timer function runs, so those functions can set and kill timers without a deadlock.
    std::mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<TimerMap>> maps;

    // Takes the map of `record` out of the table (destroyed by the caller, on the record's thread).
    std::unique_ptr<TimerMap> Take(const void* record) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = maps.find(record);
        if (it == maps.end()) return nullptr;
        // Moved out before the erase, so the timers' functions are destroyed by the caller after
        // the lock is gone. A destructor in their captures may then call the timer service again.
        std::unique_ptr<TimerMap> map = std::move(it->second);
        maps.erase(it);
        return map;
    }
};

// The calling thread's own record: its address names the thread in the tables while the thread lives, and when the
// thread ends it takes the thread's maps out of every table still there, so no later thread finds them.
class TimerThreadRecord {
public:
    // A table whose service is gone no longer locks and is skipped. A table listed twice does no
    // harm, because the second Take finds nothing.
    ~TimerThreadRecord() {
        for (const auto& weak : tables_) {
            if (auto table = weak.lock()) table->Take(this);  // the timers' functions go on this thread
        }
    }
    // Drops entries of destroyed tables first, so the list does not grow on a thread that outlives
    // several services.
    void Joined(const std::shared_ptr<TimerService::Table>& table) {
        std::erase_if(tables_, [](const auto& weak) { return weak.expired(); });
        tables_.push_back(table);
    }

private:
    // Weak, so a long-lived thread does not keep the table of a destroyed service alive.
    std::vector<std::weak_ptr<TimerService::Table>> tables_;
};

namespace {
thread_local TimerThreadRecord t_timerRecord;
}  // namespace

TimerService::TimerService() : table_(std::make_shared<Table>()) { g_service.store(this); }

// Clears the global pointer only if it still names this object, so a newer service that has stored
// itself stays reachable. TimerProc ignores ticks that find null.
TimerService::~TimerService() {
    TimerService* self = this;
    g_service.compare_exchange_strong(self, nullptr);
}

// The returned pointer is used without the lock. That works because only the calling thread adds
// or removes its own entry, and because the map sits behind a unique_ptr, so it stays put when
// other threads' inserts rehash the table.
TimerService::TimerMap* TimerService::ThreadMap(bool create) {
    const void* record = &t_timerRecord;
    {
        std::lock_guard<std::mutex> lock(table_->mutex);
        auto it = table_->maps.find(record);
        if (it != table_->maps.end()) return it->second.get();
        if (!create) return nullptr;
    }
    // The lock is released in between, yet no other thread can insert this key. Joining comes
    // before the insert so that a map in the table always has a record that will remove it.
    t_timerRecord.Joined(table_);
    std::lock_guard<std::mutex> lock(table_->mutex);
    return table_->maps.emplace(record, std::make_unique<TimerMap>()).first->second.get();
}

// The map leaves the table before the platform timers are killed, so a tick that is still
// delivered finds no map in OnTimer and does nothing. The functions are destroyed on return,
// outside the lock.
void TimerService::DropThreadTimers() {
    std::unique_ptr<TimerMap> map = table_->Take(&t_timerRecord);
    if (!map) return;
    for (const auto& [id, info] : *map) win::KillTimer(nullptr, id);
}

size_t TimerService::ThreadMapCount() const {
    std::lock_guard<std::mutex> lock(table_->mutex);
    return table_->maps.size();
}

uint64_t TimerService::AddTimer(win::UINT intervalMs, int maxTicks, TickFunc tick, DoneFunc done) {
    // Without a window the platform chooses the id, so the timer has to exist before its record
    // can be stored under that id. No tick can come in between, because ticks need this thread's
    // message loop.
    const uint64_t id = win::SetTimer(nullptr, 0, intervalMs, &TimerService::TimerProc);
    if (id == 0) return 0;
    auto info = std::make_unique<TimerInfo>();
    info->id = id;
    info->maxTicks = maxTicks;
    info->tick = std::move(tick);
    info->done = std::move(done);
    (*ThreadMap(true))[id] = std::move(info);
    return id;
}

uint64_t TimerService::SetTimer(int intervalMs, int ticks, TickFunc tick, DoneFunc done) {
    // Also keeps the cast below from turning a negative interval into a huge unsigned one.
    if (intervalMs <= 0 || ticks <= 0) return 0;
    return AddTimer(static_cast<win::UINT>(intervalMs), ticks, std::move(tick), std::move(done));
}

uint64_t TimerService::SetTimer(int intervalMs, int ticks, TickFunc tick) {
    return SetTimer(intervalMs, ticks, std::move(tick), DoneFunc());
}

uint64_t TimerService::SetRepeatTimer(int intervalMs, TickFunc tick) {
    if (intervalMs <= 0) return 0;
    // The count of -1 fails OnTimer's maxTicks >= 0 test, so this timer never finishes by itself.
    return AddTimer(static_cast<win::UINT>(intervalMs), -1, std::move(tick), DoneFunc());
}

uint64_t TimerService::SetOnceTimer(int intervalMs, TickFunc tick) {
    // Unchecked, as the platform call takes it: the layer clamps it (0 fires after 10 ms).
    return AddTimer(static_cast<win::UINT>(intervalMs), 1, std::move(tick), DoneFunc());
}

void TimerService::KillTimer(uint64_t timerId) {
    if (timerId == 0) return;
    TimerMap* map = ThreadMap(false);
    if (!map) return;
    auto it = map->find(timerId);
    if (it == map->end()) return;
    // Keeps the record alive until the function returns. Its captures are then destroyed when the
    // map is no longer being changed, so their destructors may set or kill timers.
    std::unique_ptr<TimerInfo> info = std::move(it->second);
    map->erase(it);
    win::KillTimer(nullptr, timerId);
}

// The platform passes only an id, so the service comes from the global pointer and the right map
// from the thread the call runs on.
void TimerService::TimerProc(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    TimerService* self = g_service.load();
    if (self) self->OnTimer(id);
}

// Counts the tick, retires the timer if this was its last, then calls out. With maxTicks 3, ticks
// 1 and 2 only call the tick function; the third removes the timer first, then calls the tick
// function and the completion.
void TimerService::OnTimer(uint64_t id) {
    TimerMap* map = ThreadMap(false);
    if (!map) return;
    auto it = map->find(id);
    if (it == map->end()) return;
    TimerInfo& info = *it->second;
    ++info.ticks;
    // Copies, because the tick function may kill its own timer and so destroy the record while it
    // is still running.
    TickFunc tick = info.tick;
    DoneFunc done = info.done;
    std::unique_ptr<TimerInfo> finished;
    if (info.maxTicks >= 0 && info.ticks >= info.maxTicks) {
        win::KillTimer(nullptr, id);
        finished = std::move(it->second);
        map->erase(it);  // before the tick runs: the tick may set or kill timers
    }
    if (tick) tick(id);
    if (finished && done) done();
}

// Adds the local time passed since the last successful query to the stored server time. With
// server 1000000 at tick 5000, a call at 7500 returns 1002500. Without a known server time it
// returns the local clock.
uint64_t TimerService::GetServerTimeStamp() {
    const uint64_t now = win::NowMs();
    bool known;
    int64_t server;
    uint64_t tick;
    {
        // The pair is copied under one lock, so a reply arriving on the UI thread cannot mix the
        // server time of one query with the tick of another.
        std::lock_guard<std::mutex> lock(clockMutex_);
        known = serverKnown_;
        server = serverMs_;
        tick = localTick_;
    }
    // The clock was read before the lock, so a reply in between may have stored a later tick. The
    // unsigned subtraction would then wrap, and the local clock is used instead.
    if (known && now >= tick) {
        const uint64_t stamp = static_cast<uint64_t>(server) + (now - tick);
        if (stamp != 0) {
            VKLOG_INFO(nullptr, kStampLine, static_cast<long>(now), static_cast<long>(tick),
                       static_cast<long long>(stamp));
            return stamp;
        }
    }
    return static_cast<uint64_t>(GetLocalTimeMs());
}

void TimerService::QueryServerTime(ResultCallback done) {
    // Taken before the request goes out, since the reply handler measures the round trip from it.
    const uint64_t t0 = win::NowMs();
    if (!http_) {
        InvokeResult(done, 1, std::string());
        return;
    }
    base::Url url;
    url.SetPath(kServerTimePath);
    HttpContext* context = session_ ? session_->GetAppContext(1) : nullptr;
    http_->JsonApi(
        url, std::string(),
        [this, t0, done](int code, Json::Value& reply) {
            if (code != 0) {
                InvokeResult(done, code, ReplyErrorText(code, reply));
                return;
            }
            const uint64_t half = (win::NowMs() - t0) / 2;
            const Json::Value& stampValue = reply.isObject() && reply["body"].isObject() ? reply["body"]["timestamp"]
                                                                                         : Json::Value::nullSingleton();
            // A JSON number converts to text as well, so the stamp may arrive as a number or as a
            // string.
            const uint64_t ts =
                stampValue.isConvertibleTo(Json::stringValue) ? base::TextToUInt64(stampValue.asString()) : 0;
            if (ts == 0) {  // no usable time stamp: keep the clock we have
                InvokeResult(done, 6, kJsonError);
                return;
            }
            int64_t server;
            uint64_t tick;
            {
                std::lock_guard<std::mutex> lock(clockMutex_);
                serverKnown_ = true;
                serverMs_ = static_cast<int64_t>(ts - half);
                localTick_ = t0 + half;
                server = serverMs_;
                tick = localTick_;
            }
            VKLOG_INFO(nullptr, kQueriedLine, LocalTimeText(server / 1000).c_str(),
                       LocalTimeText(static_cast<int64_t>(tick / 1000)).c_str());
            InvokeResult(done, 0, kOk);
        },
        context, kServerTimeTimeoutSec);
}

void TimerService::Load() {
    app_ = Get<IApp>();
    trd_ = Get<ITrd>();
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    if (app_) {
        app_->StartUpEvent += [this] { OnStartUp(); };
        // KillTimer looks only in the calling thread's map, so this works only when the event
        // fires on the UI thread, where dayTimer_ was set. If start-up never ran, the id is 0 and
        // is ignored.
        app_->QuitEvent += [this] { KillTimer(dayTimer_); };
    }
}

void TimerService::OnStartUp() {
    VKLOG_INFO(nullptr, kStartUpLine);
    if (!trd_) return;
    // Posted because a timer belongs to the thread that sets it. Set here directly, the day check
    // would run on whichever thread fired the start-up event.
    trd_->Post(
        ITrd::kUiThread,
        [this](void*) {
            dayTimer_ = SetRepeatTimer(kDayCheckIntervalMs, [this](uint64_t) {
                QueryServerTime(ResultCallback());
                SetOnceTimer(kDayCheckDelayMs, [this](uint64_t) { DayCheck(); });
            });
            QueryServerTime(ResultCallback());
            // The first round only records a stamp. Comparing against the initial 0, a date around
            // 1970, would report a day change at every start. The first real DayCheck follows with
            // the first repeat tick, half an hour later.
            SetOnceTimer(kDayCheckDelayMs, [this](uint64_t) { lastCheck_ = GetServerTimeStamp(); });
        },
        nullptr);
}

void TimerService::DayCheck() {
    const uint64_t now = GetServerTimeStamp();
    const struct tm today = LocalDate(now);
    const struct tm last = LocalDate(lastCheck_);
    // All three fields are needed: 15 January and 15 February share the day of the month. A last
    // check at 23:50 and one now at 00:20 differ in tm_mday and fire the event.
    if (today.tm_year != last.tm_year || today.tm_mon != last.tm_mon || today.tm_mday != last.tm_mday) {
        VKLOG_INFO(nullptr, kDayChangedLine, static_cast<long long>(now), static_cast<long long>(lastCheck_));
        DayChangedEvent.Fire();
    }
    lastCheck_ = GetServerTimeStamp();
}
