// The four steps of a stream-device link: the normal publish step by step, one device, steps out of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libVKLive/impl/internal/CDevice.h"
#include "libVKLive/impl/internal/StreamDevice.h"
#include "libonair/libVKLive/StoreTestSupport.h"

namespace {

using onair_test::Bodies;
using onair_test::Item;
using onair_test::kError;
using onair_test::kInfo;
using onair_test::kWarn;
using onair_test::LogBody;
using onair_test::LogCapture;
using onair_test::PushStream;
using VKLIVE_INTER::CDevice;
using VKLIVE_INTER::StreamDevice;

// The rows are steps of one publish on the same link, stream and devices. Each starts from the
// state the row before left, so rows cannot be reordered or run alone.
TEST(StreamDeviceTest, NormalPublishStepByStep) {
    auto audio = std::make_shared<CDevice>(Item(1, "mic"));
    auto video = std::make_shared<CDevice>(Item(4, "cam"));
    auto stream = PushStream(11, 2001);
    StreamDevice link(stream);

    struct Row {
        const char* step;
        int linkState;
        unsigned useCount;
        int streamState;
        bool audioMark;
        bool videoMark;
        std::vector<LogBody> lines;
    };
    // The log shows the states in binary: 00000110 is stream state 6 and 00000011 is link state 3.
    // The first using_ moves both, the second only adds its device. The use count then goes to 1
    // without a change, and at 2, the number of linked devices, the link goes to 2 and the stream
    // to pushed.
    const Row rows[] = {
        {"using audio",
         3,
         0,
         6,
         true,
         false,
         {{kInfo, "stream(11) pushing state(00000000/00000110)"},
          {kInfo, "stream&device using device(0)/stream(0) state(00000000/00000011)"}}},
        {"using video", 3, 0, 6, true, true, {}},
        {"use audio", 3, 1, 6, true, true, {}},
        {"use video",
         2,
         2,
         2,
         true,
         true,
         {{kInfo, "stream(11) pushed state(00000110/00000010)"},
          {kInfo, "stream&device use device(0)/stream(0) state(00000011/00000010)"}}},
        {"unusing",
         1,
         2,
         2,
         true,
         true,
         {{kInfo, "stream&device unusing device(2)/stream(0) state(00000010/00000001)"}}},
        {"unuse",
         0,
         0,
         0,
         false,
         false,
         {{kInfo, "stream(11) closePushed state(00000010/00000000)"},
          {kInfo, "stream&device unuse device(0)/stream(0) state(00000001/00000000)"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        // The capture lives for one row, so each step is compared with its own lines only; an
        // empty list means that the step must stay silent.
        LogCapture log;
        const std::string step = row.step;
        if (step == "using audio") link.using_(audio);
        if (step == "using video") link.using_(video);
        if (step == "use audio") link.use(audio);
        if (step == "use video") link.use(video);
        if (step == "unusing") link.unusing();
        // The count and the in-use marks last through unusing and are cleared here, together with
        // the device list and both states.
        if (step == "unuse") link.unuse();
        EXPECT_EQ(row.linkState, link.state());
        EXPECT_EQ(row.useCount, link.useCount());
        EXPECT_EQ(row.streamState, stream->state());
        EXPECT_EQ(row.audioMark, audio->isInUse());
        EXPECT_EQ(row.videoMark, video->isInUse());
        EXPECT_EQ(row.lines, Bodies(log));
    }
    EXPECT_TRUE(link.devices().empty());
}

// A publish with one device still calls each step for the empty slot. The empty device is refused
// and not counted, so one use is enough to reach the pushed state.
TEST(StreamDeviceTest, PublishingWithOneDeviceRefusesTheEmptyOne) {
    auto video = std::make_shared<CDevice>(Item(8, "scr"));
    auto stream = PushStream(12, 3001);
    StreamDevice link(stream);
    LogCapture log;
    // The refusal text is the same for both steps, but using_ logs it as an error and use as a
    // warning. In the text, device(1) says that the device is missing.
    link.using_(nullptr);
    link.using_(video);
    link.use(nullptr);
    link.use(video);
    const auto lines = Bodies(log);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ((LogBody{kError, "stream&device using device(1)/stream(0) not exist or stream has push(0)."}), lines[0]);
    EXPECT_EQ(1,
              std::count(lines.begin(), lines.end(),
                         LogBody{kWarn, "stream&device using device(1)/stream(0) not exist or stream has push(0)."}));
    EXPECT_EQ(1u, link.useCount());
    EXPECT_EQ(2, link.state());
    EXPECT_TRUE(stream->isPushed());
    EXPECT_FALSE(link.hasCaptureDevice());  // a screen is no capture device
}

TEST(StreamDeviceTest, UsingOnAPushedStreamLinksNothing) {
    auto mic = std::make_shared<CDevice>(Item(1, "mic"));
    auto cam = std::make_shared<CDevice>(Item(4, "cam"));
    auto stream = PushStream(13, 2001);
    StreamDevice link(stream);
    // With one linked device, a single use completes the publish, so the stream is already pushed
    // when the camera comes.
    link.using_(mic);
    link.use(mic);
    ASSERT_TRUE(stream->isPushed());
    LogCapture log;
    // This time the text reads device(0) and push(1): the device exists and the stream is the
    // reason. The camera gets neither a link nor an in-use mark.
    link.using_(cam);
    EXPECT_EQ(
        (std::vector<LogBody>{{kError, "stream&device using device(0)/stream(0) not exist or stream has push(1)."}}),
        Bodies(log));
    EXPECT_EQ(1u, link.devices().size());
    EXPECT_FALSE(cam->isInUse());
    EXPECT_TRUE(link.hasCaptureDevice());
}

// The push is triggered by the use count reaching the number of devices. Once the stream is
// pushed, a further use is refused before it counts, so the count stays at 1.
TEST(StreamDeviceTest, UseBeyondTheDeviceCountDoesNotPushAgain) {
    auto mic = std::make_shared<CDevice>(Item(1, "mic"));
    auto stream = PushStream(14, 2001);
    StreamDevice link(stream);
    link.using_(mic);
    link.use(mic);
    ASSERT_EQ(2, link.state());
    LogCapture log;
    link.use(mic);  // the stream is pushed now: refused at WARN
    EXPECT_EQ(1u, link.useCount());
    EXPECT_EQ(kWarn, Bodies(log).at(0).level);

    // A stream that cannot become pushed (it is pulled) lets the count pass the number of devices.
    auto other = PushStream(15, 2001);
    // Marking the stream as pulled puts it in state 1, which the steps below do not change. As it
    // never becomes pushed, nothing refuses the later calls.
    other->pulled(false);
    StreamDevice second(other);
    second.using_(mic);
    second.use(mic);
    log.Clear();
    second.use(mic);
    second.use(mic);
    // One use before the log was cleared and two after it give 3, with a single device linked.
    EXPECT_EQ(3u, second.useCount());
    EXPECT_TRUE(Bodies(log).empty());  // no pushed transition, no line
    EXPECT_EQ(1, other->state());
}

// unuse releases the devices and resets the count in any case, but it moves the states back only
// when unusing came first. Called early, it leaves link state 2 and a pushed stream with no
// device.
TEST(StreamDeviceTest, UnuseWithoutUnusingReleasesDevicesButKeepsTheStates) {
    auto mic = std::make_shared<CDevice>(Item(1, "mic"));
    auto stream = PushStream(16, 2001);
    StreamDevice link(stream);
    link.using_(mic);
    link.use(mic);
    LogCapture log;
    link.unuse();
    EXPECT_TRUE(Bodies(log).empty());
    EXPECT_FALSE(mic->isInUse());
    EXPECT_EQ(0u, link.useCount());
    EXPECT_TRUE(link.devices().empty());
    EXPECT_EQ(2, link.state());
    EXPECT_TRUE(stream->isPushed());
    link.unusing();  // in use: goes to unusing although no device is left
    EXPECT_EQ(1, link.state());
}

// The in-use mark is a plain flag on the device and not a count of its links. After the first
// unuse it is off although the second link still holds the microphone, so a cleared mark does not
// prove that no link has the device.
TEST(StreamDeviceTest, ADeviceSharedByTwoLinksLosesItsMarkWithTheFirstUnuse) {
    auto mic = std::make_shared<CDevice>(Item(1, "mic"));
    StreamDevice first(PushStream(17, 2001));
    StreamDevice second(PushStream(18, 2001));
    first.using_(mic);
    second.using_(mic);
    first.unuse();
    EXPECT_FALSE(mic->isInUse());
    EXPECT_EQ(1u, second.devices().size());
}

}  // namespace
