// Publishing through the store: links made and confirmed, stops, the refusals of each step, the one-shot
// completions, and a failed publish that leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/libVKLive/StoreTestSupport.h"

namespace {

using onair_test::Bodies;
using onair_test::BodiesStarting;
using onair_test::Item;
using onair_test::kError;
using onair_test::kInfo;
using onair_test::LogBody;
using onair_test::LogCapture;
using onair_test::PushStream;
using VKLIVE_INTER::CDevice;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;
using VKLIVE_INTER::Streams;

// Each test has a store object of its own, not the singleton, holding one device of kind 1 and one
// of kind 4. The use marks that publishing sets can be read directly from `mic` and `cam`.
class PublishingTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.setDeviceList(1, {Item(1, "mic")});
        store.setDeviceList(4, {Item(4, "cam")});
        mic = store.findDeviceById("mic");
        cam = store.findDeviceById("cam");
    }

    // A pushed stream that the store holds.
    std::shared_ptr<CStream> Held(int id) {
        // The store keeps this same object, so state changes it makes are visible through the
        // returned pointer. The stream is listed but not yet linked to a device.
        auto stream = PushStream(id, 2001);
        const Streams list{stream};
        store.updateStream(&list, nullptr, true);
        return stream;
    }

    // Searches the links, while Listed searches the streams. A stream fresh from Held is listed
    // but not linked, and a finished stop must clear both. Neither lookup passes true, so checking
    // takes nothing out.
    bool Linked(const std::shared_ptr<CStream>& stream) {
        const std::string id = stream->idText();
        return store.findStreamDevice([&id](const CStream& s) { return s.idText() == id; }) != nullptr;
    }

    bool Listed(const std::shared_ptr<CStream>& stream) {
        const std::string id = stream->idText();
        return store.findStream([&id](const CStream& s) { return s.idText() == id; }) != nullptr;
    }

    CInternalStore store;
    std::shared_ptr<CDevice> mic;
    std::shared_ptr<CDevice> cam;
};

