// A device's open and close transitions, the store's device dispatchers and the device's result signal.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/impl/internal/CDevice.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/libVKLive/StoreTestSupport.h"
#include "win/Clock.h"

namespace {

using onair_test::Bodies;
using onair_test::BodiesStarting;
using onair_test::Item;
using onair_test::kError;
using onair_test::kInfo;
using onair_test::LogBody;
using onair_test::LogCapture;
using VKLIVE_INTER::CDevice;
using VKLIVE_INTER::CInternalStore;

// Checks the state machine of a single device and the store functions that drive it, comparing
// states, return codes and exact log lines. The states are 0 closed, 6 opening, 2 open and 4
// closing, and the log prints them in binary, so 6 reads 00000110. In the store's openDevice and
// closeDevice, op 1 makes the request and enters the passing state, and op 0 reports the result
// with its code. The signal tests use a separate one-value slot of the device: resetWait arms it,
// setSignal fills it and wait takes the value out.
enum class Step { Opening, Open, Close, Closing };

void Apply(CDevice& device, Step step) {
    switch (step) {
        case Step::Opening:
            device.opening();
            break;
        case Step::Open:
            device.open();
            break;
        case Step::Close:
            device.close();
            break;
        case Step::Closing:
            device.closing();
            break;
    }
}

// Brings a fresh device into `state` through the transitions that lead there.
void Drive(CDevice& device, int state) {
    // The path is 0, 6, 2, 4, and each return leaves the device at the state asked for. A value
    // other than 0, 6 or 2 ends at 4, so callers must pass one of these four.
    if (state == 0) return;
    device.opening();
    if (state == 6) return;
    device.open();
    if (state == 2) return;
    device.closing();
}

// Covers all sixteen pairs of state and step. Note that open completes an opening (6 to 2) but
// also ends a closing (4 to 0), and that an open device ignores close until closing has been
// called.
TEST(CDeviceTest, TransitionTableMovesOrKeepsTheStateAndLogsKeptStatesAtError) {
    struct Case {
        int before;
        Step step;
        int after;
    };
    const Case cases[] = {
        {0, Step::Opening, 6}, {0, Step::Open, 0}, {0, Step::Close, 0}, {0, Step::Closing, 0},
        {6, Step::Opening, 6}, {6, Step::Open, 2}, {6, Step::Close, 0}, {6, Step::Closing, 6},
        {2, Step::Opening, 2}, {2, Step::Open, 2}, {2, Step::Close, 2}, {2, Step::Closing, 4},
        {4, Step::Opening, 4}, {4, Step::Open, 0}, {4, Step::Close, 0}, {4, Step::Closing, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("before " + std::to_string(c.before) + " step " + std::to_string(static_cast<int>(c.step)));
        CDevice device(Item(4, "cam"));
        Drive(device, c.before);
        // If the device did not reach the row's first state, the rest of the row would prove
        // nothing, so the test ends here.
        ASSERT_EQ(c.before, device.state());
        // Starts after Drive, so the lines of the preparing transitions are not taken for those of
        // the step under test.
        LogCapture log;
        Apply(device, c.step);
        EXPECT_EQ(c.after, device.state());
        const auto lines = Bodies(log);
        ASSERT_FALSE(lines.empty());
        // Looks at the last line because a step may log more than one. A kept state is expected at
        // error level, a changed one at info level.
        EXPECT_EQ(c.after != c.before ? kInfo : kError, lines.back().level) << lines.back().text;
    }
}

// Each of the two store calls logs two lines, and both lines of a pair carry the same change of
// state: 0 to 6 for the request, 6 to 2 for the result. The comparison is exact, so order and
// repetition count.
TEST(CDeviceTest, OpenRoadThatSucceedsLogsEachStepWithEightDigitStates) {
    CInternalStore store;
    store.setDeviceList(4, {Item(4, "c1", "Cam")});
    LogCapture log;
    ASSERT_EQ(0, store.openDevice(4, "c1", 1, -1));
    ASSERT_EQ(0, store.openDevice(4, "c1", 0, 0));
    const std::vector<LogBody> expected = {
        {kInfo, "open device(c1) state(00000000/00000110)"},
        {kInfo, "opening device(c1) state(00000000/00000110)"},
        {kInfo, "open device(c1) state(00000110/00000010)"},
        {kInfo, "open device(c1) state(00000110/00000010)"},
    };
    EXPECT_EQ(expected, Bodies(log));
    EXPECT_TRUE(store.findDeviceById("c1")->isOpen());
}

TEST(CDeviceTest, OpenRoadThatFailsClosesTheDevice) {
    CInternalStore store;
    store.setDeviceList(1, {Item(1, "m1")});
    ASSERT_EQ(0, store.openDevice(1, "m1", 1, -1));
    LogCapture log;
    // A result code other than 0 takes the device from opening back to closed. The call still
    // returns 0, which says that the device was found and not that it opened.
    ASSERT_EQ(0, store.openDevice(1, "m1", 0, -1));
    const std::vector<LogBody> expected = {{kInfo, "close device(m1) state(00000110/00000000)"}};
    EXPECT_EQ(expected, Bodies(log));
    EXPECT_FALSE(store.findDeviceById("m1")->isOpen());
    EXPECT_TRUE(store.findDeviceById("m1")->isClosed());
}

TEST(CDeviceTest, CloseRoadAndAClosingRequestOnAClosedDevice) {
    CInternalStore store;
    store.setDeviceList(8, {Item(8, "s1")});
    LogCapture log;
    // The closing request is refused by the state machine and logged at error level, but the store
    // call returns 0 because the device exists.
    ASSERT_EQ(0, store.closeDevice(8, "s1", 1, -1));
    EXPECT_EQ((std::vector<LogBody>{{kError, "closing device(s1) state(00000000/00000000)"}}), Bodies(log));
    store.openDevice(8, "s1", 1, -1);
    store.openDevice(8, "s1", 0, 0);
    // Drops the lines of the open, so that the last comparison holds the closing and close lines
    // alone.
    log.Clear();
    store.closeDevice(8, "s1", 1, -1);
    store.closeDevice(8, "s1", 0, 0);
    const std::vector<LogBody> expected = {
        {kInfo, "closing device(s1) state(00000010/00000100)"},
        {kInfo, "close device(s1) state(00000100/00000000)"},
    };
    EXPECT_EQ(expected, Bodies(log));
}

// A kind must be exactly one of the six bits from 1 to 32: 64 lies above them, and 6 is two bits
// at once. For openDevice such a kind is logged with the call's arguments; closeDevice with 64,
// unknown ids and an id listed under another kind return -1 without a line.
TEST(CDeviceTest, DispatchersRefuseAKindOutsideTheSixBitsAndUnknownIds) {
    CInternalStore store;
    store.setDeviceList(4, {Item(4, "c1")});
    LogCapture log;
    EXPECT_EQ(-1, store.openDevice(64, "c1", 1, -1));
    EXPECT_EQ((std::vector<LogBody>{{kError, "open device t:64 dId:c1 op:1 code:-1"}}), Bodies(log));
    log.Clear();
    EXPECT_EQ(-1, store.openDevice(6, "c1", 0, 3));
    EXPECT_EQ((std::vector<LogBody>{{kError, "open device t:6 dId:c1 op:0 code:3"}}), Bodies(log));
    log.Clear();
    EXPECT_EQ(-1, store.closeDevice(64, "c1", 1, -1));
    EXPECT_EQ(-1, store.openDevice(4, "nobody", 1, -1));
    EXPECT_EQ(-1, store.closeDevice(4, "nobody", 1, -1));
    EXPECT_EQ(-1, store.openDevice(1, "c1", 1, -1));  // listed as a camera, not as a microphone
    EXPECT_TRUE(Bodies(log).empty());
}

// Media files need no setDeviceList first: the path serves as the id, and the open request adds
// the device. File b gets no result, so it stays in state 6 while a is open.
TEST(CDeviceTest, FirstOpenOfAMediaFileCreatesItsDevice) {
    CInternalStore store;
    EXPECT_EQ(0, store.openDevice(32, "/media/a.mp4", 1, -1));
    EXPECT_EQ(0, store.openDevice(32, "/media/a.mp4", 0, 0));
    EXPECT_EQ(0, store.openDevice(32, "/media/b.mp4", 1, -1));
    const auto a = store.findDeviceById("/media/a.mp4");
    const auto b = store.findDeviceById("/media/b.mp4");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(32, a->kind());
    EXPECT_TRUE(a->isOpen());
    EXPECT_EQ(6, b->state());
    NS_VelkanliveSdk::DeviceInfo infos[4];
    // Two opens of a.mp4 and one of b.mp4 give two entries, so the second call for a found the
    // existing device.
    EXPECT_EQ(2, store.getDeviceList(32, infos, 4));
    EXPECT_EQ(-1, store.closeDevice(32, "/media/c.mp4", 1, -1));  // a close creates nothing
}

TEST(CDeviceTest, DescriptionNamesIdentityStateAndMark) {
    CDevice device(Item(16, "w1", "Editor", 0x1234));
    device.opening();
    device.setInUse(true);
    EXPECT_EQ("dId:w1/w1/Editor/0x1234 t:16 st:00000110 use:1", device.describe());
    EXPECT_EQ(0, CDevice(Item(3, "x")).kind());  // not one kind bit
}

// --- Result signal

TEST(CDeviceSignalTest, SignalBeforeTheWaitIsKept) {
    CDevice device(Item(4, "c1"));
    // Arms the slot before the signal. The value then stays in it, so an answer that comes before
    // the caller starts to wait is not lost.
    device.resetWait();
    LogCapture log;
    device.setSignal(7);
    EXPECT_EQ(7, device.wait());
    EXPECT_EQ((std::vector<LogBody>{{kInfo, "CDevice::setSignal:'c1' code:7"}}), Bodies(log));
}

// One arming takes one value: the first stays for the waiter, the second is refused with an info
// line and the device goes on working.
TEST(CDeviceSignalTest, SecondSignalIsLoggedAndDropped) {
    CDevice device(Item(4, "c1"));
    device.resetWait();
    device.setSignal(1);
    LogCapture log;
    device.setSignal(2);
    EXPECT_EQ(1, device.wait());
    const auto refused = BodiesStarting(log, "setSignal set value(2) exception:");
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(kInfo, refused[0].level);
}

// Neither call may block or throw without a slot. Both waits return -2 and each logs a line, and
// the signal between them does not create a slot for the second.
TEST(CDeviceSignalTest, WaitWithoutAnArmedSlotGivesMinusTwo) {
    CDevice device(Item(1, "m1"));
    LogCapture log;
    EXPECT_EQ(-2, device.wait());
    device.setSignal(3);  // no slot: logged and dropped
    EXPECT_EQ(-2, device.wait());
    EXPECT_EQ(2u, BodiesStarting(log, "wait exception:").size());
    EXPECT_EQ(1u, BodiesStarting(log, "setSignal set value(3) exception:").size());
}

TEST(CDeviceSignalTest, SlotGivesItsValueOnce) {
    CDevice device(Item(1, "m1"));
    device.resetWait();
    device.setSignal(0);
    EXPECT_EQ(0, device.wait());
    // The first wait took the value out, so this one finds nothing and returns -2 until resetWait
    // arms a new slot.
    EXPECT_EQ(-2, device.wait());
    device.resetWait();
    device.setSignal(9);
    EXPECT_EQ(9, device.wait());
}

TEST(CDeviceSignalTest, LimitedWaitEndsAtTheLimitAndTheNextRoundWorks) {
    win::ScopedManualClock clock;
    CDevice device(Item(4, "c1"));
    device.resetWait();
    LogCapture log;
    auto waited = std::async(std::launch::async, [&device] { return device.wait(10000); });
    // The clock may move only when the other thread is already blocked; an earlier Advance would
    // not count towards its limit, and the wait would not end after 10000 milliseconds of this
    // test's time.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(9999);
    EXPECT_EQ(1u, clock->BlockedCount());  // still waiting one millisecond before the limit
    clock->Advance(1);
    EXPECT_EQ(-2, waited.get());
    EXPECT_EQ((std::vector<LogBody>{{kInfo, "wait exception:timeout"}}), BodiesStarting(log, "wait exception:"));

    // A slot that timed out needs a new arming. This round ends through the signal, with the clock
    // standing still.
    device.resetWait();
    auto next = std::async(std::launch::async, [&device] { return device.wait(10000); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    device.setSignal(4);
    EXPECT_EQ(4, next.get());
}

}  // namespace
