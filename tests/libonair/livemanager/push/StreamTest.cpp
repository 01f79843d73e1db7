// Push streams without a server: the stream table, starts refused for missing outputs or media, and connection
// events answering the completion (success once per start, the error while the completion is stored).
#include <gtest/gtest.h>

#include "avmanager/Source.h"
#include "libonair/LogCapture.h"
#include "libonair/livemanager/push/PushTestSupport.h"
#include "livemanager/LiveManager.h"
#include "livemanager/push/Stream.h"

using livemanager::ConnMessage;
using livemanager::Stream;
using onair_test::LogCapture;

namespace {

// Builds a record for push type 3, the type of the streams in these tests. snprintf cuts a long
// text to the fixed array and always ends it with a zero.
ConnMessage Record(int code, int errorCode = 0, const char* text = "") {
    ConnMessage record;
    record.pushType = 3;
    record.code = code;
    record.errorCode = errorCode;
    std::snprintf(record.text, sizeof(record.text), "%s", text);
    return record;
}

}  // namespace

// A type can be held once: the second create for 3 answers null and leaves the first stream in
// place. Types not yet created look up as null, and stopAll() also empties the table.
TEST(StreamTest, TableHoldsOneStreamPerPushType) {
    livemanager::LiveManager table;
    const auto first = table.createStream(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table.createStream(3), nullptr) << "a second stream of the same type";
    EXPECT_EQ(table.getStream(3), first);
    EXPECT_EQ(table.getStream(8), nullptr);
    table.createStream(8);
    table.stopAll();
    EXPECT_EQ(table.size(), 0u);
}

// The first three cases lack an output that their device kinds need, and the last two have both
// outputs but no usable media: only speakers, or no source at all. Only the second group logs
// "start stream fail.", so failLine tells the two refusals apart.
TEST(StreamTest, StartsWithoutTheOutputsOrMediaTheirDevicesNeedFail) {
    struct Case {
        std::vector<int> kinds;
        bool videoOutput;
        bool audioOutput;
        bool failLine;
    };
    const Case cases[] = {
        {{avmanager::kSourceCamera}, false, true, false},
        {{avmanager::kSourceMicrophone}, true, false, false},
        {{avmanager::kSourceMedia}, false, false, false},
        {{avmanager::kSourceSpeaker, avmanager::kSourceSpeaker}, true, true, true},
        {{}, true, true, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Stream stream(3);
        for (int kind : c.kinds) stream.addSource(onair_test::KindDevice(kind));
        // Here only null or not null matters, because each case has to be refused before an output
        // is used.
        stream.setOutputs(c.audioOutput ? reinterpret_cast<audio_t*>(1) : nullptr,
                          c.videoOutput ? reinterpret_cast<video_t*>(1) : nullptr);
        EXPECT_FALSE(stream.StartStreaming("rtmp://127.0.0.1/live/x", {}));
        EXPECT_EQ(log.Contains("start stream fail."), c.failLine) << c.kinds.size();
        // A refused start must leave no RTMP object behind.
        EXPECT_EQ(stream.rtmp(), nullptr);
    }
}

// Feeds the events straight into the stream, with no thread or server. Each reconnecting event
// adds one to the count, and a successful reconnect sets it back to 0 for the next loss.
TEST(StreamTest, ReconnectEventsCountRetriesAndLogThem) {
    Stream stream(3);
    LogCapture log;
    stream.onConnMessage(0, Record(livemanager::kConnReconnecting));
    stream.onConnMessage(0, Record(livemanager::kConnReconnecting));
    EXPECT_EQ(stream.retryCount(), 2);
    EXPECT_TRUE(log.Contains("retry to connect rtmp server. times:2"));
    stream.onConnMessage(0, Record(livemanager::kConnReconnected));
    EXPECT_EQ(stream.retryCount(), 0);
    EXPECT_TRUE(log.Contains("reconnect rtmp server success."));
}

// A posted record normally belongs to the thread that receives it. When the post fails nobody
// receives it, so PostConnMessage, which was handed the ownership, has to free it.
TEST(StreamTest, RecordsTravelOwnedAndAreFreedByThePosterWhenThePostFails) {
    auto record = std::make_unique<ConnMessage>();
    record->code = livemanager::kConnConnected;
    EXPECT_FALSE(livemanager::PostConnMessage(0xFFFFFFF0u, std::move(record))) << "no such thread (ASan sees no leak)";
}
