// Removal notices on SDK threads racing the UI thread's adds, closes and look-ups of the remote-stream table, with a
// render thread handing frames in: the table's lock keeps every look-up and change whole, and the service ends with
// an empty table. The service's unload while SDK threads still post to the UI thread.
#include <atomic>
#include <thread>
#include <vector>

#include "src/Service/AV/AVServiceFixture.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::RoomStreamInfo;
using NS_VelkanliveSdk::ScriptedSdk;

constexpr int kStreams = 8;
constexpr int kRounds = 300;

std::string Id(int i) { return "s" + std::to_string(i); }

RoomStreamInfo Record(int i) {
    // Even streams are cameras of join-live guests, odd ones shares.
    return ScriptedSdk::StreamRecord("u" + std::to_string(i), Id(i), i % 2 ? 8 : 3, i, i % 2 ? 0 : 1);
}

TEST_F(AVServiceTest, RemovalsOnSdkThreadsRaceAddsClosesAndFramesOnTheUiThread) {
    ASSERT_EQ(Entered().code, 0);
    NS_VelkanliveSdk::ILiveRoomEvent* listener = sdk->RoomListener();
    ASSERT_NE(listener, nullptr);
    std::vector<RoomStreamInfo> all;
    for (int i = 0; i < kStreams; ++i) all.push_back(Record(i));

    std::atomic<int> removedEvents{0};
    int added = 0;
    int frames = 0;
    // As the live-room controller does: a removed camera is closed from the SDK thread that reports it.
    av->OnRemoteCameraRemoved += [&](std::string, std::string streamId, bool) {
        ++removedEvents;
        av->CloseRemoteCamera(streamId, nullptr);
    };
    av->OnRemoteShareRemoved += [&](std::string, std::string) { ++removedEvents; };
    av->OnRemoteCameraAdded += [&](std::string) { ++added; };
    av->OnRemoteShareAdded += [&](std::string) { ++added; };
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* record) {
        ++frames;
        EXPECT_EQ(record->frame->size, 4 * 2 * 4);
    };

    std::atomic<bool> stop{false};
    std::atomic<int> removers{2};
    auto remove = [&](int offset) {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kStreams; ++i) {
                const RoomStreamInfo record = Record((i + offset) % kStreams);
                listener->OnStreamUpdated(NS_VelkanliveSdk::ROOM_STREAM_REMOVED, "r1", &record, 1);
            }
            std::this_thread::yield();
        }
        --removers;
    };
    auto render = [&] {
        std::vector<uint8_t> pixels(4 * 2 * 4, 7);
        NS_VelkanliveSdk::VideoFrame frame;
        frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32;
        frame.width = 4;
        frame.height = 2;
        frame.size = static_cast<int32_t>(pixels.size());
        frame.data = pixels.data();
        while (!stop.load()) {
            for (int i = 0; i < kStreams; ++i) {
                const auto [callback, userData] = sdk->PlayVideoCallbackOf(Id(i));
                if (callback) callback("u", Id(i).c_str(), &frame, userData);
            }
            std::this_thread::yield();
        }
    };
    std::thread first(remove, 0);
    std::thread second(remove, 3);
    std::thread renderer(render);
    int round = 0;
    while (removers.load() > 0) {
        listener->OnStreamUpdated(NS_VelkanliveSdk::ROOM_STREAM_ADDED, "r1", all.data(), kStreams);
        trdtest::PumpOnce();
        av->HasRemoteStream();
        av->GetRemoteStreamIndex("u2");
        if (++round % 3 == 0) av->CloseAllRemoteStream(nullptr);
        trdtest::PumpOnce();
    }
    first.join();
    second.join();
    stop.store(true);
    renderer.join();
    Settle();

    Result closed;
    av->CloseAllRemoteStream(Into(closed));
    ASSERT_TRUE(Wait(closed));
    Settle();
    EXPECT_EQ(closed.code, 0);
    EXPECT_FALSE(av->HasRemoteStream());
    EXPECT_GT(added, 0);
    EXPECT_LE(removedEvents.load(), 2 * kRounds * kStreams);
    EXPECT_GE(frames, 0);
}

// The service unloads while a render thread hands frames in and an SDK thread reports join-live answers: both post
// to the UI thread while the unload ends the service's life. The SDK stops its threads in its Release.
TEST_F(AVServiceTest, UnloadWhileFramesAndNoticesArriveOnSdkThreads) {
    ASSERT_EQ(Entered().code, 0);
    sdk->RaiseStreamUpdate(NS_VelkanliveSdk::ROOM_STREAM_ADDED, "r1", {Record(0)});
    Settle();
    const auto play = sdk->PlayVideoCallbackOf(Id(0));
    ASSERT_NE(play.first, nullptr);
    NS_VelkanliveSdk::ILiveRoomEvent* listener = sdk->RoomListener();
    ASSERT_NE(listener, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread renderer([&] {
        std::vector<uint8_t> pixels(4 * 2 * 4, 7);
        NS_VelkanliveSdk::VideoFrame frame;
        frame.width = 4;
        frame.height = 2;
        frame.size = static_cast<int32_t>(pixels.size());
        frame.data = pixels.data();
        while (!stop.load()) {
            play.first("u0", Id(0).c_str(), &frame, play.second);
            ++frames;
            std::this_thread::yield();
        }
    });
    std::thread notifier([&] {
        while (!stop.load()) {
            listener->OnJoinLiveRespond(0, "anchor");
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(trdtest::PumpUntil([&] { return frames.load() > 100; }));
    sdk->OnRelease([&] {
        stop.store(true);
        renderer.join();
        notifier.join();
    });
    ModuleManager::Free();
    EXPECT_FALSE(renderer.joinable());
    EXPECT_FALSE(notifier.joinable());
}

}  // namespace
}  // namespace avtest
