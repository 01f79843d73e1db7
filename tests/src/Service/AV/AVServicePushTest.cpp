// The service's stream pushes: refusals outside a room, the immediate answers by push state, the settling of the
// camera and second push states, a stop that waits for a start, the events of a push the back end breaks, a first
// answer of 8209, the media start's event and the threads the answers run on.
#include <atomic>
#include <list>
#include <map>

#include "src/LogCapture.h"
#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

// The meaning of this code depends on when it comes. As the first answer to a start it is a plain
// failure. From the same completion after a success it reports that the running push broke.
constexpr int kBroken = NS_VelkanliveSdk::SdkCode::kStreamDisconnected;

// A manager whose push operations wait for the test; it records each call with its thread and keeps every completion,
// so a test can answer a started push again, as the SDK does when the back end breaks it.
class PushMgr : public AVDeviceMgrBase {
public:
    // The service writes this name into its disconnect log line, and the fixture uses it to check
    // that the switch of managers took place.
    const char* GetName() override { return "PushMgr"; }
    // Activation and deactivation answer at once on the calling thread, so a change of manager
    // needs no help from the test. The push operations below are held back instead.
    void OnActive(AVService*, ResultCallback done) override { done(0, "success"); }
    void OnDeactive(ResultCallback done) override { done(0, "success"); }
    void StartPushCameraStream(ResultCallback done) override { Keep("StartPushCameraStream", std::move(done)); }
    void StopPushCameraStream(ResultCallback done) override { Keep("StopPushCameraStream", std::move(done)); }
    void StartPushScreenStream(ResultCallback done) override { Keep("StartPushScreenStream", std::move(done)); }
    void StopPushScreenStream(ResultCallback done) override { Keep("StopPushScreenStream", std::move(done)); }
    void StartPushWindowStream(ResultCallback done) override { Keep("StartPushWindowStream", std::move(done)); }
    void StopPushWindowStream(ResultCallback done) override { Keep("StopPushWindowStream", std::move(done)); }
    void StartPushMediaStream(ResultCallback done) override { Keep("StartPushMediaStream", std::move(done)); }

    // Calls the newest completion of `op` on the calling thread.
    void Answer(const std::string& op, int code, const std::string& text) {
        // The completion is copied out and stays kept, so it can be called again later. It runs
        // after the lock is released: a completion that led to another push call on this thread
        // would otherwise lock the mutex twice. The operation must have been asked before, since
        // back() needs at least one entry.
        ResultCallback done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done = kept_[op].back();
        }
        done(code, text);
    }
    // Counts the calls since the manager was made. Answering removes nothing, so the number never
    // falls, and an operation not yet asked gives 0.
    int CallCount(const std::string& op) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(kept_[op].size());
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    // Runs on the thread on which the service calls the manager, while the test reads from its
    // own. That is why the calls, the counts and the thread list share one lock.
    void Keep(const std::string& op, ResultCallback done) {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_[op].push_back(std::move(done));
        threads_.push_back(std::this_thread::get_id());
    }
    std::mutex mutex_;
    std::map<std::string, std::vector<ResultCallback>> kept_;
    std::vector<std::thread::id> threads_;
};

using PushFn = void (IAVService::*)(ResultCallback);

// The name is more than a label for failures: it has to equal the string PushMgr passes to Keep,
// because tests look up calls and completions by it.
struct PushCase {
    const char* name;
    PushFn fn;
};

// Tests pick entries by index, so the order must stay: starts at 0, 2, 4 and 6, and the stop of
// each of the first three right after its start. The media push has no stop of its own here; it is
// stopped with the screen's.
const PushCase kAllPushes[] = {
    {"StartPushCameraStream", &IAVService::StartPushCameraStream},
    {"StopPushCameraStream", &IAVService::StopPushCameraStream},
    {"StartPushScreenStream", &IAVService::StartPushScreenStream},
    {"StopPushScreenStream", &IAVService::StopPushScreenStream},
    {"StartPushWindowStream", &IAVService::StartPushWindowStream},
    {"StopPushWindowStream", &IAVService::StopPushWindowStream},
    {"StartPushMediaStream", &IAVService::StartPushMediaStream},
};