// Three kinds of stream reach the different refusals: `none` is null, `stranger` was never given
// to the store, and `held` is known to the store but has no link.
TEST_F(PublishingTest, EachStepRefusesMissingArgumentsWithItsLine) {
    auto held = Held(21);
    auto stranger = PushStream(22, 2001);
    const std::shared_ptr<CStream> none;
    struct Case {
        std::string expected;
        std::function<void()> call;
    };
    // The cases share one store, so `held` must stay unlinked throughout. Its startPublishing call
    // passes no device and is refused, which is why the later startPublish and stopPublishing
    // calls on it still report a missing link.
    const Case cases[] = {
        {"startPublishing push stream or (audio&vedio) device all is null",
         [&] { store.startPublishing(none, mic, cam); }},
        {"startPublishing push stream or (audio&vedio) device all is null",
         [&] { store.startPublishing(held, nullptr, nullptr); }},
        {"startPublishing isn't stream info or (audio&vedio) device all is null",
         [&] { store.startPublishing(stranger, mic, cam); }},
        {"startPublish push stream or (audio&vedio) device all is null",
         [&] { store.startPublish(none, mic, cam, 1); }},
        {"startPublish isn't stream info or (audio&vedio) device all is null",
         [&] { store.startPublish(stranger, mic, cam, 1); }},
        {"startPublish stream&device none stream info.", [&] { store.startPublish(held, mic, cam, 1); }},
        {"stopPublishing push stream or (audio&vedio) device all is null", [&] { store.stopPublishing(none); }},
        {"stopPublishing isn't stream info or (audio&vedio) device all is null",
         [&] { store.stopPublishing(stranger); }},
        {"stopPublishing stream&device none stream info.", [&] { store.stopPublishing(held); }},
        {"stopPublish push stream or (audio&vedio) device all is null", [&] { store.stopPublish(none, 0); }},
        {"setStartPublishCb  sId:NULL not exist", [&] { store.setStartPublishCb(none, nullptr); }},
        {"setStartPublishCb  sId:22 not exist", [&] { store.setStartPublishCb(stranger, nullptr); }},
        {"setStopPublishCb  sId:NULL not exist", [&] { store.setStopPublishCb(none, nullptr); }},
        {"setStopPublishCb  sId:22 not exist", [&] { store.setStopPublishCb(stranger, nullptr); }},
        {"handleStartPublichCb sId:22 not exist ec:-3", [&] { store.handleStartPublichCb("22", "", -3, "failed"); }},
        {"handleStopPublichCb sId:22 not exist ec:0", [&] { store.handleStopPublichCb("22", 0, "success"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LogCapture log;
        c.call();
        const auto lines = Bodies(log);
        // Must be an ASSERT: lines.back() on an empty vector would be undefined behaviour. Only
        // the last line is compared, so a call may log other lines before its refusal.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ((LogBody{kError, c.expected}), lines.back());
    }
    // After all the refusals, the one stream the store knows is unchanged: no link and state 0.
    EXPECT_FALSE(Linked(held));
    EXPECT_EQ(0, held->state());
}

// Follows one stream through the whole cycle: link, start result, confirmation, stop request, stop
// result, removal. Stream 30 takes the microphone first, so the line logged for stream 31 has an
// earlier user of the device to name.
TEST_F(PublishingTest, PublishAndStopRunThroughTheCompletions) {
    auto other = Held(30);
    store.startPublishing(other, mic, nullptr);
    auto stream = Held(31);
    LogCapture log;
    store.startPublishing(stream, mic, cam);
    EXPECT_EQ((std::vector<LogBody>{{kInfo, "startPublishing '31':'30'"}}), BodiesStarting(log, "startPublishing '"));
    stream->setPublishName("key31");

    int started = 0;
    store.setStartPublishCb(stream, [&](int code, const std::string& word) {
        ++started;
        EXPECT_EQ(0, code);
        EXPECT_EQ("success", word);
        // The completion runs outside the store's locks: it may call the store.
        store.startPublish(stream, mic, cam, code == 0 ? 1 : 0);
    });
    // The result is matched to the stream by its id as text, and the second argument ends up in
    // publishResult. The completion must be set before this call, because it runs inside it.
    store.handleStartPublichCb("31", "aW5mbw==", 0, "success");
    EXPECT_EQ(1, started);
    EXPECT_TRUE(stream->isPushed());
    EXPECT_EQ("aW5mbw==", stream->pushInfo()->publishResult);
    EXPECT_EQ(2u, BodiesStarting(log, "startPublish '").size());
    // Here true doesn't take the stream out, unlike in the overload that takes a predicate: the
    // stop result below must still find stream 31.
    EXPECT_EQ(stream, store.findStream("key31", true));

    int stopped = 0;
    store.stopPublishing(stream);
    store.setStopPublishCb(stream, [&](int code, const std::string&) {
        ++stopped;
        // stopPublish with 1 is what removes the link and the listing, clears the use marks and
        // returns the state to 0; code 0 from the result is turned into that 1.
        store.stopPublish(stream, code == 0 ? 1 : 0);
    });
    // Drops the lines of the start phase, so the count at the end covers the stop alone.
    log.Clear();
    store.handleStopPublichCb("31", 0, "success");
    EXPECT_EQ(1, stopped);
    EXPECT_EQ(0, stream->state());
    EXPECT_FALSE(Listed(stream));
    EXPECT_FALSE(Linked(stream));
    EXPECT_FALSE(cam->isInUse());
    EXPECT_FALSE(mic->isInUse());  // one mark per device: the first link's release clears it for both
    EXPECT_EQ(1u, BodiesStarting(log, "stopPublish del push stream info:stream(31) sId:31/'31' pub:'key31'").size());
}

// Both completions capture the stream by shared_ptr. If the stream kept them after leaving the
// store, it would keep itself alive through that cycle and the weak pointer would not expire.
TEST_F(PublishingTest, AStreamTakenOutOfTheStoreLetsGoOfCompletionsThatHoldIt) {
    std::weak_ptr<VKLIVE_INTER::CStream> gone;
    {
        auto stream = Held(50);
        gone = stream;
        // A pending stop whose request holds the stream, as the engine's requests do.
        store.setStartPublishCb(stream, [stream](int, const std::string&) {});
        store.setStopPublishCb(stream, [stream](int, const std::string&) {});
        // The pointer returned by this lookup is a temporary that dies with the statement, and
        // `stream` dies with the block. After that, only a completion still being held could keep
        // the object alive.
        ASSERT_EQ(stream, store.findStream([](const VKLIVE_INTER::CStream& s) { return s.idText() == "50"; }, true));
    }
    EXPECT_TRUE(gone.expired());
}

TEST_F(PublishingTest, FailedPublishLeavesNoLinkNoMarkedDeviceAndNoListedStream) {
    auto stream = Held(41);
    store.startPublishing(stream, mic, cam);
    ASSERT_TRUE(mic->isInUse());
    // Code -7 becomes 0 for startPublish, which then undoes the link instead of confirming it.
    store.setStartPublishCb(
        stream, [&](int code, const std::string&) { store.startPublish(stream, mic, cam, code == 0 ? 1 : 0); });
    LogCapture log;
    store.handleStartPublichCb("41", "", -7, "failed");
    EXPECT_FALSE(Linked(stream));
    EXPECT_FALSE(Listed(stream));
    EXPECT_FALSE(mic->isInUse());
    EXPECT_FALSE(cam->isInUse());
    EXPECT_EQ(0, stream->state());
    // The states are logged as binary, before and after: 00000110 is 6, the state of a linked
    // stream awaiting its result, and it falls to 0.
    EXPECT_EQ((std::vector<LogBody>{{kInfo, "stream(41) closeFailedPush state(00000110/00000000)"}}),
              BodiesStarting(log, "stream(41) closeFailedPush"));
    Streams pushed;
    EXPECT_EQ(0, store.getPushedStreams(pushed));
}

// The completion is used up by the first result. A second one still finds the stream and replaces
// publishResult with "b", but calls nothing and logs nothing.
TEST_F(PublishingTest, TwoStartResultsCallTheCompletionOnce) {
    auto stream = Held(51);
    store.startPublishing(stream, mic, nullptr);
    int calls = 0;
    store.setStartPublishCb(stream, [&](int, const std::string&) { ++calls; });
    store.handleStartPublichCb("51", "a", 0, "success");
    // Capture starts after the first result, so the empty log speaks for the second result alone.
    LogCapture log;
    store.handleStartPublichCb("51", "b", 0, "success");
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(Bodies(log).empty());
    EXPECT_EQ("b", stream->pushInfo()->publishResult);
}

TEST_F(PublishingTest, ResultForAStreamThatLeftTheStoreCallsNothing) {
    auto stream = Held(61);
    store.startPublishing(stream, nullptr, cam);
    int calls = 0;
    store.setStartPublishCb(stream, [&](int, const std::string&) { ++calls; });
    store.setStopPublishCb(stream, [&](int, const std::string&) { ++calls; });
    // Takes the stream out of the store without waiting for a result. Both results then find no
    // stream 61, so neither completion runs and each result logs one "not exist" line.
    store.stopPublish(stream, 1);
    LogCapture log;
    store.handleStartPublichCb("61", "", 0, "success");
    store.handleStopPublichCb("61", 0, "success");
    EXPECT_EQ(0, calls);
    EXPECT_EQ(1u, BodiesStarting(log, "handleStartPublichCb sId:61 not exist ec:0").size());
    EXPECT_EQ(1u, BodiesStarting(log, "handleStopPublichCb sId:61 not exist ec:0").size());
}

// The missing audio device costs one log line but doesn't stop the link. State 6 equals the
// 00000110 that the failed publish logs with both devices linked, so it doesn't tell which devices
// are in use.
TEST_F(PublishingTest, StartPublishingWithOnlyAVideoDeviceLinksIt) {
    auto stream = Held(71);
    LogCapture log;
    store.startPublishing(stream, nullptr, cam);
    EXPECT_TRUE(Linked(stream));
    EXPECT_EQ(1u, BodiesStarting(log, "stream&device using device(1)/stream(0) not exist").size());
    EXPECT_TRUE(cam->isInUse());
    EXPECT_EQ(6, stream->state());
}

}  // namespace
