// The service's remote streams: the table kept from the SDK's stream notices and its events, the frames of remote
// streams on their way to the UI, the pulls and their answers, closing them all, the room's pull list, and the index
// and quality look-ups.
#include <climits>
#include <map>
#include <mutex>
#include <optional>

#include "src/LogCapture.h"
#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::RoomStreamInfo;
using NS_VelkanliveSdk::ScriptedSdk;

constexpr auto kAdded = NS_VelkanliveSdk::ROOM_STREAM_ADDED;
constexpr auto kRemoved = NS_VelkanliveSdk::ROOM_STREAM_REMOVED;
constexpr auto kBroken = NS_VelkanliveSdk::ROOM_STREAM_BROKEN;

// What the service's remote events and frames told, with the thread of each.
struct Seen {
    // The text is what tests compare, usually as a whole list, so a missing, extra or reordered
    // event fails the test. The thread is checked apart, since some events come on the UI thread
    // and others on the SDK's.
    struct Event {
        std::string text;
        std::thread::id thread;
    };
    struct Frame {
        std::string userId;
        int width = 0;
        int height = 0;
        int size = 0;
        int sourceKind = 0;
        // A copy of the pixels, made inside the handler and as long as the frame's size field, so
        // tests can compare contents after the service's record is gone.
        std::string bytes;
    };
    // Returns a copy taken under the lock, so a test can compare it at leisure while another
    // thread still adds events.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> texts;
        for (const auto& e : events) texts.push_back(e.text);
        return texts;
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Must be called from inside the event handler itself: the thread stored is the one that runs
    // this method.
    void Add(std::string text) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({std::move(text), std::this_thread::get_id()});
    }
    // Empties events and frames together, so counts and lists read afterwards cover only what came
    // later.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
        frames.clear();
    }

    // Guards both vectors. The methods lock it themselves, while tests that read frames directly
    // take it on their own. It is not recursive, so a test holding it must not call Texts, Events,
    // Add or Clear, nor the fixture's FrameCount.
    std::mutex mutex;
    std::vector<Event> events;
    std::vector<Frame> frames;
};

