// The Zego adapter's media file, side information, still picture and camera frame ring against the Zego cloud and
// its media player: opening, publishing and closing a media file, the MP3 still picture, side-information sends on
// the manual clock, the ring's refusals and the blanking of paused camera frames.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libonair/liveMerge/ZegoAdapterFixture.h"
#include "liveMerge/impl_zego/ZegoPicture.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "win/Clock.h"
#include "win/ClockProbe.h"
#include "zego/LiveRoom.h"
#include "zego/MediaPlayer.h"

namespace onair_test {
namespace {

using VKLiveMergeInter::CVKLiveAPI_Zego;
using zego::DeviceKind;

// The clips are read from the build tree, so they have to be there before these tests run. The MP4
// is the one played to its end, the MP3 drives the still picture, and the long MP4 gives the tests
// that need playback to last a duration of 4 whole seconds.
const std::string kMp4 = vktest::BuildRoot() + "/tests/platform/zego/media/clip.mp4";
const std::string kMp3 = vktest::BuildRoot() + "/tests/platform/zego/media/tone.mp3";
const std::string kLongMp4 = vktest::BuildRoot() + "/tests/platform/zego/media/long.mp4";

class ZegoAdapterMediaSeiTest : public ZegoAdapterTest {
protected:
    // Opens a media file and waits for its load.
    void OpenMedia(const std::string& file) {
        // Events of earlier opens have to go first, because the check below compares the whole
        // event list with a single entry.
        callback.Clear();
        adapter->openMediaFile(file.c_str(), nullptr);
        // The load result arrives through the hub's queue, so the event exists only after the
        // drain. A failed ASSERT here leaves this helper but not the test that called it.
        ASSERT_TRUE(Hub().Drain());
        ASSERT_EQ(Events("onOpenMediaFile"), std::vector<std::string>{file + " 0"});
    }
};

TEST_F(ZegoAdapterMediaSeiTest, AnMp4LoadsPublishesOnTheAuxiliaryChannelAndReachesAPeer) {
    StartInRoom();
    auto viewer = Hub().AddPeer();
    ASSERT_EQ(viewer->Login("viewer", "Viewer", "room1"), 0);
    // With no file open, position, duration and seek all answer -1. The same duration query is
    // repeated at the end of the test, where it must no longer be negative.
    EXPECT_EQ(adapter->getMediaPos(kMp4.c_str()), -1);
    EXPECT_EQ(adapter->getMediaDuration(kMp4.c_str()), -1);
    EXPECT_EQ(adapter->setMediaPos(kMp4.c_str(), 1), -1);
    OpenMedia(kMp4);
    // State 2 is a loaded file; closing brings it back to 0. The sub-device flag marks the
    // auxiliary channel as taken, which is why the second open is refused.
    EXPECT_EQ(peer->MediaState(), 2);
    EXPECT_TRUE(peer->SubDeviceOpen());
    // The auxiliary channel is the media file's now.
    adapter->openMediaFile(kMp4.c_str(), nullptr);
    // The first open's event is still recorded, so the refusal is the last entry. It is checked
    // without a drain because it is raised inside the call itself.
    EXPECT_EQ(Events("onOpenMediaFile").back(), kMp4 + " -1");

    // The relay's running state starts the player.
    VKLiveMerge::MergeStreamRecord target;
    // The target is stored under the stream id and handed over before the publish, so its id must
    // match the one passed to startPublish.
    target.streamId = "m1";
    target.url = "rtmp://relay/m1";
    adapter->startPublishCDN(&target);
    callback.Clear();
    adapter->startPublish({kMp4}, "m1");
    ASSERT_TRUE(Hub().Drain());
    ASSERT_EQ(Events("onStartPublish").size(), 1u);
    EXPECT_EQ(callback.EventsOf("onStartPublish")[0].code, 0);
    // The last argument is the channel: 1 is the auxiliary one. Main-channel publishes go through
    // StartPublishing instead.
    EXPECT_EQ(Hub().CallsOf("StartPublishing2").at(0).args, (std::vector<std::string>{"m1", "m1", "0", "", "1"}));
    // 32 is the kind of a media-file stream, the same number the local frame callback reports for
    // the MP3.
    EXPECT_EQ(peer->Book().GetStreamInfo("m1")->type, 32);
    ASSERT_EQ(viewer->Play("m1"), 0);
    EXPECT_TRUE(viewer->WaitUntil([&] { return viewer->FrameCount("m1") > 0; }));
    EXPECT_GE(adapter->getMediaDuration(kMp4.c_str()), 0);
}

TEST_F(ZegoAdapterMediaSeiTest, CloseBeforeTheEndWaitsForTheStopEventAfterTheEndClosesAtOnce) {
    StartInRoom();
    OpenMedia(kMp4);
    adapter->closeMediaFile(kMp4.c_str());
    // The file is loaded but has not ended, so the close completes only when the player's stop
    // event has come through the queue.
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(Events("onCloseMediaFile"), std::vector<std::string>{kMp4 + " 0"});
    EXPECT_EQ(peer->MediaState(), 0);
    EXPECT_FALSE(peer->SubDeviceOpen());

    // The playback runs to the file's end on the manual clock.
    win::ScopedManualClock clock;
    // Opened again under the manual clock, which proves as well that the first close left the
    // adapter free for another file.
    OpenMedia(kMp4);
    // The player is started directly, as there is no publication here whose running state would
    // start it.
    ZEGO::MEDIAPLAYER::Start(kMp4.c_str(), false, 0, 0);
    // The bound gives up to 400 steps of 20 ms, 8 seconds of manual time. The real 1 ms sleep lets
    // the player's own thread run between steps, and the drain delivers the end event that sets
    // the flag.
    for (int i = 0; i < 400 && !peer->MediaEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock->Advance(20);
        Hub().Drain();
    }
    ASSERT_TRUE(peer->MediaEnded());
    callback.Clear();
    // No drain follows: after the file's end there is no stop event to wait for, so the completion
    // is raised before the call returns.
    adapter->closeMediaFile(kMp4.c_str());
    EXPECT_EQ(Events("onCloseMediaFile"), std::vector<std::string>{kMp4 + " 0"});
    // The ended flag must be reset by the close, or the next file would count as finished before
    // it had played.
    EXPECT_FALSE(peer->MediaEnded());

    callback.Clear();
    // With nothing open, close, pause and resume each raise their own event with -1, again inside
    // the call.
    adapter->closeMediaFile(kMp4.c_str());
    adapter->pauseMediaFile(kMp4.c_str());
    adapter->resumeMediaFile(kMp4.c_str());
    EXPECT_EQ(Events("onCloseMediaFile"), std::vector<std::string>{kMp4 + " -1"});
    EXPECT_EQ(Events("onPauseMediaFile"), std::vector<std::string>{kMp4 + " -1"});
    EXPECT_EQ(Events("onResumeMediaFile"), std::vector<std::string>{kMp4 + " -1"});
}

TEST_F(ZegoAdapterMediaSeiTest, AnAdapterDestroyedWhileItsFilePlaysIsReachedByNoPlayerCallback) {
    win::ScopedManualClock clock;
    StartInRoom();
    OpenMedia(kLongMp4);
    ZEGO::MEDIAPLAYER::Start(kLongMp4.c_str(), false, 0, 0);
    // Up to 200 ms of manual time puts the playback under way, so the adapter is destroyed in the
    // middle of it.
    for (int i = 0; i < 10; ++i) {
        clock->Advance(20);
        Hub().Drain();
    }
    // The peer holds a reference to the adapter, so it goes first.
    peer.reset();
    adapter.reset();
    // The vendor's player goes on with the file for another 400 ms of it; its frames and events find no adapter.
    const long from = ZEGO::MEDIAPLAYER::GetCurrentDuration(0);
    // The limit is in real time while the playback runs on manual time. If the player stood still,
    // the loop would end after 20 seconds and the expectation below it would fail.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ZEGO::MEDIAPLAYER::GetCurrentDuration(0) < from + 400 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock->Advance(20);
        Hub().Drain();
    }
    EXPECT_GE(ZEGO::MEDIAPLAYER::GetCurrentDuration(0), from + 400);
    // No adapter is left to close the file, so the test stops the player itself and drains the
    // resulting events.
    ZEGO::MEDIAPLAYER::Stop(0);
    Hub().Drain();
}

TEST_F(ZegoAdapterMediaSeiTest, MediaPositionInWholeSeconds) {
    StartInRoom();
    OpenMedia(kLongMp4);
    EXPECT_EQ(adapter->getMediaDuration(kLongMp4.c_str()), 4);
    ZEGO::MEDIAPLAYER::Start(kLongMp4.c_str(), false, 0, 0);
    // Paused at once, so that from here on the position changes through seeks and not through
    // playback.
    ZEGO::MEDIAPLAYER::Pause(0);
    ASSERT_TRUE(Hub().Drain());
    // 2999 ms lies just below a full second: cut down to whole seconds it is 2, while rounding
    // would give 3.
    ZEGO::MEDIAPLAYER::SeekTo(2999, 0);
    // The player's own thread moves to the position.
    for (int i = 0; i < 400 && ZEGO::MEDIAPLAYER::GetCurrentDuration(0) != 2999; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ZEGO::MEDIAPLAYER::GetCurrentDuration(0), 2999);
    EXPECT_EQ(adapter->getMediaPos(kLongMp4.c_str()), 2);
    EXPECT_EQ(adapter->setMediaPos(kLongMp4.c_str(), 1), 0);
    // The adapter takes seconds and the player milliseconds, so position 1 becomes a seek to 1000.
    EXPECT_EQ(Hub().CallsOf("SeekTo").back().args.at(0), "1000");
}

TEST_F(ZegoAdapterMediaSeiTest, OnlyALowerCaseMp3SetsTheStillPicture) {
    StartInRoom();
    vktest::TempDir dir("zegomedia");
    const std::string upper = dir.Path() + "/TONE.MP3";
    // A copy with the same bytes, so the case of the name is the one thing that differs from the
    // accepted MP3.
    std::filesystem::copy_file(kMp3, upper);
    struct Case {
        std::string file;
        bool picture;
    };
    // A later MP4 clears the picture an MP3 set.
    const Case cases[] = {{upper, false}, {kMp3, true}, {kMp4, false}};
    // The order matters: the MP3 sets a picture just before the MP4 runs, so an empty picture in
    // the last case shows that the open cleared it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        adapter->openMediaFile(c.file.c_str(), nullptr);
        ASSERT_TRUE(Hub().Drain());
        EXPECT_EQ(peer->DefaultPicture().empty(), !c.picture);
        if (c.picture) {
            // The directory depends on where the program runs, so only the part after the last
            // slash is compared.
            EXPECT_EQ(peer->DefaultPicture().substr(peer->DefaultPicture().rfind('/') + 1), "defualt-push.bmp");
        }
        adapter->closeMediaFile(c.file.c_str());
        ASSERT_TRUE(Hub().Drain());
        // The next case needs a closed file, because an open is refused while another file is
        // loaded.
        ASSERT_EQ(peer->MediaState(), 0);
    }
}

