// The store's lists: device lists and lookups, the stream-list updates, stream lookups, the quality update, the
// figures of the links, link copies and the stream-update entry.
#include <gtest/gtest.h>

#include <cstring>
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
using onair_test::PullInfo;
using onair_test::PullStream;
using onair_test::PushStream;
using VKLIVE_INTER::CDevice;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;
using VKLIVE_INTER::PushStreamInfo;
using VKLIVE_INTER::Streams;

// --- Devices

TEST(StoreDevicesTest, SetDeviceListKeepsExistingDevicesAndDropsTheMissing) {
    // c1 is opened, marked in use and signalled before the second list arrives, so a c1 that was
    // made anew under the same id would show up as closed, unmarked and without its signal.
    CInternalStore store;
    store.setDeviceList(4, {Item(4, "c1"), Item(4, "c2")});
    const auto c1 = store.findDeviceById("c1");
    const auto c2 = store.findDeviceById("c2");
    // Opening takes both calls, first 1 with -1 and then 0 with 0; the isOpen() check further down
    // rests on the pair.
    store.openDevice(4, "c1", 1, -1);
    store.openDevice(4, "c1", 0, 0);
    c1->setInUse(true);
    // The reset comes first, so the 5 that wait() returns after the list update is the value
    // stored here, carried over in the kept object.
    c1->resetWait();
    c1->setSignal(5);
    // The new list is matched by id, not by position or name: c1 moves to second place under
    // another name and is still the same object, c3 is created, and c2 drops out because it is not
    // named.
    store.setDeviceList(4, {Item(4, "c3"), Item(4, "c1", "renamed")});
    EXPECT_EQ(c1, store.findDeviceById("c1"));
    EXPECT_TRUE(c1->isOpen());
    EXPECT_TRUE(c1->isInUse());
    EXPECT_EQ(5, c1->wait());
    EXPECT_FALSE(store.findDeviceById("c2"));
    EXPECT_EQ("c2", c2->id());  // a holder keeps the dropped device
    VKLIVE::DeviceEntry entries[4];
    // The entries come in the order of the latest list, c3 before c1, and not in the order in
    // which the devices were first seen.
    ASSERT_EQ(2, store.getDeviceList(4, entries, 4));
    EXPECT_STREQ("c3", entries[0].id);
    EXPECT_STREQ("c1", entries[1].id);
    // The answer is the number of entries written: two devices are held, but an array of one gets
    // 1.
    EXPECT_EQ(1, store.getDeviceList(4, entries, 1));
    // 5 is not a single device kind, so it selects no list and gives 0 instead of mixing the lists
    // of 1 and 4.
    EXPECT_EQ(0, store.getDeviceList(5, entries, 4));
    // A kind without a list is ignored as a whole; the device must not turn up in the lookup by id
    // either.
    store.setDeviceList(64, {Item(64, "x")});
    EXPECT_FALSE(store.findDeviceById("x"));
}

// The first record of an id wins completely. The second w1 changes neither the name nor the
// handle, which stays 7 and not 8, and the item of kind 3 is dropped because no list has that
// kind.
TEST(StoreDevicesTest, AddDeviceAddsAnIdOnce) {
    CInternalStore store;
    store.addDevice(16, Item(16, "w1", "first", 7));
    store.addDevice(16, Item(16, "w1", "second", 8));
    store.addDevice(3, Item(3, "bad"));
    // This overload fills the SDK's own structure, where the kind arrives as type and the handle
    // as numId.
    NS_VelkanliveSdk::DeviceInfo infos[4];
    ASSERT_EQ(1, store.getDeviceList(16, infos, 4));
    EXPECT_STREQ("first", infos[0].name);
    EXPECT_EQ(16, infos[0].type);
    EXPECT_EQ(7, infos[0].numId);
    EXPECT_FALSE(store.findDeviceById("bad"));
}

// The lists are set in the order 4, 2, 32, so neither the first nor the last one stored can
// explain the answer 2. Once kind 1 holds the same id, it takes precedence over all three.
TEST(StoreDevicesTest, FindDeviceByIdPrefersTheLowerStoreIndex) {
    CInternalStore store;
    store.setDeviceList(4, {Item(4, "same")});
    store.setDeviceList(2, {Item(2, "same")});
    store.setDeviceList(32, {Item(32, "same")});
    EXPECT_EQ(2, store.findDeviceById("same")->kind());
    store.setDeviceList(1, {Item(1, "same")});
    EXPECT_EQ(1, store.findDeviceById("same")->kind());
    // The first argument here is an index into the store and not a kind: index 2 is the list of
    // kind 4, while a kind of 2 would have led to the other device.
    EXPECT_EQ(4, store.findDevice(2, "same")->kind());
}

