/*
 * Tests the timer service under a manual clock, so ticks come at exact times and without real
 * delays. The fixture moves the clock and then pumps messages, which runs the due timers of the
 * test thread. Doubles stand in for the app, the HTTP client and the user session: tests answer
 * server-time queries by hand and fire the app's start and quit events themselves. Timers belong
 * to the thread that set them, so tests with a second thread either run a message loop there or
 * let the thread end to see its timers dropped.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Thread/ThreadService.h"
#include "Service/Timer/TimerService.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Doubles/FakeHttpClient.h"
#include "src/Service/Doubles/FakeUserSession.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "win/Clock.h"
#include "win/Message.h"

namespace {

using trdtest::PumpOnce;

// Local time (the process's zone) as ms since 1970.
uint64_t LocalMs(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    // The tm structure counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    t.tm_isdst = -1;
    // The seconds are widened to 64 bits before the multiplication, so the milliseconds do not
    // overflow.
    return static_cast<uint64_t>(mktime(&t)) * 1000;
}

class TimerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A baseline, since timers from earlier tests may still be held by this thread; later
        // checks compare against it instead of zero.
        timersBefore_ = win::test::TimerCount(win::GetCurrentThreadId());
        timer_ = Get<ITimer>();
        ASSERT_NE(timer_, nullptr);
    }
    void TearDown() override { ModuleManager::Free(); }

    // Moves the clock on and runs the timers that came due on this thread.
    void Advance(uint64_t ms) {
        clock_->Advance(ms);
        // Pumps the calling thread alone. Timers of another thread need that thread's own message
        // loop.
        PumpOnce();
    }
    // Hands out the double whose recorded requests the tests inspect and answer.
    FakeHttpClient& Http() { return *FakeHttpClient::Create(); }

    // Declared first, so the manual clock is in place before the modules are registered and
    // outlasts the members below.
    win::ScopedManualClock clock_{1'000'000, 1'700'000'000'000};
    ModuleManager::TestScope scope_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<FakeHttpClient> httpRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    ModuleRegistrar<TimerService> timerRow_;
    ModuleRegistrar<FakeUserSession> sessionRow_;
    ITimer* timer_ = nullptr;
    size_t timersBefore_ = 0;  // platform timers this thread holds from earlier tests of the process
};

TEST_F(TimerServiceTest, CountedTimerTicksThenCompletesOnceAndIsGone) {
    std::vector<uint64_t> ticks;
    int completions = 0;
    const uint64_t id = timer_->SetTimer(
        100, 3, [&](uint64_t tid) { ticks.push_back(tid); },
        [&] {
            EXPECT_EQ(ticks.size(), 3u);  // right after the last tick
            ++completions;
        });
    ASSERT_NE(id, 0u);
    // The id must fit into 32 bits.
    EXPECT_EQ(id >> 32, 0u);
    Advance(99);
    EXPECT_TRUE(ticks.empty());
    // The clock reads 99 ms here. The five steps give ticks at 199, 299 and 399 ms, and the last
    // two steps must give none.
    for (int i = 0; i < 5; ++i) Advance(100);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{id, id, id}));
    EXPECT_EQ(completions, 1);
    // The finished timer has also released its platform timer, without a call to KillTimer.
    EXPECT_EQ(win::test::TimerCount(win::GetCurrentThreadId()), timersBefore_);
    timer_->KillTimer(id);  // does nothing
    Advance(1000);
    EXPECT_EQ(completions, 1);
}

TEST_F(TimerServiceTest, ATickThatKillsItsOwnTimerGetsNoMoreTicksAndNoCompletion) {
    int repeatTicks = 0;
    // Captured by reference because the id is known only once SetRepeatTimer returns. No tick can
    // come before that, as ticks need a pump.
    uint64_t repeatId = 0;
    repeatId = timer_->SetRepeatTimer(50, [&](uint64_t id) {
        EXPECT_EQ(id, repeatId);
        if (++repeatTicks == 2) timer_->KillTimer(id);
    });
    int countedTicks = 0;
    bool completed = false;
    timer_->SetTimer(
        50, 5,
        [&](uint64_t id) {
            if (++countedTicks == 2) timer_->KillTimer(id);
        },
        [&] { completed = true; });
    // 500 ms would be enough for ten repeat ticks and for all five counted ticks with the
    // completion, so stopping at 2 is due to the kill.
    for (int i = 0; i < 10; ++i) Advance(50);
    EXPECT_EQ(repeatTicks, 2);
    EXPECT_EQ(countedTicks, 2);
    EXPECT_FALSE(completed);
}

TEST_F(TimerServiceTest, NonPositiveIntervalsAndCountsSetNothing) {
    auto tick = [](uint64_t) {};
    EXPECT_EQ(timer_->SetRepeatTimer(0, tick), 0u);
    EXPECT_EQ(timer_->SetRepeatTimer(-5, tick), 0u);
    EXPECT_EQ(timer_->SetTimer(0, 3, tick), 0u);
    EXPECT_EQ(timer_->SetTimer(100, 0, tick), 0u);
    EXPECT_EQ(timer_->SetTimer(100, -1, tick, [] {}), 0u);
    EXPECT_EQ(timer_->SetTimer(-1, 1, tick, [] {}), 0u);
    // The refused calls must not leave a platform timer behind either.
    EXPECT_EQ(win::test::TimerCount(win::GetCurrentThreadId()), timersBefore_);
    // Killing the "no timer" id 0 or an id that was not handed out must do no harm.
    timer_->KillTimer(0);
    timer_->KillTimer(12345);
}

TEST_F(TimerServiceTest, OnceTimerPassesItsIntervalUncheckedAndZeroFiresAfterTenMs) {
    int fired = 0;
    // Unlike the repeating and counted timers, this one accepts an interval of 0. It then fires at
    // 10 ms: nothing at 9, one tick at 10, and none in the 100 ms after.
    EXPECT_NE(timer_->SetOnceTimer(0, [&](uint64_t) { ++fired; }), 0u);
    Advance(9);
    EXPECT_EQ(fired, 0);
    Advance(1);
    EXPECT_EQ(fired, 1);
    Advance(100);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerServiceTest, OnlyTheSettingThreadCanKillATimerAndTimersFireOnTheirOwnThreads) {
    std::vector<uint32_t> mainTicks;
    const uint64_t mainId =
        timer_->SetRepeatTimer(100, [&](uint64_t) { mainTicks.push_back(win::GetCurrentThreadId()); });
    // Joined before the clock moves, so the main tick checked below proves that the foreign kill
    // had no effect.
    std::thread([&] { timer_->KillTimer(mainId); }).join();  // not this thread's timer: nothing happens

    std::atomic<int> workerTicks{0};
    std::atomic<uint32_t> workerTickThread{0};
    std::promise<uint32_t> started;
    std::thread worker([&] {
        timer_->SetRepeatTimer(100, [&](uint64_t) {
            workerTickThread = win::GetCurrentThreadId();
            ++workerTicks;
        });
        // Set after the timer exists, so the test cannot advance the clock too early for it.
        started.set_value(win::GetCurrentThreadId());
        trdtest::RunLoop();
    });
    const uint32_t workerTid = started.get_future().get();
    // Lets the worker settle in its message loop before time moves. The second wait, after the
    // advance, lets it handle the tick and block again before its counters are read.
    ASSERT_TRUE(clock_->WaitForBlocked(1));
    clock_->Advance(100);
    ASSERT_TRUE(clock_->WaitForBlocked(1));
    PumpOnce();
    EXPECT_EQ(workerTicks.load(), 1);
    EXPECT_EQ(workerTickThread.load(), workerTid);
    EXPECT_EQ(mainTicks, std::vector<uint32_t>{win::GetCurrentThreadId()});
    // WM_QUIT makes GetMessage return 0, which ends RunLoop and lets the join finish.
    win::PostThreadMessage(workerTid, win::WM_QUIT, 0, 0);
    worker.join();
    timer_->KillTimer(mainId);
}

TEST_F(TimerServiceTest, ServerTimeFollowsTheReplyFromTheMidpointOfTheQuery) {
    EXPECT_EQ(timer_->GetServerTimeStamp(), static_cast<uint64_t>(win::WallMs()));  // no query yet: the wall clock
    ModuleManager::LoadAll();
    std::vector<std::pair<int, std::string>> results;
    timer_->QueryServerTime([&](int code, std::string text) { results.push_back({code, text}); });
    ASSERT_EQ(Http().requests.size(), 1u);
    const auto& request = Http().requests[0];
    EXPECT_EQ(request.path, "/learn/app/getGlobalTimestamp.do");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.context, FakeUserSession::AppContext());
    EXPECT_EQ(request.timeoutSec, 15);

    const uint64_t serverT = 1'800'000'000'000;
    clock_->Advance(200);
    Http().Reply(0, 0, R"({"code":"0","body":{"timestamp":"1800000000000"}})");
    EXPECT_EQ(results, (std::vector<std::pair<int, std::string>>{{0, "ok"}}));
    // The query took 200 ms of clock time, yet the stamp equals serverT at the moment of the
    // reply; none of the 200 ms is added.
    EXPECT_EQ(timer_->GetServerTimeStamp(), serverT);  // the reply's own millisecond: the server time
    clock_->Advance(1000);
    EXPECT_EQ(timer_->GetServerTimeStamp(), serverT + 1000);

    // Failed queries report their text and leave the clock alone.
    struct Case {
        int code;
        const char* reply;
        const char* text;
    };
    // Codes 4, 3, 6 and 10 have fixed texts, while code 7 passes on the message from the reply.
    // The last case succeeds at HTTP level but has no timestamp, so it is reported as code 6.
    const Case failures[] = {{4, "{}", "服务器错误"},
                             {3, "{}", "网络异常"},
                             {6, "{}", "json格式错误"},
                             {10, "{}", "unzip错误"},
                             {7, R"({"message":"账号已停用"})", "账号已停用"},
                             {0, R"({"code":"0","body":{}})", "json格式错误"}};
    for (const Case& c : failures) {
        results.clear();
        timer_->QueryServerTime([&](int code, std::string text) { results.push_back({code, text}); });
        clock_->Advance(50);
        Http().Reply(Http().requests.size() - 1, c.code, c.reply);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].first, c.code == 0 ? 6 : c.code);
        EXPECT_EQ(results[0].second, c.text);
    }
    // Six cases of 50 ms add 300, so the stamp is serverT + 1300: time ran on through the failures
    // and no reply reset it.
    EXPECT_EQ(timer_->GetServerTimeStamp(), serverT + 1000 + 50 * std::size(failures));
}

TEST_F(TimerServiceTest, StartUpQueriesAtOnceAndChecksTheDayFiveSecondsAfterEveryHalfHourlyQuery) {
    ModuleManager::LoadAll();
    int dayChanges = 0;
    // Subscribed before the start event, so no day change can be missed.
    timer_->DayChangedEvent += [&] { ++dayChanges; };
    FakeApp::Create()->StartUpEvent.Fire();
    EXPECT_TRUE(Http().requests.empty());  // the start is posted to the UI thread
    PumpOnce();
    ASSERT_EQ(Http().requests.size(), 1u);  // a query at once
    const uint64_t start = LocalMs(2024, 3, 10, 23, 40, 0);
    // The stamp is a JSON number here and a string in the later reply; both forms must be
    // understood. Queries two and three stay unanswered, so the clock runs on from this reply.
    Http().Reply(0, 0, "{\"body\":{\"timestamp\":" + std::to_string(start) + "}}");
    Advance(5000);  // the last-check stamp (23:40:05)

    Advance(1800000 - 5000);  // 00:10:00 next day: the second query
    ASSERT_EQ(Http().requests.size(), 2u);
    EXPECT_EQ(dayChanges, 0);
    Advance(4999);
    EXPECT_EQ(dayChanges, 0);
    // The server time is now 00:10:05 on 11 March, while the last check was at 23:40:05 on 10
    // March.
    Advance(1);  // its day check: a new date
    EXPECT_EQ(dayChanges, 1);

    Advance(1800000);  // the third query, then a check on the same date
    ASSERT_EQ(Http().requests.size(), 3u);
    Advance(5000);
    EXPECT_EQ(dayChanges, 1);

    // The server's clock moves on exactly one month: same day of the month, new date.
    Advance(1800000);
    ASSERT_EQ(Http().requests.size(), 4u);
    // The date moves from 11 March to 11 April, so comparing the day of the month alone would miss
    // the change.
    Http().Reply(3, 0, "{\"body\":{\"timestamp\":\"" + std::to_string(LocalMs(2024, 4, 11, 0, 40, 0)) + "\"}}");
    Advance(5000);
    EXPECT_EQ(dayChanges, 2);

    // The quit event kills the day-check timer: no more queries.
    FakeApp::Create()->QuitEvent.Fire();
    // A full hour would hold two more half-hourly queries, so an unchanged count of 4 shows that
    // the timer is gone.
    Advance(1800000 * 2);
    EXPECT_EQ(Http().requests.size(), 4u);
    EXPECT_EQ(dayChanges, 2);
}

TEST_F(TimerServiceTest, ATimerOfAThreadThatLeftTheThreadServiceNeverFiresIntoItsNextWork) {
    ModuleManager::LoadAll();
    ITrd* trd = Get<ITrd>();
    // The database thread's name is freed, so that a thread of this test can take it, as a pool thread would.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
    // The name must be free before the worker can register it; the probe below turns false when
    // that has happened.
    ASSERT_TRUE(trd->QuitThread(ITrd::kDbThread));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !trd->Post(ITrd::kDbThread, nullptr, nullptr); }));

    std::atomic<int> staleTicks{0};
    std::promise<uint32_t> ready;
    std::promise<void> marker;
    std::thread worker([&] {
        EXPECT_TRUE(trd->RegThread(ITrd::kDbThread));
        // Left running on purpose: unregistering the name has to remove it, with no KillTimer
        // call.
        timer_->SetRepeatTimer(100, [&](uint64_t) { ++staleTicks; });
        EXPECT_TRUE(trd->UnregThread(ITrd::kDbThread));
        // The same kernel thread now serves as a new database thread. Its own timer, due with the old one and set
        // after it, fires after any tick of the old one would have.
        EXPECT_TRUE(trd->RegThread(ITrd::kDbThread));
        timer_->SetOnceTimer(100, [&](uint64_t) { marker.set_value(); });
        // Set once both timers exist, so the advance below makes the old and the new one due
        // together, if the old one still existed.
        ready.set_value(win::GetCurrentThreadId());
        trdtest::RunLoop();
        trd->UnregThread(ITrd::kDbThread);
    });
    const uint32_t workerTid = ready.get_future().get();
    std::future<void> markerFired = marker.get_future();
    clock_->Advance(100);
    // A wait in real time: the manual clock has already moved, and the worker handles the tick in
    // its own loop.
    ASSERT_EQ(markerFired.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The marker fires after any stale tick would have, so zero at this point is conclusive and
    // not merely early.
    EXPECT_EQ(staleTicks.load(), 0) << "the timer set before the thread unregistered went with its name";
    win::PostThreadMessage(workerTid, win::WM_QUIT, 0, 0);
    worker.join();
}

TEST_F(TimerServiceTest, ATimerMapEndsWithItsThreadAndUnregisteringDropsItsTimers) {
    const size_t before = static_cast<TimerService*>(timer_)->ThreadMapCount();
    std::thread([&] {
        // The thread ends without killing this timer, so the map's removal has to come from the
        // thread ending.
        EXPECT_NE(timer_->SetRepeatTimer(100, [](uint64_t) {}), 0u);
        EXPECT_EQ(static_cast<TimerService*>(timer_)->ThreadMapCount(), before + 1);
    }).join();
    EXPECT_EQ(static_cast<TimerService*>(timer_)->ThreadMapCount(), before) << "the ended thread's map is gone";

    // Dropping kills the platform's timers of this thread too, without ticks.
    int ticks = 0;
    timer_->SetRepeatTimer(100, [&](uint64_t) { ++ticks; });
    timer_->SetTimer(
        50, 3, [&](uint64_t) { ++ticks; }, [&] { ++ticks; });
    // One platform timer for the repeating timer and one for the counted timer.
    EXPECT_EQ(win::test::TimerCount(win::GetCurrentThreadId()), timersBefore_ + 2);
    timer_->DropThreadTimers();
    EXPECT_EQ(win::test::TimerCount(win::GetCurrentThreadId()), timersBefore_);
    EXPECT_EQ(static_cast<TimerService*>(timer_)->ThreadMapCount(), before);
    Advance(1000);
    // The completion also counts into ticks, so zero shows that dropping the counted timer does
    // not complete it.
    EXPECT_EQ(ticks, 0);
    // The thread sets timers again afterwards as a new thread would.
    timer_->SetOnceTimer(10, [&](uint64_t) { ++ticks; });
    Advance(10);
    EXPECT_EQ(ticks, 1);
}

}  // namespace