TEST_F(ZegoAdapterMediaSeiTest, AnMp3PublishFeedsTheStillPictureEvery100Ms) {
    win::ScopedManualClock clock;
    StartInRoom();
    FrameLog local;
    adapter->SetLocalVideoCallback(&FrameLog::Callback, &local);
    OpenMedia(kMp3);
    ASSERT_FALSE(peer->DefaultPicture().empty());
    ASSERT_TRUE(Hub().Drain());
    // Other threads of the SDK start and end their timed waits meanwhile: the feeder is known by its deadline.
    adapter->startPublish({kMp3}, "m3");
    // The first picture comes at once, with the clock not yet moved.
    ASSERT_TRUE(local.WaitFor(1));
    // The feeder must already be waiting for its next deadline before time moves. If the clock
    // were advanced earlier, the feeder would count its 100 ms from the later time and the
    // expected pass would not come.
    ASSERT_TRUE(win::WaitForBlockedUntil(clock->NowMs() + 100));
    // Three advances of 100 ms bring passes 2, 3 and 4, so together with the immediate first one
    // there are four frames after 300 ms.
    for (size_t passes = 2; passes <= 4; ++passes) {
        clock->Advance(100);
        ASSERT_TRUE(local.WaitFor(passes));
        ASSERT_TRUE(win::WaitForBlockedUntil(clock->NowMs() + 100));
    }
    EXPECT_EQ(local.Count(), 4u);
    // The compared prefix is the file name plus three characters: a space and the two digits of
    // kind 32. Size and dimensions are left out.
    EXPECT_EQ(local.Entries()[0].substr(0, kMp3.size() + 3), kMp3 + " 32");
    // The publication's stop ends the feeder and clears the picture.
    ASSERT_TRUE(Hub().Drain());
    adapter->stopPublish("m3");
    EXPECT_TRUE(peer->DefaultPicture().empty());
    // A feeder still running would have ten more deadlines within this second.
    clock->Advance(1000);
    EXPECT_EQ(local.Count(), 4u);
}