// Puts the service inside a room with PushMgr as its current manager and collects the events in
// one list, so that a test can check their order as well as their number.
class PushTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        Started();
        ASSERT_EQ(Entered().code, 0);
        // The room manager's deactivation answers on the AV thread.
        std::atomic<bool> switched{false};
        // The change is made on the AV thread, and its answer may come there too. The flag is
        // therefore atomic, and SetUp must not return before it is set, because the callback
        // refers to a local.
        OnAv([&] { av->ChangeDeviceMgr(&mgr, [&](int, std::string) { switched = true; }); });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return switched.load(); }));
        ASSERT_EQ(CurrentName(), "PushMgr");
        av->OnRoomDisconnectEvent +=
            [this](int code, std::string text) { Event("disconnect:" + std::to_string(code) + ":" + text); };
        av->OnSharePushStop += [this] { Event("sharePushStop"); };
        av->OnDeviceOpened += [this](int bit) { Event("opened:" + std::to_string(bit)); };
    }

    // Calls `fn` and waits until the manager has been asked `op` for the `n`th time.
    void Ask(PushFn fn, const std::string& op, Result& r, int n = 1) {
        (av->*fn)(Into(r));
        // The service hands the operation to the AV thread, so the manager is asked after the call
        // has returned. Answering without this wait could find no completion. For a repeated
        // operation n must count the earlier calls too, or the wait ends at once.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return mgr.CallCount(op) >= n; })) << op;
    }
    // Answers `op` and pumps until `r` has its answer.
    void Settle(const std::string& op, int code, const std::string& text, Result& r) {
        // The completion runs here, on the test's thread. The caller's answer may still need a UI
        // task, which is what the wait lets run.
        mgr.Answer(op, code, text);
        ASSERT_TRUE(Wait(r)) << op;
    }
    // Starts the camera push and lets it succeed.
    void CameraPushing() {
        // This Result ends with the helper although the manager keeps the completion. That works
        // because a caller is answered once; a later answer to the same completion becomes an
        // event.
        Result r;
        Ask(&IAVService::StartPushCameraStream, "StartPushCameraStream", r);
        Settle("StartPushCameraStream", 0, "camera pushed", r);
        ASSERT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);
    }

    // Events fire on the UI thread only.
    void Event(std::string text) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread) << text;
        events.push_back(std::move(text));
    }

    // The service goes on using this manager after SetUp, so it must be a member and not a local
    // there.
    PushMgr mgr;
    std::vector<std::string> events;
};

TEST_F(AVServiceTest, EveryPushOutsideARoomAnswersRoomOperatorIsBlockingAtOnce) {
    Started();
    for (const PushCase& c : kAllPushes) {
        Result r;
        (av->*c.fn)(Into(r));
        // Nothing was pumped between the call and this check, so the refusal was given inside the
        // call, on the caller's own thread.
        EXPECT_EQ(r.calls, 1) << c.name << ": answered before it returns";
        EXPECT_EQ(r.code, -1) << c.name;
        EXPECT_EQ(r.text, "room operator is blocking") << c.name;
        EXPECT_EQ(r.thread, uiThread) << c.name;
    }
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);
    EXPECT_EQ(av->GetSharePushState(), 0);
}

