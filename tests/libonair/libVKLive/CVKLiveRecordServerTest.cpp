// The room engine's recording entries against the loopback back end: which stream names a request carries, the
// completion with its line, and the recording tasks read back under the caller's stream ids within the caller's room.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive/StoreTestSupport.h"

namespace {

using onair_test::LogCapture;
using onair_test::Waiter;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;

constexpr char kStartPath[] = "/live/sdk/live/stream_record_start.do";
constexpr char kEndPath[] = "/live/sdk/live/stream_record_end.do";

// Builds a success reply whose task ids follow the position of the names: {"push41", "other"}
// yields tasks t0 and t1.
std::string Tasks(const std::vector<std::string>& names) {
    std::string body = R"({"code":"0","data":[)";
    for (size_t i = 0; i < names.size(); ++i) {
        body += (i ? "," : "") + std::string(R"({"appName":"app","streamName":")") + names[i] + R"(","taskId":"t)" +
                std::to_string(i) + R"("})";
    }
    return body + "]}";
}

// Tests put streams into the shared store under a caller's key and check that requests and results
// translate between that key and the back end's stream name.
class CVKLiveRecordServerTest : public onair_test::LiveServerFixture, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        business->setEnv(1);
        business->reset();
        StartEngine();
    }
    void TearDown() override {
        Waiter::WaitRequestsEnded();
        // The store outlives the test, so each stream that Hold added is taken out again by its
        // id.
        for (const std::string& id : held) {
            store->findStream([&id](const CStream& s) { return s.idText() == id; }, true);
        }
        StopEngine();
        business->reset();
        LiveServerFixture::TearDown();
    }
    // A push stream the store holds under the caller's key; pushing when asked.
    void Hold(int id, const std::string& key, bool pushing) {
        // The back end knows this stream by a name built from its number, such as push31 for 31.
        // The publish name set next is the id the caller uses for it.
        auto stream = onair_test::PushStream(id, 2001);
        stream->setPublishName(key);
        // Without this step the stream is held but not on air, and a recording request leaves it
        // out.
        if (pushing) stream->pushing(nullptr);
        const VKLIVE_INTER::Streams list{stream};
        store->updateStream(&list, nullptr, true);
        held.push_back(stream->idText());
    }
    // Blocks until the completion has signalled, which keeps the captured locals alive for it. The
    // flag chooses between starting and ending a recording.
    std::pair<int, std::string> Run(bool start, const std::string& ids) {
        std::pair<int, std::string> result{-99, ""};
        Waiter w;
        VKLIVE::RecordRequest request{"R1", ids, [&](int code, const std::string& text) {
                                          result = {code, text};
                                          w.Signal();
                                      }};
        start ? live().startRecord(std::move(request)) : live().endRecord(std::move(request));
        EXPECT_TRUE(w.Wait());
        return result;
    }

    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    CInternalStore* store = CInternalStore::getInstance();
    std::vector<std::string> held;
};

TEST_F(CVKLiveRecordServerTest, StartSendsOnlyTheNamesOfPushingStreams) {
    Hold(31, "keyA", true);
    Hold(32, "keyB", false);
    Reply(kStartPath, Tasks({}));
    LogCapture log;
    // Of the three ids only keyA is both known and pushing, so the body carries push31 alone. The
    // other two are dropped without failing the request.
    EXPECT_EQ(0, Run(true, "keyA;keyB;unknown").first);
    EXPECT_TRUE(log.Contains("sdk:startRecord:ec:0"));
    const auto requests = server.RequestsTo(kStartPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("liveId=R1&streamNames=push31", requests[0].body);
}

TEST_F(CVKLiveRecordServerTest, EndWithNoIdsStillSendsTheRequest) {
    Reply(kEndPath, R"({"code":"3","data":[]})");
    LogCapture log;
    EXPECT_NE(0, Run(false, "").first);
    EXPECT_TRUE(log.Contains("sdk:endRecord:ec:"));
    const auto requests = server.RequestsTo(kEndPath);
    ASSERT_EQ(1u, requests.size());
    // The first 9 characters are exactly "liveId=R1". What follows is left open, except that no
    // held stream's name may appear in it.
    EXPECT_EQ("liveId=R1", requests[0].body.substr(0, 9));
    EXPECT_EQ(std::string::npos, requests[0].body.find("push"));
}

TEST_F(CVKLiveRecordServerTest, TasksReadBackUnderTheCallersIdsWithinTheCapacity) {
    Hold(41, "keyA", true);
    Hold(42, "keyB", true);
    // The first and third names belong to held streams and read back as keyA and keyB. The second
    // matches none and keeps the back end's name.
    Reply(kStartPath, Tasks({"push41", "other", "push42"}));
    ASSERT_EQ(0, Run(true, "keyA;keyB").first);

    std::vector<VKLIVE::RecordEntry> entries(32);
    std::memset(entries.data(), 0, entries.size() * sizeof(VKLIVE::RecordEntry));
    EXPECT_EQ(3, live().getRecordInfos(entries.data(), 32));
    EXPECT_STREQ("keyA", entries[0].streamName);
    EXPECT_STREQ("other", entries[1].streamName);
    EXPECT_STREQ("keyB", entries[2].streamName);
    EXPECT_STREQ("t2", entries[2].taskId);

    std::vector<VKLIVE::RecordEntry> small(2);
    std::memset(small.data(), 'x', small.size() * sizeof(VKLIVE::RecordEntry));
    // Marks the entry behind the allowed one with a known byte, so a write past the capacity of 1
    // would show.
    std::memset(&small[1], 0x5a, sizeof(VKLIVE::RecordEntry));
    // The result is the number of tasks known, 3, and not the number copied, 1. A null buffer with
    // capacity 0 therefore serves to ask for the size.
    EXPECT_EQ(3, live().getRecordInfos(small.data(), 1));
    EXPECT_STREQ("keyA", small[0].streamName);
    EXPECT_EQ(0x5a, static_cast<unsigned char>(small[1].appName[0]));  // nothing written past the capacity
    EXPECT_EQ(3, live().getRecordInfos(nullptr, 0));
}

}  // namespace