TEST_F(ZegoAdapterMediaSeiTest, SideInformationIsSentTenTimesASecondApartThenDropped) {
    win::ScopedManualClock clock;
    StartInRoom();
    auto viewer = Hub().AddPeer();
    ASSERT_EQ(viewer->Login("viewer", "Viewer", "room1"), 0);
    AddCamera("cam1", "Camera 1");
    std::vector<VKLiveMerge::MergeDeviceItem> list;
    adapter->getDeviceList(4, &list);
    adapter->openCamera("cam1", nullptr);
    adapter->startPublish({"cam1"}, "s1");
    ASSERT_TRUE(Hub().Drain());
    ASSERT_EQ(viewer->Play("s1"), 0);
    ZEGO::MEDIASIDEINFO::SetMediaSideFlags(true, false, 0, 0, 0);

    // A length of zero, a null text and a negative length are refused before anything is queued,
    // so the sending thread is not started either.
    EXPECT_EQ(adapter->sendSEIMsg("x", 0, 1), -1);
    EXPECT_EQ(adapter->sendSEIMsg(nullptr, 5, 1), -1);
    EXPECT_EQ(adapter->sendSEIMsg("x", -3, 1), -1);
    EXPECT_FALSE(peer->SeiRunning());
    EXPECT_EQ(adapter->sendSEIMsg("hello", 5, 3), 0);
    // Time moves in 50 ms steps; each send is stamped with the manual time it was seen at.
    std::vector<uint64_t> sentAt;
    // Ten sends a second apart need about 9 seconds of manual time; 400 steps of 50 ms allow 20.
    // The loop ends as soon as the message has left the queue.
    for (int step = 0; step < 400 && peer->SeiQueued() > 0; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Stamps as many new sends as there are since the last step, before the clock moves on, so
        // a send is not credited to a later time.
        while (sentAt.size() < CallCount("SendMediaSideInfo")) {
            sentAt.push_back(clock->NowMs());
        }
        clock->Advance(50);
    }
    EXPECT_EQ(peer->SeiQueued(), 0u);
    ASSERT_EQ(sentAt.size(), 10u);
    for (size_t i = 1; i < sentAt.size(); ++i) {
        // The lower bound is the exact spacing of one second. The upper one leaves room for two 50
        // ms steps, since a send can be seen a little after it was due.
        EXPECT_GE(sentAt[i] - sentAt[i - 1], 1000u);
        EXPECT_LE(sentAt[i] - sentAt[i - 1], 1100u);
    }
    const auto sends = Hub().CallsOf("SendMediaSideInfo");
    ASSERT_EQ(sends.size(), 10u);
    EXPECT_TRUE(viewer->WaitUntil([&] { return viewer->SideInfo("s1").size() == 10; }));
    const auto received = viewer->SideInfo("s1");
    for (const std::string& bytes : received) {
        // The received bytes are 4 in front, then 16, then the 5 of the text, 25 in all. The first
        // four are not compared.
        ASSERT_EQ(bytes.size(), 4u + 21u);
        // The 16 bytes are equal in all ten copies, so they belong to the message and are not made
        // anew for a send.
        EXPECT_EQ(bytes.substr(4, 16), received[0].substr(4, 16));
        EXPECT_EQ(bytes.substr(20), "hello");
    }
    // Leaving the room has to end the sending thread as well, even though the queue is already
    // empty.
    adapter->LeaveRoom();
    EXPECT_FALSE(peer->SeiRunning());
}