// The immediate answers of each push while its state rests where the operation would leave it, and while it blocks.
TEST_F(PushTest, ImmediateAnswersByPushState) {
    struct Row {
        PushCase op;
        int code;
        const char* text;
    };
    // Both states stopped.
    for (const Row& row : {Row{kAllPushes[1], 0, "pushstream is stop"}, Row{kAllPushes[3], 0, "screen push is stop"},
                           Row{kAllPushes[5], 0, "window push is stop"}}) {
        Result r;
        (av->*row.op.fn)(Into(r));
        // These stops are waited for. The answers in the two tables further down must already be
        // there when the call returns.
        ASSERT_TRUE(Wait(r)) << row.op.name;
        EXPECT_EQ(r.code, row.code) << row.op.name;
        EXPECT_EQ(r.text, row.text) << row.op.name;
    }
    // Both pushes blocking: a start in flight for each.
    Result camera;
    Result screen;
    Ask(&IAVService::StartPushCameraStream, "StartPushCameraStream", camera);
    // Camera and second stream keep separate states, so both starts can be in flight together.
    Ask(&IAVService::StartPushScreenStream, "StartPushScreenStream", screen);
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_BLOCKING);
    EXPECT_EQ(av->GetSharePushState(), AVCAMERA_PUSH_BLOCKING);
    // The camera start answers a blocking state with code 0, the second stream's operations with
    // -9999. The camera stop is missing because it does not answer here: it waits for the start to
    // end.
    for (const Row& row :
         {Row{kAllPushes[0], 0, "pushstream is blocking"}, Row{kAllPushes[2], -9999, "screen is blocking"},
          Row{kAllPushes[3], -9999, "screen push is blocking"}, Row{kAllPushes[4], -9999, "window push is blocking"},
          Row{kAllPushes[5], -9999, "window push is blocking"}, Row{kAllPushes[6], -9999, "media file is not open"}}) {
        Result r;
        (av->*row.op.fn)(Into(r));
        EXPECT_EQ(r.calls, 1) << row.op.name;
        EXPECT_EQ(r.code, row.code) << row.op.name;
        EXPECT_EQ(r.text, row.text) << row.op.name;
    }
    // Both pushing.
    Settle("StartPushCameraStream", 0, "ok", camera);
    Settle("StartPushScreenStream", 0, "ok", screen);
    // Just the screen was started, yet the window start also says it is pushing, since both use
    // the second stream's state. The media start keeps its text from the blocking state but now
    // answers 0 instead of -9999.
    for (const Row& row :
         {Row{kAllPushes[0], 0, "camera is pushing"}, Row{kAllPushes[2], 0, "screen is pushing"},
          Row{kAllPushes[4], 0, "window is pushing"}, Row{kAllPushes[6], 0, "media file is not open"}}) {
        Result r;
        (av->*row.op.fn)(Into(r));
        EXPECT_EQ(r.calls, 1) << row.op.name;
        EXPECT_EQ(r.code, row.code) << row.op.name;
        EXPECT_EQ(r.text, row.text) << row.op.name;
    }
    // The camera start was called three times: at rest, while blocking and while pushing. The
    // first of them alone reached the manager.
    EXPECT_EQ(mgr.CallCount("StartPushCameraStream"), 1);
    EXPECT_EQ(mgr.CallCount("StartPushWindowStream"), 0) << "the second stream is shared";
    EXPECT_EQ(mgr.CallCount("StartPushMediaStream"), 0);
}

TEST_F(PushTest, ACameraStartDuringAStartAnswersBlockingAndThatCallerHearsNothingMore) {
    Result first;
    Ask(&IAVService::StartPushCameraStream, "StartPushCameraStream", first);
    Result second;
    av->StartPushCameraStream(Into(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.text, "pushstream is blocking");
    Settle("StartPushCameraStream", 0, "pushed", first);
    // Gives a wrong second answer time to arrive. Without it the counts below would hold simply
    // because nothing had run yet.
    Advance(100);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.text, "pushed");
    EXPECT_EQ(first.thread, uiThread);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(mgr.CallCount("StartPushCameraStream"), 1);
    EXPECT_TRUE(events.empty()) << "a camera start fires no event";
}

TEST_F(PushTest, StartsAndStopsSettleTheirStatesAndFailuresRestoreThem) {
    struct Row {
        PushCase start;
        PushCase stop;
        bool camera;
    };
    for (const Row& row : {Row{kAllPushes[0], kAllPushes[1], true}, Row{kAllPushes[2], kAllPushes[3], false},
                           Row{kAllPushes[4], kAllPushes[5], false}}) {
        // Reads the state that belongs to the row: the camera's own, or the one that screen and
        // window share. In both, 0 is stopped, 1 pushing and 2 blocking.
        auto state = [&] { return row.camera ? av->GetCameraPushState() : av->GetSharePushState(); };
        const int n = mgr.CallCount(row.start.name);
        Result failed;
        // The counts are taken relative to n because a start is asked twice per row. With n = 0
        // the failing start is call 1 and the retry call 2; waiting for call 1 again would pass at
        // once and answer the old completion.
        Ask(row.start.fn, row.start.name, failed, n + 1);
        Settle(row.start.name, 8204, "not impl", failed);
        EXPECT_EQ(failed.code, 8204) << row.start.name;
        EXPECT_EQ(state(), 0) << row.start.name << ": a failed start restores the state";

        Result started;
        Ask(row.start.fn, row.start.name, started, n + 2);
        Settle(row.start.name, 0, "started", started);
        EXPECT_EQ(state(), 1) << row.start.name;

        const int m = mgr.CallCount(row.stop.name);
        Result stopFailed;
        Ask(row.stop.fn, row.stop.name, stopFailed, m + 1);
        // The stop has reached the manager but has no answer yet, so the state is blocking, just
        // as during a start.
        EXPECT_EQ(state(), 2) << row.stop.name;
        Settle(row.stop.name, 9030, "not pushing", stopFailed);
        EXPECT_EQ(stopFailed.code, 9030) << row.stop.name;
        // Back to 1 and not to 0: the push is still running after a failed stop, and the second
        // stop below can reach the manager because of that.
        EXPECT_EQ(state(), 1) << row.stop.name << ": a failed stop restores the state";

        Result stopped;
        Ask(row.stop.fn, row.stop.name, stopped, m + 2);
        Settle(row.stop.name, 0, "stopped", stopped);
        EXPECT_EQ(stopped.text, "stopped") << row.stop.name;
        // Leaving 0 behind matters to the next row as well: the window start would be refused if
        // the screen row had left their shared state at 1.
        EXPECT_EQ(state(), 0) << row.stop.name;
    }
    EXPECT_TRUE(events.empty()) << "screen and window starts fire no event";
}