// Turns each service event into one short line in seen, such as "camera+ s1" or "opened 4", and
// offers helpers that play the SDK's part: raising stream notices, rendering frames and reading
// back the recorded calls.
class AVServiceRemoteTest : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        // Makes "me" the local user, so that a stream notice naming "me" counts as the user's own
        // stream and any other name as a remote one.
        session->info.userId = "me";
        av->OnRemoteCameraAdded += [this](std::string id) { seen.Add("camera+ " + id); };
        av->OnRemoteShareAdded += [this](std::string id) { seen.Add("share+ " + id); };
        av->OnRemoteCameraRemoved += [this](std::string user, std::string id, bool joinLive) {
            seen.Add("camera- " + user + " " + id + (joinLive ? " joinlive" : ""));
        };
        av->OnRemoteShareRemoved += [this](std::string user, std::string id) { seen.Add("share- " + user + " " + id); };
        av->OnFirstRemoteFrame += [this](std::string user, int kind, int index) {
            seen.Add("first " + user + " " + std::to_string(kind) + " " + std::to_string(index));
        };
        av->OnDeviceOpened += [this](int bit) { seen.Add("opened " + std::to_string(bit)); };
        av->OnDeviceClosed += [this](int bit) { seen.Add("closed " + std::to_string(bit)); };
        // Frames go to their own list, not through Add, so the handler takes the lock itself. It
        // copies what it needs out of the record instead of keeping the pointer.
        av->OnVideoDataIncoming += [this](USR_FRAMEVIDEO* record) {
            const auto* f = record->frame;
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.frames.push_back({record->userId, f->width, f->height, f->size, f->sourceKind,
                                   std::string(reinterpret_cast<const char*>(f->data), static_cast<size_t>(f->size))});
        };
    }

    // The default "r1" is the room the tests enter; naming another room makes a notice that the
    // service has to ignore.
    void Raise(NS_VelkanliveSdk::RoomStreamUpdateType type, const std::vector<RoomStreamInfo>& streams,
               const std::string& room = "r1") {
        sdk->RaiseStreamUpdate(type, room, streams);
    }
    static RoomStreamInfo Stream(const std::string& user, const std::string& id, int flags, int levels = 0,
                                 int switchLM = 0) {
        return ScriptedSdk::StreamRecord(user, id, flags, levels, switchLM);
    }
    // Enters the room and adds the streams, settled.
    void EnterWith(const std::vector<RoomStreamInfo>& streams) {
        // A failed ASSERT returns from this helper only, and the calling test goes on. A test that
        // must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(Entered().code, 0);
        Raise(kAdded, streams);
        Settle();
        // Drops the added events and the callback registrations of the setup. This has to follow
        // Settle, or late ones would land in the cleared lists and be taken for the test's own.
        seen.Clear();
        sdk->ClearCalls();
    }
    // The frame's user is "u-" plus the stream id, unlike the "u1" style names of the notices, so
    // a test can tell that an event took its user from the frame and not from the table. A length
    // of -1 gives the full picture, 4 x 2 x 4 = 32 bytes by default.
    bool Frame(const std::string& id, int width = 4, int height = 2, int length = -1, uint8_t fill = 0x80) {
        ScriptedSdk::PlayFrame f;
        f.userId = "u-" + id;
        f.streamId = id;
        f.width = width;
        f.height = height;
        f.dataLength = length;
        f.fill = fill;
        return sdk->RenderPlayFrame(f);
    }
    size_t FrameCount() {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.frames.size();
    }
    // Lists the matching calls in the order the SDK got them. A prefix can be short on purpose:
    // "St" takes in both StartPullStream and StopPullStream.
    std::vector<std::string> CallTexts(const std::string& prefix) {
        std::vector<std::string> texts;
        for (const auto& c : sdk->CallsOf(prefix)) texts.push_back(c.text);
        return texts;
    }
    // Also true when no call matches, so it proves something only beside a check that the calls
    // were made.
    bool AllOn(const std::string& prefix, std::thread::id thread) {
        for (const auto& c : sdk->CallsOf(prefix))
            if (c.thread != thread) return false;
        return true;
    }

    Seen seen;
};

TEST_F(AVServiceRemoteTest, NoticesOfAnotherRoomBeforeEntryOrOfTheUsersOwnStreamChangeNothing) {
    LogCapture log;
    // Before entry even the right room's notice is only logged. The number that ends the expected
    // log line is 0 here and 1 once the room is entered.
    Raise(kAdded, {Stream("u1", "s1", 1)});
    Settle();
    EXPECT_TRUE(log.Contains("onStreamUpdated rId:'r1',0"));

    ASSERT_EQ(Entered().code, 0);
    Raise(kAdded, {Stream("u1", "s1", 1)}, "r2");
    Raise(kAdded, {Stream("me", "s-own", 1)});
    Raise(kRemoved, {Stream("me", "s-own", 1)});
    Settle();
    EXPECT_TRUE(log.Contains("onStreamUpdated rId:'r2',1"));
    EXPECT_TRUE(log.Contains("onStreamUpdated uId:'me' sId:'s-own'"));
    // Ignored means three things: no event, no table entry and no frame callback registered with
    // the SDK.
    EXPECT_TRUE(seen.Texts().empty());
    EXPECT_FALSE(av->HasRemoteStream());
    EXPECT_TRUE(sdk->CallsOf("SetPlayVideoCallback").empty());
}

// A live message names the played stream it came in and that stream's owner as the room's streams announced him;
// a stream the room did not announce, or a message without its stream, names no owner.
TEST_F(AVServiceRemoteTest, LiveMessagesNameTheirStreamAndItsOwner) {
    ASSERT_NO_FATAL_FAILURE(EnterWith({Stream("anchor", "s-anchor", 1), Stream("guest", "s-guest", 8)}));
    std::vector<std::string> got;
    av->OnLiveMessage += [&](std::string text, std::string streamId, std::string owner) {
        got.push_back(text + "|" + streamId + "|" + owner);
    };
    const std::string text("step", 4);
    // Two announced streams, one the room never announced and an empty id. The call after the loop
    // leaves the stream out altogether and must give the same "step||" as the empty id.
    for (const char* stream : {"s-anchor", "s-guest", "s-other", ""})
        sdk->RaiseLiveMessage(text, 4, std::string(stream));
    sdk->RaiseLiveMessage(text, 4);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return got.size() == 5; }));
    EXPECT_EQ(got, (std::vector<std::string>{"step|s-anchor|anchor", "step|s-guest|guest", "step|s-other|", "step||",
                                             "step||"}));
}