// A filter client that records what the filter commits.
class RecordingClient : public AVE::VideoFilter::Client, public AVE::VideoBufferPool {
public:
    void Destroy() override { ++destroyed; }
    // The cast is needed: with two base classes, the plain object address is not that of the
    // VideoBufferPool part, and a void pointer carries no type to correct it by.
    void* GetInterface() override { return static_cast<AVE::VideoBufferPool*>(this); }
    int ReserveBuffer(int width, int height, int stride) override {
        // The memory starts out as 0xEE, a value the tests neither feed nor expect, so a byte the
        // filter failed to write shows up in the comparison.
        buffer.assign(CVKLiveAPI_Zego::I420Size(std::max(width, stride), height), 0xEE);
        // There is a single buffer, so the index is the same each time and BufferMemory can ignore
        // it.
        return 0;
    }
    void* BufferMemory(int) override { return buffer.data(); }
    void CommitBuffer(int, int width, int height, int, uint64_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The picture is copied, because the next reservation overwrites the buffer.
        frames.push_back({width, height, buffer});
        changed.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The total is compared, so a frame committed before the wait began counts too. After 10
        // seconds the wait gives up and returns false.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= count; });
    }

    struct Frame {
        int width;
        int height;
        std::vector<uint8_t> data;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> frames;
    std::vector<uint8_t> buffer;
    int destroyed = 0;
};

// Feeds one frame of the given size, filled with `fill`, through the ring; the slot index.
int Feed(CVKLiveAPI_Zego& ring, int width, int height, uint8_t fill) {
    const int index = ring.ReserveBuffer(width, height, width);
    // A refused reservation has no memory to fill, so the negative answer goes straight back to
    // the test.
    if (index < 0) {
        return index;
    }
    std::memset(ring.BufferMemory(index), fill, CVKLiveAPI_Zego::I420Size(width, height));
    ring.CommitBuffer(index, width, height, width, 7);
    return index;
}

TEST_F(ZegoAdapterMediaSeiTest, TheRingRefusesWithTwoPendingAndIgnoresAWrongCommit) {
    AVE::VideoFilter& filter = *adapter;
    EXPECT_EQ(filter.SupportBufferType(), AVE::kBufferTypeAsyncI420Memory);
    // Without a client, committed frames stay pending.
    EXPECT_EQ(Feed(*adapter, 4, 4, 1), 0);
    EXPECT_EQ(Feed(*adapter, 4, 4, 2), 1);
    // Both slots hold a pending frame, so a third reservation is refused instead of overwriting
    // one of them.
    EXPECT_EQ(adapter->ReserveBuffer(4, 4, 4), -1);
    // The valid indexes are 0 and 1; one past the end and a negative one give null.
    EXPECT_EQ(adapter->BufferMemory(2), nullptr);
    EXPECT_EQ(adapter->BufferMemory(-1), nullptr);
    // A client takes them on the next wake-up.
    RecordingClient client;
    filter.AllocateAndStart(&client);
    // Index 0 where the same reservation was refused with -1 a moment ago: once the client has
    // started, the pending frames no longer block the ring.
    EXPECT_EQ(Feed(*adapter, 4, 4, 3), 0);
    ASSERT_TRUE(client.WaitFor(1));
    // A commit of the wrong index changes nothing.
    const int index = adapter->ReserveBuffer(4, 4, 4);
    ASSERT_GE(index, 0);
    // 1 - index is the other slot, 1 for 0 and 0 for 1, which was not the one reserved.
    adapter->CommitBuffer(1 - index, 4, 4, 4, 0);
    EXPECT_EQ(client.frames.size(), 1u);
    // The client lives on the stack, so the filter must have let go of it before the test returns.
    // Stopping calls its Destroy exactly once.
    filter.StopAndDeAllocate();
    EXPECT_EQ(client.destroyed, 1);
}

// Frames of one size keep the ring's two buffers, taken in turn (none is made per frame), also after a change of
// size. Each commit wakes the waiting filter thread at once: with the clock held still, every frame reaches the client.
TEST_F(ZegoAdapterMediaSeiTest, FramesOfOneSizeReuseTheTwoSlotsAndEachCommitWakesTheFilter) {
    win::ScopedManualClock clock;
    AVE::VideoFilter& filter = *adapter;
    filter.SupportBufferType();
    RecordingClient client;
    filter.AllocateAndStart(&client);
    struct Case {
        int width;
        int height;
    };
    const Case sizes[] = {{64, 32}, {32, 16}};
    size_t count = 0;
    for (const Case& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const size_t bytes = CVKLiveAPI_Zego::I420Size(size.width, size.height);
        // Noted afresh for each size, since a change of size may move the buffers.
        void* slots[2] = {nullptr, nullptr};
        for (int frame = 0; frame < 6; ++frame) {
            const int index = adapter->ReserveBuffer(size.width, size.height, size.width);
            // The count runs on across both sizes. Six frames of the first size end on slot 1, so
            // the second size begins on slot 0 again.
            ASSERT_EQ(index, static_cast<int>(count % 2));
            void* memory = adapter->BufferMemory(index);
            ASSERT_NE(memory, nullptr);
            // The first two frames note the address of each slot; frames 2 to 5 must find the same
            // addresses.
            if (frame < 2) {
                slots[index] = memory;
            } else {
                EXPECT_EQ(memory, slots[index]) << frame;
            }
            // The fill differs from frame to frame, 1 to 6, and the check of the last byte shows
            // that the copy reached the end of the picture.
            std::memset(memory, frame + 1, bytes);
            adapter->CommitBuffer(index, size.width, size.height, size.width, frame);
            // Waiting for the frame before the next reservation keeps the slots free, so a refusal
            // cannot come from a slow client.
            ASSERT_TRUE(client.WaitFor(++count));
            std::lock_guard<std::mutex> lock(client.mutex);
            ASSERT_EQ(client.frames.back().data.size(), bytes);
            EXPECT_EQ(client.frames.back().data[bytes - 1], frame + 1);
        }
        EXPECT_NE(slots[0], slots[1]);
    }
    // The clock still shows its starting value, so no timed wait can have run out and delivered a
    // frame.
    EXPECT_EQ(clock->NowMs(), 1'000'000u);
    filter.StopAndDeAllocate();
}

TEST_F(ZegoAdapterMediaSeiTest, PausedCameraFramesAreBlankWithoutStripeOrOverrun) {
    AVE::VideoFilter& filter = *adapter;
    filter.SupportBufferType();
    RecordingClient client;
    filter.AllocateAndStart(&client);
    FrameLog preview;
    adapter->SetPreVideoCallback(&FrameLog::Callback, &preview);
    peer->SetCameraBlank(true);
    struct Case {
        int width;
        int height;
    };
    // Odd sides are where the colour planes do not halve evenly, so a wrong plane size would leave
    // a stripe or write past the end.
    const Case cases[] = {{4, 4}, {5, 3}, {7, 7}};
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_GE(Feed(*adapter, c.width, c.height, 77), 0);
        ASSERT_TRUE(client.WaitFor(++count));
        const auto& data = client.frames.back().data;
        // For 5x3 the first 15 bytes are brightness and must be 0; the colour bytes after them
        // must be 128. Together that is black, whereas 0 throughout would be green.
        const size_t luma = static_cast<size_t>(c.width) * c.height;
        ASSERT_EQ(data.size(), CVKLiveAPI_Zego::I420Size(c.width, c.height));
        for (size_t i = 0; i < data.size(); ++i) {
            ASSERT_EQ(data[i], i < luma ? 0 : 128) << i;
        }
    }
    // The preview callback saw the camera frames (kind 4) before blanking.
    ASSERT_EQ(preview.Count(), 3u);
    // The entry begins with a space because the id is empty. 24 is the size of a 4x4 picture: 16
    // brightness bytes and two colour planes of 4.
    EXPECT_EQ(preview.Entries()[0], " 4 4x4 24");
    EXPECT_EQ(preview.Data()[0][0], 77);
}