TEST_F(PushTest, ACameraStopDuringAStartWaitsThenStops) {
    Result start;
    Ask(&IAVService::StartPushCameraStream, "StartPushCameraStream", start);
    Result stop;
    av->StopPushCameraStream(Into(stop));
    Advance(50);
    Advance(50);
    // The clock has moved 100 ms in two steps. The stop has neither answered its caller nor gone
    // to the manager, which could not stop a push that has not started.
    EXPECT_EQ(stop.calls, 0) << "the stop waits while the start is in flight";
    EXPECT_EQ(mgr.CallCount("StopPushCameraStream"), 0);
    Settle("StartPushCameraStream", 0, "pushed", start);
    Advance(50);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return mgr.CallCount("StopPushCameraStream") == 1; }));
    Settle("StopPushCameraStream", 0, "stop push camera stream", stop);
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);
}

TEST_F(PushTest, ACameraStopDuringAStartThatFailsAnswersPushstreamIsStop) {
    Result start;
    Ask(&IAVService::StartPushCameraStream, "StartPushCameraStream", start);
    Result stop;
    av->StopPushCameraStream(Into(stop));
    Advance(50);
    Settle("StartPushCameraStream", 8211, "not open device.", start);
    // The failed start left the push stopped, so the waiting stop finds nothing to do. It answers
    // like a stop on a resting push, with code 0 and without asking the manager.
    Advance(50);
    ASSERT_TRUE(Wait(stop));
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(stop.text, "pushstream is stop");
    EXPECT_EQ(mgr.CallCount("StopPushCameraStream"), 0);
}

TEST_F(PushTest, ABreakOfARunningPushFiresItsEventAndKeepsItsState) {
    // The part the three log lines have in common. Searching for it alone counts the breaks of any
    // source; a front put before it narrows the count to one.
    const std::string line = " OnRoomDisconnectEvent m_pCurDeviceMgr = PushMgr, code = 8209, msg = stream disconnected";
    LogCapture log;
    CameraPushing();
    // The second call of a completion that already answered 0: this is how the break of a running
    // push arrives.
    mgr.Answer("StartPushCameraStream", kBroken, "stream disconnected");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"disconnect:8209:stream disconnected"});
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);
    EXPECT_EQ(log.Count("Camera stream stop" + line), 1u) << log.All();

    // The screen and window breaks write the line with their own front; the media break writes none.
    struct Row {
        PushCase start;
        const char* front;
    };
    for (const Row& row : {Row{kAllPushes[2], "screen stream stop"}, Row{kAllPushes[4], "window stream stop"},
                           Row{kAllPushes[6], nullptr}}) {
        const PushCase& start = row.start;
        // Drops the event of the break before, so that the wait below cannot be met by an old
        // entry.
        events.clear();
        Result r;
        Ask(start.fn, start.name, r);
        Settle(start.name, 0, "pushed", r);
        events.clear();  // the media start's own event
        // By the media row the camera, screen and window breaks have each written the line, so the
        // count stands at 3. The check is that it does not grow, not that it is 0.
        const size_t lines = log.Count(line);
        mgr.Answer(start.name, kBroken, "stream disconnected");
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !events.empty(); })) << start.name;
        // A break of the second stream is told as a stopped share, without code or text, and not
        // as a room disconnect like the camera's.
        EXPECT_EQ(events, std::vector<std::string>{"sharePushStop"}) << start.name;
        if (row.front != nullptr) {
            EXPECT_EQ(log.Count(row.front + line), 1u) << start.name;
        } else {
            EXPECT_EQ(log.Count(line), lines) << start.name;
        }
        EXPECT_EQ(av->GetSharePushState(), 1) << start.name;
        EXPECT_EQ(r.calls, 1) << start.name << ": the caller is not answered again";
        // Only a stop moves it.
        Result stop;
        // Window has its own stop; screen and media both use the screen's. That stop is thus asked
        // twice over the loop, so the next call is awaited as the current count plus one.
        const std::string stopName = start.fn == kAllPushes[4].fn ? "StopPushWindowStream" : "StopPushScreenStream";
        Ask(start.fn == kAllPushes[4].fn ? kAllPushes[5].fn : kAllPushes[3].fn, stopName, stop,
            mgr.CallCount(stopName) + 1);
        Settle(stopName, 0, "stopped", stop);
        EXPECT_EQ(av->GetSharePushState(), 0);
    }
}