// Both handles end in the same 32 bits, 0x00001234, and the small one is listed first. A
// comparison cut to 32 bits would therefore answer "low" for the high handle.
TEST(StoreDevicesTest, FindWindowDeviceMatchesTheFullHandle) {
    CInternalStore store;
    const intptr_t high = static_cast<intptr_t>(0x7ABC000000001234LL);
    const intptr_t low = 0x1234;
    store.setDeviceList(16, {Item(16, "low", "", low), Item(16, "high", "", high)});
    EXPECT_EQ("high", store.findWindowDevice(high)->id());
    EXPECT_EQ("low", store.findWindowDevice(low)->id());
    EXPECT_FALSE(store.findWindowDevice(0x5678));
}

// The two output structures cut at different lengths. DeviceEntry keeps 511 characters of both id
// and name; DeviceInfo takes the 600-character id whole and cuts the 1500-character name to 1023.
TEST(StoreDevicesTest, DeviceInformationIsCutAndTerminated) {
    CInternalStore store;
    const std::string longId(600, 'i');
    const std::string longName(1500, 'n');
    store.setDeviceList(1, {Item(1, longId, longName, 3)});
    VKLIVE::DeviceEntry entry;
    // The buffers are filled with a non-zero character so that a copy without its terminator would
    // run on into the x's and fail the comparison.
    std::memset(entry.id, 'x', sizeof(entry.id));
    std::memset(entry.name, 'x', sizeof(entry.name));
    ASSERT_EQ(0, store.getDeviceInfo(longId, &entry));
    EXPECT_EQ(std::string(511, 'i'), entry.id);
    EXPECT_EQ(std::string(511, 'n'), entry.name);
    EXPECT_EQ(1, entry.kind);
    NS_VelkanliveSdk::DeviceInfo info;
    ASSERT_EQ(0, store.getDeviceInfo(longId, &info));
    EXPECT_EQ(longId, info.id);
    EXPECT_EQ(std::string(1023, 'n'), info.name);
    EXPECT_EQ(3, info.numId);
    // An unknown id is reported as -1, where the successful calls above answer 0.
    EXPECT_EQ(-1, store.getDeviceInfo("none", &info));
}

// --- Stream lists