TEST_F(AVServiceRemoteTest, AddedStreamsFireByTheirFlagsAndRegisterTheirFramesOnTheAvThread) {
    struct Row {
        int flags;
        const char* event;  // null: none
        int kind;
    };
    // Flags 1 and 2, alone or together as 3, make a camera of kind 0; 8, 16 and 32 each make a
    // share of kind 1. 64 and 0 give kind -1: such a stream gets a table entry and a frame
    // callback but fires no event.
    const Row rows[] = {{1, "camera+", 0}, {2, "camera+", 0}, {3, "camera+", 0}, {8, "share+", 1},
                        {16, "share+", 1}, {32, "share+", 1}, {64, nullptr, -1}, {0, nullptr, -1}};
    ASSERT_EQ(Entered().code, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const std::string id = "s" + std::to_string(row.flags);
        seen.Clear();
        // Each row has its own user and stream, for flags 8 "u8" and "s8", because the entries of
        // earlier rows stay in the table. The 6 is the level count that must come back as the
        // entry's index.
        Raise(kAdded, {Stream("u" + std::to_string(row.flags), id, row.flags, 6)});
        Settle();
        const auto expected =
            row.event ? std::vector<std::string>{std::string(row.event) + " " + id} : std::vector<std::string>{};
        EXPECT_EQ(seen.Texts(), expected);
        for (const auto& e : seen.Events()) EXPECT_EQ(e.thread, uiThread);
        const auto table = av->RemoteStreams();
        // An ASSERT, since at() below throws when the key is missing.
        ASSERT_EQ(table.count(id), 1u);
        EXPECT_EQ(table.at(id).kind, row.kind);
        EXPECT_EQ(table.at(id).index, 6);
        EXPECT_EQ(table.at(id).state, 0);
        // Calls are not cleared between rows, so they are picked out by stream. The comma closes
        // the id: without it the prefix for s1 would match s16 too.
        EXPECT_EQ(CallTexts("SetPlayVideoCallback(" + id + ","),
                  (std::vector<std::string>{"SetPlayVideoCallback(" + id + ",9,fn)"}));
    }
    EXPECT_TRUE(AllOn("SetPlayVideoCallback", avThread));
    // A stream of neither kind is in the table but found by no camera look-up.
    EXPECT_EQ(av->GetRemoteStreamIndex("u64"), -1);
    EXPECT_EQ(av->GetRemoteStreamIndex("u2"), 6);
}

TEST_F(AVServiceRemoteTest, ARepeatedAddChangesNothingAndKeepsTheState) {
    EnterWith({Stream("u1", "s1", 1, 2)});
    // The frame moves the entry's state from 0 to 1. If the second notice replaced the entry
    // instead of leaving it alone, the state would read 0 again, as it does for a newly added
    // stream.
    ASSERT_TRUE(Frame("s1"));
    Settle();
    ASSERT_EQ(av->RemoteStreams().at("s1").state, 1);
    seen.Clear();
    LogCapture log;
    Raise(kAdded, {Stream("u1", "s1", 1, 2)});
    Settle();
    EXPECT_TRUE(log.Contains("onStreamUpdated Stream Added Exist over"));
    EXPECT_TRUE(seen.Texts().empty());
    EXPECT_EQ(av->RemoteStreams().at("s1").state, 1);
    // EnterWith cleared the calls, so an empty list shows that the repeated notice did not
    // register the frames a second time.
    EXPECT_TRUE(sdk->CallsOf("SetPlayVideoCallback").empty());
}