TEST(ZegoPicture, PicturesByTheirRealChannelCount) {
    vktest::TempDir dir("zegopicture");
    // Writes a 10x6 PNG of one colour with that many channels.
    auto write = [&](const std::string& name, int channels, const std::vector<uint8_t>& pixel) {
        const std::string path = dir.Path() + "/" + name;
        std::vector<uint8_t> pixels;
        // 60 is the pixel count of the 10x6 picture.
        for (int i = 0; i < 60; ++i) {
            pixels.insert(pixels.end(), pixel.begin(), pixel.end());
        }
        EXPECT_NE(stbi_write_png(path.c_str(), 10, 6, channels, pixels.data(), 10 * channels), 0);
        return path;
    };
    struct Case {
        std::string name;
        int channels;
        std::vector<uint8_t> pixel;
        uint8_t b, g, r;
    };
    // A grey value goes to blue, green and red alike, and colours change from RGB to BGR order.
    // Alpha is not carried over: the pixel with alpha 0 must still come out opaque, with its
    // colour unchanged.
    const Case cases[] = {
        {"grey.png", 1, {90}, 90, 90, 90},
        {"grey-alpha.png", 2, {90, 10}, 90, 90, 90},
        {"rgb.png", 3, {200, 100, 50}, 50, 100, 200},
        {"rgba.png", 4, {200, 100, 50, 0}, 50, 100, 200},
        {"red.png", 3, {255, 0, 0}, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VKLiveMergeInter::BgraPicture picture;
        ASSERT_TRUE(VKLiveMergeInter::LoadBgraPicture(write(c.name, c.channels, c.pixel), &picture));
        // Width and height each grow by 2, from 10x6 to 12x8. The picture sits at the top left and
        // the added area is opaque black.
        ASSERT_EQ(picture.width, 12);
        ASSERT_EQ(picture.height, 8);
        const uint8_t* inside = picture.data.data();
        EXPECT_EQ((std::vector<uint8_t>{inside[0], inside[1], inside[2], inside[3]}),
                  (std::vector<uint8_t>{c.b, c.g, c.r, 255}));
        // The last pixel, column 11 of row 7, is number 95 and lies outside the picture proper;
        // times 4 bytes that is offset 380.
        const uint8_t* border = picture.data.data() + (7 * 12 + 11) * 4;
        EXPECT_EQ((std::vector<uint8_t>{border[0], border[1], border[2], border[3]}),
                  (std::vector<uint8_t>{0, 0, 0, 255}));
        // 144 bytes: 96 of brightness, then two colour planes of 24 each, which start at 96 and
        // 120.
        std::vector<uint8_t> i420(12 * 8 * 3 / 2);
        VKLiveMergeInter::BgraToI420(picture.data.data(), 12, 8, i420.data());
        const int r = c.r, g = c.g, b = c.b;
        // For pure red: 66 * 255 + 128 is 16958, shifted by 8 it is 66, plus 16 gives 82. The
        // colour values come to 90 and 240 in the same way.
        EXPECT_EQ(i420[0], ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        EXPECT_EQ(i420[96], ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        EXPECT_EQ(i420[96 + 24], ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        EXPECT_EQ(i420[7 * 12 + 11], 16);  // the black border
    }
    // A truncated file does nothing.
    const std::string truncated = dir.Path() + "/cut.png";
    {
        std::ifstream in(write("whole.png", 3, {1, 2, 3}), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The unnamed stream is closed at the end of this statement, so the half file is on disk
        // before it is loaded.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    VKLiveMergeInter::BgraPicture untouched;
    EXPECT_FALSE(VKLiveMergeInter::LoadBgraPicture(truncated, &untouched));
    // A failed load must leave the caller's picture as it was, here with its initial width of 0.
    EXPECT_EQ(untouched.width, 0);
}

}  // namespace
}  // namespace onair_test