TEST_F(PushTest, AFirstAnswerOfStreamDisconnectedFailsTheStartOnce) {
    Result r;
    Ask(&IAVService::StartPushCameraStream, "StartPushCameraStream", r);
    Settle("StartPushCameraStream", kBroken, "stream disconnected", r);
    Advance(100);
    EXPECT_EQ(r.calls, 1);
    // The caller gets the code as an ordinary failure, and no disconnect event follows, because no
    // push was running that could break.
    EXPECT_EQ(r.code, kBroken);
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP) << "the start failed: the state goes back";
    EXPECT_TRUE(events.empty());
    // A stray answer after that is dropped.
    mgr.Answer("StartPushCameraStream", 0, "late");
    // The late answer says success. Taken as one, it would set the state to pushing with no push
    // behind it and answer the caller a second time.
    Advance(100);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_STOP);
}

TEST_F(PushTest, AMediaStartAnswersThenFiresDeviceOpened) {
    Result r;
    // The test's own callback writes into the same list as the events, which makes the order
    // visible: the caller is answered first, then the opened event fires. No media file is open
    // here, yet the start goes through because the second stream is at rest.
    av->StartPushMediaStream([&](int code, std::string text) {
        Into(r)(code, std::move(text));
        events.push_back("answered");
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return mgr.CallCount("StartPushMediaStream") == 1; }));
    Settle("StartPushMediaStream", 0, "media pushed", r);
    EXPECT_EQ(events, (std::vector<std::string>{"answered", "opened:256"}));
    EXPECT_EQ(av->GetSharePushState(), 1);
}

TEST_F(PushTest, AScreenStopSettlesAndAnswersOnTheReportingThread) {
    Result start;
    Ask(&IAVService::StartPushScreenStream, "StartPushScreenStream", start);
    Settle("StartPushScreenStream", 0, "pushed", start);
    Result stop;
    Ask(&IAVService::StopPushScreenStream, "StopPushScreenStream", stop);
    std::thread::id reporter;
    int stateThere = -1;
    // Plays the SDK thread: it is neither the UI nor the AV thread, so the thread of the answer
    // shows which way it came. The state is read there too, right after the report.
    std::thread sdkThread([&] {
        reporter = std::this_thread::get_id();
        mgr.Answer("StopPushScreenStream", 0, "stop push screen stream");
        stateThere = av->GetSharePushState();
    });
    // After the join the plain locals written by that thread can be read without a lock.
    sdkThread.join();
    // No UI task ran between the report and this check. Unlike the start's answer, the stop's does
    // not go through the UI thread, so its callback must be able to run on the reporter's.
    EXPECT_EQ(stop.calls, 1) << "answered before the reporter returned";
    EXPECT_EQ(stop.thread, reporter);
    EXPECT_EQ(stateThere, 0);
    // Every manager call ran on the AV thread; every other answer on the UI thread.
    EXPECT_EQ(start.thread, uiThread);
    // Covers the start and the stop: both were called from the UI thread and both reached the
    // manager on the AV thread.
    for (const auto& id : mgr.Threads()) EXPECT_EQ(id, avThread);
}

}  // namespace
}  // namespace avtest