TEST_F(AVServiceRemoteTest, RemovalsUnregisterFireOnTheSdkThreadAndEraseOnTheUiThreadLater) {
    EnterWith({Stream("u1", "s1", 3), Stream("u2", "s2", 1), Stream("u8", "s8", 8), Stream("u6", "s64", 64)});
    LogCapture log;
    // The last argument is switchLM: 1 makes the camera's removal event carry its join-live flag,
    // 2 does not. Both streams are otherwise removed alike.
    Raise(kRemoved, {Stream("u1", "s1", 3, 0, 1), Stream("u2", "s2", 1, 0, 2)});
    // Fired on the SDK thread at once; the entries go when the UI thread runs the erase.
    EXPECT_EQ(seen.Texts(), (std::vector<std::string>{"camera- u1 s1 joinlive", "camera- u2 s2"}));
    // The handlers run inside the notice, on neither the UI nor the AV thread, so code that
    // listens to these events cannot assume it is on the UI thread.
    for (const auto& e : seen.Events()) {
        EXPECT_NE(e.thread, uiThread);
        EXPECT_NE(e.thread, avThread);
    }
    EXPECT_EQ(av->RemoteStreams().count("s1"), 1u);
    Settle();
    EXPECT_EQ(av->RemoteStreams().count("s1"), 0u);
    EXPECT_EQ(av->RemoteStreams().count("s2"), 0u);
    EXPECT_EQ(CallTexts("SetPlayVideoCallback"),
              (std::vector<std::string>{"SetPlayVideoCallback(s1,9,null)", "SetPlayVideoCallback(s2,9,null)"}));
    EXPECT_TRUE(AllOn("SetPlayVideoCallback", avThread));

    seen.Clear();
    // A broken stream is treated as a removed one. s64 is of neither kind, so it goes without an
    // event; an id not in the table only leaves a log line, and the update type 7 does nothing.
    Raise(kBroken, {Stream("u8", "s8", 8), Stream("u6", "s64", 64)});
    Raise(kRemoved, {Stream("u9", "s-unknown", 1)});
    Raise(static_cast<NS_VelkanliveSdk::RoomStreamUpdateType>(7), {Stream("u1", "s1", 1)});
    Settle();
    EXPECT_EQ(seen.Texts(), (std::vector<std::string>{"share- u8 s8"}));
    EXPECT_TRUE(log.Contains("OnStreamUpdated cannot found sId: 's-unknown'"));
    EXPECT_FALSE(av->HasRemoteStream());
    // One unregistration each for s1, s2, s8 and s64, counted from the start of the test. The
    // unknown id and the unknown update type add none.
    EXPECT_EQ(CallTexts("SetPlayVideoCallback").size(), 4u);
}

// ----- frames

TEST_F(AVServiceRemoteTest, TheFirstFrameFiresOnceWithTheStreamsLevelsAndEachFrameReachesTheUi) {
    EnterWith({Stream("u1", "s1", 1, 6)});
    ASSERT_TRUE(Frame("s1", 4, 2, -1, 0x11));
    // The render call has already returned, yet nothing is delivered until the UI thread runs its
    // queue in Settle.
    EXPECT_EQ(FrameCount(), 0u) << "handed over on the UI thread";
    Settle();
    ASSERT_TRUE(Frame("s1", 4, 2, 40, 0x22));  // longer data than the picture: the picture is copied
    Settle();
    // The user comes from the frame and the 6 from the stream's levels. The kind in this event is
    // 1 for a camera, as is the frame's sourceKind, while the table holds kind 0 for the same
    // stream; the two numberings must not be mixed.
    EXPECT_EQ(seen.Texts(), (std::vector<std::string>{"first u-s1 1 6"}));
    std::lock_guard<std::mutex> lock(seen.mutex);
    ASSERT_EQ(seen.frames.size(), 2u);
    EXPECT_EQ(seen.frames[0].userId, "u-s1");
    EXPECT_EQ(seen.frames[0].width, 4);
    EXPECT_EQ(seen.frames[0].height, 2);
    // 4 x 2 pixels of 4 bytes. The second frame brought 40 bytes and is cut to the same 32.
    EXPECT_EQ(seen.frames[0].size, 32);
    EXPECT_EQ(seen.frames[0].sourceKind, 1);
    EXPECT_EQ(seen.frames[0].bytes, std::string(32, '\x11'));
    EXPECT_EQ(seen.frames[1].bytes, std::string(32, '\x22'));
}