TEST(StoreStreamsTest, StreamListUpdates) {
    // One row is one scenario: run does the updates, lines is the complete expected log, and check
    // looks at the store afterwards. Rows without a check of their own rely on the answer and the
    // log.
    struct Case {
        std::string name;
        std::function<bool(CInternalStore&)> run;  // the answer of the record forms; true for the list form
        bool answer;
        std::vector<LogBody> lines;
        std::function<void(CInternalStore&)> check;
    };
    // The lambdas capture this object by reference, so the first three rows share it. The third
    // marks it as removed and the mark stays on the object; a row added after that one should not
    // expect a fresh stream.
    auto held = PullStream(3);
    auto pushed = std::make_shared<PushStreamInfo>();
    pushed->streamId = 4;
    pushed->streamType = 7001;
    const Case cases[] = {
        {"list add appends what is not held",
         [&](CInternalStore& s) {
             // One stream is the shared object and the other a new one, so the pointer comparison
             // in the check proves that the store holds the given object and not a copy.
             const Streams pull{held, PullStream(5)};
             s.updateStream(nullptr, &pull, true);
             return true;
         },
         true,
         {{kInfo, "updateStream  pushback:'3'"}, {kInfo, "updateStream  pushback:'5'"}},
         [&](CInternalStore& s) {
             Streams list;
             EXPECT_EQ(2, s.getPulledStreams(list));
             EXPECT_EQ(held, list[0]);
         }},
        {"list add of a held stream keeps the held object",
         [&](CInternalStore& s) {
             const Streams pull{held};
             s.updateStream(nullptr, &pull, true);
             // This is a different object with the same id 3. The store recognises it by the id,
             // logs no second pushback and goes on holding the first object.
             const Streams again{PullStream(3)};
             s.updateStream(nullptr, &again, true);
             return true;
         },
         true,
         {{kInfo, "updateStream  pushback:'3'"}},
         [&](CInternalStore& s) { EXPECT_EQ(held, s.findStream("3", false)); }},
        {"list remove marks a held pulled stream and keeps it",
         [&](CInternalStore& s) {
             const Streams pull{held};
             s.updateStream(nullptr, &pull, true);
             // Id 3 is again a new object, so the match is by id and not by pointer. Id 9 is not
             // held and passes without a log line.
             const Streams gone{PullStream(3), PullStream(9)};
             s.updateStream(nullptr, &gone, false);
             return true;
         },
         true,
         {{kInfo, "updateStream  pushback:'3'"}},
         [&](CInternalStore& s) {
             // A pulled stream is only flagged by the removal and can still be found, unlike a
             // pushed stream, which the last row shows leaving the store.
             EXPECT_TRUE(held->removed());
             EXPECT_EQ(held, s.findStream("3", false));
         }},
        {"pull record with sid 0 matches a held stream of id 0",
         [&](CInternalStore& s) {
             // Adding takes the shared pointer, removing takes the record itself, which is another
             // overload. The user ids differ, "u1" against "other", so the sid alone decides, and
             // 0 counts as a real id rather than as "no id".
             s.updateStream(PullInfo(0), true);
             return s.updateStream(*PullInfo(0, "other"), false);
         },
         true,
         {{kInfo, "updateStream  pushback:0"}},
         [&](CInternalStore& s) { EXPECT_TRUE(s.findStream("0", false)->removed()); }},
        {"absent pull record counts as done",
         [&](CInternalStore& s) { return s.updateStream(std::shared_ptr<VKLIVE_INTER::PullStreamInfo>(), true); },
         true,
         {{kError, "updateStream pull stream info is none. add:1"}},
         [&](CInternalStore&) {}},
        {"absent push record counts as done",
         [&](CInternalStore& s) { return s.updateStream(std::shared_ptr<PushStreamInfo>(), false); },
         true,
         {{kError, "updateStream push stream info is none. add:0"}},
         [&](CInternalStore&) {}},
        {"removing an unknown pulled stream answers false",
         [&](CInternalStore& s) { return s.updateStream(PullInfo(77), false); },
         false,
         {},
         [&](CInternalStore&) {}},
        {"removing an unknown pushed stream answers false",
         [&](CInternalStore& s) { return s.updateStream(pushed, false); },
         false,
         {},
         [&](CInternalStore&) {}},
        {"push record removal takes the stream out",
         [&](CInternalStore& s) {
             // The same record is used for both calls. The first adds stream 4; the second finds
             // it, logs its full description and takes it out, so neither the lookup nor the list
             // shows it any more.
             s.updateStream(pushed, true);
             return s.updateStream(pushed, false);
         },
         true,
         {{kInfo, "updateStream  pushback:4"},
          {kInfo,
           "updateStream del push stream info:stream(4) sId:4/'4' pub:'' sn:''/'' dir:2 st:00000000 player:0 "
           "push:1 pull:0"}},
         [&](CInternalStore& s) {
             EXPECT_FALSE(s.findStream("4", true));
             Streams list;
             EXPECT_EQ(0, s.getPushedStreams(list));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store and log are new for each row; otherwise streams and lines of an earlier row would
        // count in the next one.
        CInternalStore store;
        LogCapture log;
        EXPECT_EQ(c.answer, c.run(store));
        // The log is compared as a whole, so an extra line fails the row just as a missing one
        // does.
        EXPECT_EQ(c.lines, Bodies(log));
        c.check(store);
    }
}

// A text lookup tries the publish names first and falls back to the id text. The publish name "10"
// on stream 11 makes the two steps give different answers: "10" leads to stream 11 although stream
// 10 exists.
TEST(StoreStreamsTest, LookupsByPublishNameIdTextAndStreamName) {
    CInternalStore store;
    auto push = PushStream(10, 7001);
    auto named = PushStream(11, 7001);
    named->setPublishName("10");  // a publish name that is another stream's id text wins
    auto pull = PullStream(10);
    const Streams pushes{push, named};
    const Streams pulls{pull};
    store.updateStream(&pushes, nullptr, true);
    // The check for a held id spans both directions: the pushed stream 10 keeps the pulled stream
    // 10 out.
    store.updateStream(nullptr, &pulls, true);  // id text 10 is held already: not added
    EXPECT_EQ(named, store.findStream("10", true));
    EXPECT_EQ(named, store.findStream("11", true));  // no publish name "11": the id text
    EXPECT_FALSE(store.findStream("10", false));     // the pulled stream was not added
    // The name "push11" is the one the PushStream helper builds from the id.
    EXPECT_EQ(named, store.findStreamByName("push11"));
    // With a predicate, the true argument also takes the found stream out of the store. Afterwards
    // "11" finds nothing, and "10" is no longer covered by a publish name, so it falls back to the
    // id text of the first stream.
    EXPECT_EQ(named, store.findStream([](const CStream& s) { return s.streamId() == 11; }, true));
    EXPECT_FALSE(store.findStream("11", true));
    EXPECT_EQ(push, store.findStream("10", true));
}

TEST(StoreStreamsTest, StreamQualityByIdTextPublishNameOrNothing) {
    CInternalStore store;
    store.setDeviceList(1, {Item(1, "mic")});
    auto a = PushStream(20, 7001);
    auto b = PushStream(21, 7001);
    b->setPublishName("key-b");
    const Streams list{a, b};
    store.updateStream(&list, nullptr, true);
    // Both streams are linked to the microphone before any figures arrive, since the figures
    // belong to the links.
    store.startPublishing(a, store.findDeviceById("mic"), nullptr);
    store.startPublishing(b, store.findDeviceById("mic"), nullptr);
    // "20" is matched by id text, as that stream has no publish name, and "key-b" by publish name.
    // "nobody" matches neither and must not create an entry, which the failed lookup below
    // confirms.
    const VKLiveMerge::MergeStreamQuality records[] = {{"20", 3}, {"key-b", 4}, {"nobody", 9}};
    store.setStreamQuality(records, 3);
    VKLIVE::StreamStat stat;
    ASSERT_TRUE(store.getStreamStat("20", stat));
    EXPECT_EQ(3, stat.qos);
    EXPECT_STREQ("20", stat.name);
    ASSERT_TRUE(store.getStreamStat("key-b", stat));
    EXPECT_EQ(4, stat.qos);
    EXPECT_STREQ("key-b", stat.name);
    EXPECT_FALSE(store.getStreamStat("nobody", stat));

    // The vendor's per-stream figures fill every counter but the quality.
    VKLiveMerge::MergeStreamStatEntry entries[2];
    // After the name come first, width, height, video frame rate, video bitrate, audio frame rate
    // and audio bitrate: 50 is the audio frame rate and 64 the audio bitrate, an order that is
    // easy to swap.
    entries[0] = {"key-b", 1, 640, 360, 15, 500, 50, 64};
    entries[1] = {"nobody", 9, 9, 9, 9, 9, 9, 9};
    store.setStreamStats(entries, 2);
    ASSERT_TRUE(store.getStreamStat("key-b", stat));
    EXPECT_EQ(1, stat.first);
    // Still the 4 from the quality record above: this update carries no quality and must leave the
    // earlier one alone.
    EXPECT_EQ(4, stat.qos);
    EXPECT_EQ(500, stat.videoKbps);
    EXPECT_EQ(640, stat.width);
    EXPECT_EQ(360, stat.height);
    EXPECT_EQ(15, stat.videoFps);
    EXPECT_EQ(64, stat.audioKbps);
    EXPECT_EQ(50, stat.audioFps);
}

// The name in the list depends on the stream's state. Both streams have a publish name, but only
// the one that has reached pushed is listed by it.
TEST(StoreStreamsTest, StatListNamesPushedStreamsByPublishName) {
    CInternalStore store;
    store.setDeviceList(1, {Item(1, "mic")});
    const auto mic = store.findDeviceById("mic");
    auto pushing = PushStream(30, 7001);
    auto pushed = PushStream(31, 7001);
    pushing->setPublishName("key30");
    pushed->setPublishName(std::string(300, 'k'));
    const Streams list{pushing, pushed};
    store.updateStream(&list, nullptr, true);
    store.startPublishing(pushing, mic, nullptr);
    store.startPublishing(pushed, mic, nullptr);
    // One device was linked, so this single call completes the publish and moves the stream to
    // pushed; the other stream gets no such call and stays at pushing.
    store.startPublish(pushed, mic, nullptr, 1);
    ASSERT_TRUE(pushed->isPushed());
    std::vector<VKLIVE::StreamStat> stats(1);  // the list is appended to
    // The answer is the size of the whole vector: the entry already there plus two new ones make
    // 3, and the new ones start at index 1.
    ASSERT_EQ(3, store.getStreamStatList(stats));
    EXPECT_STREQ("30", stats[1].name);  // still pushing: its id text
    // The publish name of 300 characters is cut to 255.
    EXPECT_EQ(std::string(255, 'k'), stats[2].name);
}

TEST(StoreStreamsTest, CopiedLinksCarryIdentityAndOpenParametersWithFreshStates) {
    CInternalStore store;
    store.setDeviceList(8, {Item(8, "scr", "Screen 1", 42)});
    const auto screen = store.findDeviceById("scr");
    CDevice::OpenParams params;
    params.left = 1;
    params.top = 2;
    params.right = 3;
    params.bottom = 4;
    params.fps = 15;
    screen->setOpenParams(params);
    // The screen is opened and then linked to a stream, so the zero states checked in the copy
    // come from the copying and not from an original that was never used.
    store.openDevice(8, "scr", 1, -1);
    store.openDevice(8, "scr", 0, 0);
    auto stream = PushStream(40, 3001);
    stream->setPublishName("key40");
    const Streams list{stream};
    store.updateStream(&list, nullptr, true);
    store.startPublishing(stream, nullptr, screen);

    std::vector<CInternalStore::LinkPtr> copies;
    store.copyStreamDevices(copies);
    ASSERT_EQ(1u, copies.size());
    const auto& copy = copies[0];
    EXPECT_EQ(0, copy->state());
    EXPECT_EQ(0u, copy->useCount());
    EXPECT_EQ("key40", copy->getStream()->getPublishName());
    // The copy does not take over the stream id: it is 0, not 40, and the configuration is the
    // default one. The publish name is what still ties the copy to its original.
    EXPECT_EQ(0, copy->getStream()->streamId());
    EXPECT_EQ(VKLIVE_INTER::EngineKindConfig{}, copy->getStream()->config());
    ASSERT_EQ(1u, copy->devices().size());
    const auto device = copy->devices()[0];
    // The device is an object of its own with equal values, so work on the copy leaves the state
    // and the signal of the original alone.
    EXPECT_NE(screen, device);
    EXPECT_EQ("scr", device->id());
    EXPECT_EQ("scr", device->secondId());
    EXPECT_EQ("Screen 1", device->name());
    EXPECT_EQ(8, device->kind());
    EXPECT_EQ(42, device->handle());
    EXPECT_EQ(15, device->openParams().fps);
    EXPECT_EQ(4, device->openParams().bottom);
    EXPECT_EQ(0, device->state());
    EXPECT_FALSE(device->isInUse());
    EXPECT_EQ(-2, device->wait());  // a fresh signal
}

TEST(StoreStreamsTest, StreamUpdateEntryFromAPullRecord) {
    // At 256 characters the user id is one longer than what the entry can hold beside its
    // terminator.
    auto info = PullInfo(1234, std::string(256, 'u'));
    info->st = 3001;
    info->vw = 1920;
    info->vh = 1080;
    struct Case {
        int e720, e480, e240, flags;
    };
    // Each rate adds its own bits when its value is exactly 1: 720 gives 7, 480 gives 3 and 240
    // gives 6. They are combined by OR, so 480 with 240 gives 3 | 6 = 7. A value of 2 does not
    // count, hence the 0 in the last row.
    const Case cases[] = {{1, 0, 0, 7}, {0, 1, 0, 3}, {0, 0, 1, 6}, {0, 1, 1, 7}, {0, 0, 0, 0}, {2, 2, 2, 0}};
    for (const Case& c : cases) {
        // The record is reused for every case, so all three rates are set each time; one left out
        // would keep its value from the case before.
        info->e720 = c.e720;
        info->e480 = c.e480;
        info->e240 = c.e240;
        VKLIVE::StreamUpdateEntry entry;
        CInternalStore::fillStreamEntry(*info, entry);
        EXPECT_EQ(c.flags, entry.rateFlags);
        EXPECT_EQ(std::string(255, 'u'), entry.userId);  // cut and terminated
        EXPECT_EQ(1234, entry.streamId);
        EXPECT_STREQ("1234", entry.idText);
        EXPECT_EQ(3001, entry.streamType);
        EXPECT_EQ(1920, entry.width);
        EXPECT_EQ(1080, entry.height);
        EXPECT_EQ(0, entry.reserved1);
        EXPECT_EQ(0, entry.reserved2);
    }
}

}  // namespace