TEST_F(AVServiceRemoteTest, AFrameWhileTheStreamsPreviousOneWaitsForTheUiIsDropped) {
    EnterWith({Stream("u1", "s1", 1), Stream("u2", "s2", 8)});
    // Frame 1 waits for the UI, so frame 2 of the same stream is dropped, not queued and not put
    // in its place. Once Settle has delivered frame 1, the stream takes frame 4.
    ASSERT_TRUE(Frame("s1", 4, 2, -1, 1));
    ASSERT_TRUE(Frame("s1", 4, 2, -1, 2));
    ASSERT_TRUE(Frame("s2", 4, 2, -1, 3));  // another stream has its own one in flight
    Settle();
    ASSERT_TRUE(Frame("s1", 4, 2, -1, 4));
    Settle();
    std::lock_guard<std::mutex> lock(seen.mutex);
    std::vector<std::string> got;
    // The fill value tells which frame arrived. to_string turns the char into an int, so byte 1
    // prints as "1"; small fills are used because 0x80 would print as a negative number where char
    // is signed.
    for (const auto& f : seen.frames) got.push_back(f.userId + ":" + std::to_string(f.bytes.at(0)));
    EXPECT_EQ(got, (std::vector<std::string>{"u-s1:1", "u-s2:3", "u-s1:4"}));
}

TEST_F(AVServiceRemoteTest, AFrameOfAStreamNoLongerInTheTableIsStillDeliveredWithAStateError) {
    EnterWith({Stream("u1", "s1", 1), Stream("u2", "s2", 1)});
    // Closed through CloseAllRemoteStream: the registration stays, the frame finds no entry.
    Result closed;
    av->CloseAllRemoteStream(Into(closed));
    ASSERT_TRUE(Wait(closed));
    seen.Clear();
    LogCapture log;
    ASSERT_TRUE(Frame("s1"));
    Settle();
    EXPECT_TRUE(log.Contains("stream state error"));
    // The missing entry costs only the state change and the first-frame event; the picture itself
    // still reaches the UI.
    EXPECT_EQ(FrameCount(), 1u);
    EXPECT_TRUE(seen.Texts().empty()) << "no first-frame event without an entry";

    // A frame the render thread hands over after the removal notice (the SDK has not yet taken the unregistration).
    EnterWith({Stream("u3", "s3", 1)});
    // The callback and its context are fetched while still registered, because the removal notice
    // below unregisters them. Calling them by hand afterwards plays a frame that was already on
    // its way.
    const auto callback = sdk->PlayVideoCallbackOf("s3");
    ASSERT_NE(callback.first, nullptr);
    Raise(kRemoved, {Stream("u3", "s3", 1)});
    Settle();
    std::vector<uint8_t> pixels(32, 9);
    NS_VelkanliveSdk::VideoFrame frame;
    frame.width = 4;
    frame.height = 2;
    frame.size = 32;
    frame.data = pixels.data();
    sdk->RunOnSdkThread([&] { callback.first("u3", "s3", &frame, callback.second); });
    Settle();
    // The log has been kept since the first half, so this is the second such line. The frame count
    // is 1 and not 2, because EnterWith cleared the frames in between.
    EXPECT_EQ(log.Count("stream state error"), 2u);
    EXPECT_EQ(FrameCount(), 1u);
}

// Every row breaks one demand on a frame: data present, a positive width and height, and a size
// that covers width x height x 4 without being absurd. Each row has its own stream, so the log
// limit of one cannot hide the line of another.
TEST_F(AVServiceRemoteTest, MalformedFramesAreDroppedWithALineAtMostOncePerSecondPerStream) {
    struct Row {
        const char* id;
        int width;
        int height;
        int length;
        // Replaces the size the frame claims without changing how much data it holds; left empty,
        // the frame claims its data length.
        std::optional<int> sizeField;
        bool nullData;
    };
    // s-short has 31 of its 32 bytes. For s-absurd, 8193 x 8192 x 4 is 268468224, which the
    // claimed INT32_MAX covers, so only the limit on pixels stops it. For s-wrap the product is
    // 8589953124, which cut to 32 bits would be 18532 and look small enough, so the sum needs a
    // wider type.
    const Row rows[] = {
        {"s-null", 4, 2, -1, {}, true},
        {"s-w0", 0, 2, 0, {}, false},
        {"s-hneg", 4, -2, 32, {}, false},
        {"s-short", 4, 2, 31, {}, false},
        {"s-negsize", 4, 2, 32, -5, false},
        // Sizes that claim all the data they need but hold 64 bytes: more than 8192 x 8192 pixels, and a width x
        // height x 4 past 32 bits.
        {"s-absurd", 8193, 8192, 64, INT32_MAX, false},
        {"s-wrap", 46341, 46341, 64, INT32_MAX, false},
    };
    std::vector<RoomStreamInfo> streams;
    for (const Row& row : rows) streams.push_back(Stream("u", row.id, 1));
    EnterWith(streams);
    LogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ScriptedSdk::PlayFrame f;
        f.streamId = row.id;
        f.width = row.width;
        f.height = row.height;
        f.dataLength = row.length;
        f.sizeField = row.sizeField;
        f.nullData = row.nullData;
        // Three bad frames in a row must leave a single line for the stream.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(sdk->RenderPlayFrame(f));
        Settle();
        EXPECT_EQ(log.Count(std::string("remote frame of sId:'") + row.id + "' dropped"), 1u);
    }
    EXPECT_EQ(FrameCount(), 0u);
    EXPECT_TRUE(seen.Texts().empty());

    // A second later the stream's next malformed frame is logged again; a sound frame still goes through.
    Advance(999);
    ScriptedSdk::PlayFrame f;
    f.streamId = "s-short";
    f.width = 4;
    f.height = 2;
    f.dataLength = 31;
    ASSERT_TRUE(sdk->RenderPlayFrame(f));
    EXPECT_EQ(log.Count("remote frame of sId:'s-short' dropped"), 1u);
    Advance(1);
    ASSERT_TRUE(sdk->RenderPlayFrame(f));
    EXPECT_EQ(log.Count("remote frame of sId:'s-short' dropped"), 2u);
    // Exactly 32 bytes is enough for 4 x 2. The frame comes within the same second as the logged
    // drop, which shows that the limit holds back log lines and not frames.
    f.dataLength = 32;
    ASSERT_TRUE(sdk->RenderPlayFrame(f));
    Settle();
    EXPECT_EQ(FrameCount(), 1u);
}

// ----- pulls

TEST_F(AVServiceRemoteTest, OutsideARoomOpensAndTheShareCloseAreRefusedWhileTheCameraCloseStillStops) {
    std::vector<std::string> answers;
    auto stream = [&](int code, std::string text, std::string id) {
        answers.push_back(std::to_string(code) + " " + text + " " + id);
    };
    // All three are answered inside the call: the answers are compared before anything is pumped.
    // The opens hand back the stream id beside the code, while the share's close has no id to
    // give.
    av->OpenRemoteCamera("s1", NS_VelkanliveSdk::LIVE_STREAM_TC_2, stream);
    av->OpenRemoteShare("s8", stream);
    av->CloseRemoteShare("s8",
                         [&](int code, std::string text) { answers.push_back(std::to_string(code) + " " + text); });
    EXPECT_EQ(answers, (std::vector<std::string>{"-1 room operator is blocking s1", "-1 room operator is blocking s8",
                                                 "-1 room operator is blocking"}));
    Result closed;
    av->CloseRemoteCamera("s1", Into(closed));
    ASSERT_TRUE(Wait(closed));
    Settle();
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(closed.thread, uiThread);
    // The prefix "St" would also list a StartPullStream, so this shows that the refused open never
    // reached the SDK.
    EXPECT_EQ(CallTexts("St"), (std::vector<std::string>{"StopPullStream(s1)"}));
    EXPECT_TRUE(AllOn("StopPullStream", avThread));
    EXPECT_EQ(seen.Texts(), (std::vector<std::string>{"closed 1"}));
}

TEST_F(AVServiceRemoteTest, PullsAnswerTheSdksCodeAndFireTheirEventOnlyOnSuccess) {
    ASSERT_EQ(Entered().code, 0);
    struct Row {
        const char* op;
        int sdkCode;
        const char* call;
        std::vector<std::string> events;
    };
    // The camera open passes its quality on as 2, while the share open passes 0. The event bit is
    // 1 for a camera and 4 for a share, and a code other than 0, positive or negative, goes to the
    // caller unchanged but fires no event.
    const Row rows[] = {
        {"OpenRemoteCamera", 0, "StartPullStream(s1,2)", {"opened 1"}},
        {"OpenRemoteCamera", 5, "StartPullStream(s1,2)", {}},
        {"OpenRemoteShare", 0, "StartPullStream(s8,0)", {"opened 4"}},
        {"OpenRemoteShare", -3, "StartPullStream(s8,0)", {}},
        {"CloseRemoteCamera", 0, "StopPullStream(s1)", {"closed 1"}},
        {"CloseRemoteCamera", 7, "StopPullStream(s1)", {}},
        {"CloseRemoteShare", 0, "StopPullStream(s8)", {"closed 4"}},
        {"CloseRemoteShare", 9, "StopPullStream(s8)", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.op) + " " + std::to_string(row.sdkCode));
        sdk->ClearCalls();
        seen.Clear();
        const std::string op = row.op;
        // rfind with position 0 is a starts-with test: both opens end in StartPullStream and both
        // closes in StopPullStream.
        sdk->ScriptResult(op.rfind("Open", 0) == 0 ? "StartPullStream" : "StopPullStream", row.sdkCode);
        Result r;
        std::string streamId;
        // Keeps the stream id of the three-argument answer and passes the rest to Result, so that
        // opens and closes share the checks below.
        auto stream = [&](int code, std::string text, std::string id) {
            streamId = id;
            Into(r)(code, std::move(text));
        };
        if (op == "OpenRemoteCamera") av->OpenRemoteCamera("s1", NS_VelkanliveSdk::LIVE_STREAM_TC_2, stream);
        if (op == "OpenRemoteShare") av->OpenRemoteShare("s8", stream);
        if (op == "CloseRemoteCamera") av->CloseRemoteCamera("s1", Into(r));
        if (op == "CloseRemoteShare") av->CloseRemoteShare("s8", Into(r));
        ASSERT_TRUE(Wait(r));
        // Lets the event and a possible second answer arrive before calls and the event list are
        // checked.
        Settle();
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, row.sdkCode);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.thread, uiThread);
        if (op.rfind("Open", 0) == 0) {
            EXPECT_EQ(streamId, op == "OpenRemoteCamera" ? "s1" : "s8");
        }
        // Compares all SDK calls, not just the pulls, so an extra call of any sort would fail the
        // row.
        EXPECT_EQ(sdk->Calls(), (std::vector<std::string>{row.call}));
        EXPECT_EQ(sdk->CallRecords().at(0).thread, avThread);
        EXPECT_EQ(seen.Texts(), row.events);
    }
}

TEST_F(AVServiceRemoteTest, CloseAllOnAnEmptyTableCompletesWithoutTheSdk) {
    Settle();
    // Drops whatever the setup asked of the SDK, so the empty list at the end speaks of the close
    // alone.
    sdk->ClearCalls();
    Result r;
    av->CloseAllRemoteStream(Into(r));
    ASSERT_TRUE(Wait(r));
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.thread, uiThread);
    EXPECT_TRUE(sdk->Calls().empty()) << ::testing::PrintToString(sdk->Calls());
}

TEST_F(AVServiceRemoteTest, CloseAllStopsEachPullInKeyOrderAndCompletesOnceAfterTheLast) {
    // Added as s3, s1, s2 but stopped as s1, s2, s3, in the table's key order. The share and the
    // stream of neither kind are stopped like the camera.
    EnterWith({Stream("u3", "s3", 1), Stream("u1", "s1", 8), Stream("u2", "s2", 64)});
    sdk->ScriptResult("StopPullStream", 4);  // sub-results are not looked at
    size_t stopsWhenDone = 0;
    Result r;
    av->CloseAllRemoteStream([&](int code, std::string text) {
        // Counted inside the completion: 3 here means that all the stops had been made by the time
        // the caller was told.
        stopsWhenDone = sdk->CallsOf("StopPullStream").size();
        Into(r)(code, std::move(text));
    });
    ASSERT_TRUE(Wait(r));
    Settle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.thread, uiThread);
    EXPECT_EQ(stopsWhenDone, 3u);
    EXPECT_EQ(sdk->Calls(),
              (std::vector<std::string>{"StopPullStream(s1)", "StopPullStream(s2)", "StopPullStream(s3)"}));
    EXPECT_TRUE(AllOn("StopPullStream", avThread));
    EXPECT_FALSE(av->HasRemoteStream());
    EXPECT_TRUE(seen.Texts().empty()) << "no removal events, the registrations stay";
}

TEST_F(AVServiceRemoteTest, GetRoomPullStreamsCompletesBeforeTheSdksListArrives) {
    ASSERT_EQ(Entered().code, 0);
    sdk->ScriptRoomPullStreams("r1", {Stream("u1", "s1", 1), Stream("u8", "s8", 8)});
    Result r;
    av->GetRoomPullStreams(Into(r));
    // Checked without pumping: the answer comes within the call and says only that the request was
    // taken, not that the list is there.
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "");
    Settle();
    EXPECT_EQ(CallTexts("GetRoomPullStreams"), (std::vector<std::string>{"GetRoomPullStreams()"}));
    EXPECT_TRUE(AllOn("GetRoomPullStreams", avThread));
    EXPECT_FALSE(av->HasRemoteStream());
    // The SDK's answer is released by hand. Its streams then go the way of an added notice, with
    // the same events and table entries.
    ASSERT_TRUE(sdk->AnswerRoomPullStreams());
    Settle();
    EXPECT_EQ(seen.Texts(), (std::vector<std::string>{"camera+ s1", "share+ s8"}));
    EXPECT_TRUE(av->HasRemoteStream());
}

TEST_F(AVServiceRemoteTest, IndexAndQualityFollowTheUsersCameraStreamOnly) {
    EXPECT_FALSE(av->HasRemoteStream());
    EnterWith({Stream("u1", "s1", 8, 4), Stream("u2", "s2b", 2, 6), Stream("u2", "s2a", 1, 5)});
    EXPECT_TRUE(av->HasRemoteStream());
    // u1 has only a share, so both look-ups answer -1 just as for an unknown user, and the quality
    // change does not reach the SDK.
    EXPECT_EQ(av->GetRemoteStreamIndex("u1"), -1);
    EXPECT_EQ(av->ChangePullStreamQuality("u1", 4), -1);
    EXPECT_EQ(av->GetRemoteStreamIndex("nobody"), -1);
    EXPECT_EQ(av->ChangePullStreamQuality("nobody", 4), -1);
    EXPECT_TRUE(sdk->Calls().empty());

    // The first camera stream of the user in key order.
    EXPECT_EQ(av->GetRemoteStreamIndex("u2"), 5);
    sdk->ScriptResult("ChangePullStreamQuality", 7);
    // The SDK's code is the return value although the call runs on the AV thread, so the caller is
    // held until that thread has made it.
    EXPECT_EQ(av->ChangePullStreamQuality("u2", 4), 7);
    EXPECT_EQ(sdk->Calls(), (std::vector<std::string>{"ChangePullStreamQuality(s2a,4)"}));
    EXPECT_EQ(sdk->CallRecords().at(0).thread, avThread);
}

}  // namespace
}  // namespace avtest
