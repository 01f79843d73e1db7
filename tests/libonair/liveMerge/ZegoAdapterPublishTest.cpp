// The Zego adapter's publishing and playing against the Zego cloud: publish types and channels, encoder parameters,
// relay targets, stop, pause and resume, and playing a peer's stream from its stream info.
#include <gtest/gtest.h>

#include <functional>

#include "common/JsonUtil.h"
#include "libonair/liveMerge/ZegoAdapterFixture.h"
#include "support/PollUntil.h"
#include "util/CUtils.h"
#include "zego/LiveRoom.h"

namespace onair_test {
namespace {

using zego::DeviceKind;

// A stream info as onStartPublish builds it.
std::string StreamInfo(const std::string& user, int kind, const std::string& streamId) {
    // The result is compared as a whole with the text of the adapter's event, so the fields, their
    // types and the compact form all have to match what the adapter writes.
    VKLIVE_COMMON::JsonPtr info(json_object());
    VKLIVE_COMMON::JsonSetString(info.get(), "u", user);
    VKLIVE_COMMON::JsonSetInt(info.get(), "t", kind);
    VKLIVE_COMMON::JsonSetString(info.get(), "s", streamId);
    const std::string json = VKLIVE_COMMON::JsonDumpCompact(info.get());
    return vklive::CUtils::base64_encode(reinterpret_cast<const unsigned char*>(json.data()),
                                         static_cast<unsigned int>(json.size()));
}

class ZegoAdapterPublishTest : public ZegoAdapterTest {
protected:
    void SetUp() override {
        // The base comes first, because the devices below are listed in the fresh cloud it
        // prepares.
        ZegoAdapterTest::SetUp();
        auto& devices = Hub().Client().Devices();
        // The handle of this camera is kept so that a test can unplug it.
        camera1_ = AddCamera("cam1", "Camera 1");
        AddCamera("cam2", "Camera 2");
        devices.List(DeviceKind::kMicrophone, "mic1", "Mic 1");
        devices.List(DeviceKind::kSpeaker, "spk1", "Speaker 1");
    }

    // In the room with the devices listed; camera and microphone opened when asked.
    void Ready(bool camera, bool mic) {
        StartInRoom();
        // The lists themselves are thrown away; the calls are made for their effect on the
        // adapter, which then knows the devices.
        for (int kind : {1, 2, 4}) {
            std::vector<VKLiveMerge::MergeDeviceItem> list;
            adapter->getDeviceList(kind, &list);
        }
        if (camera) {
            adapter->openCamera("cam1", nullptr);
        }
        if (mic) {
            adapter->openMic("mic1");
        }
        // Whatever the opens still have in the queue must arrive before the records are cleared,
        // or it would turn up among the test's own events and calls.
        ASSERT_TRUE(Hub().Drain());
        callback.Clear();
        Hub().ClearCalls();
    }

    // A screen the book lists as open, with the auxiliary channel owned.
    void OpenScreenInBook(const std::string& id) {
        VKLiveMerge::MergeDeviceItem item;
        item.kind = 8;
        item.deviceId = id;
        // The screen is entered in the book directly, without a capture being started. The entry
        // must exist before it can be found and marked open.
        peer->Book().AddDevice(8, item);
        peer->Book().FindDevice(8, id)->SetOpen();
        peer->SetSubDevice(true);
    }

    // The recorded calls of these names, as "name(a,b,...)", in order.
    static std::vector<std::string> CallsNamed(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const hub::Call& call : Hub().Calls()) {
            // Calls of other names are skipped, so a test can compare the exact order of those it
            // cares about.
            if (std::find(names.begin(), names.end(), call.name) == names.end()) {
                continue;
            }
            std::string text = call.name + "(";
            for (size_t i = 0; i < call.args.size(); ++i) {
                // Empty arguments stay visible between the commas: StartPublishing(,s1,0,) has
                // four arguments, the first and last of them empty.
                text += (i != 0 ? "," : "") + call.args[i];
            }
            out.push_back(text + ")");
        }
        return out;
    }

    // Publishes and waits for the publish state; the onStartPublish events.
    std::vector<std::string> Publish(std::vector<std::string> devices, const std::string& streamId) {
        adapter->startPublish(std::move(devices), streamId.c_str());
        // EXPECT instead of ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(Hub().Drain());
        // These are all the start events since the last clear, so a test that publishes twice
        // clears in between if it wants the second alone.
        return Events("onStartPublish");
    }

    // The stream id of the first publish the engine was told of.
    std::string PublishedStreamId() {
        // There must be a start event in the record, since the first one is read without a check.
        // Its text is base64 around a JSON object.
        const auto json =
            VKLIVE_COMMON::JsonLoad(vklive::CUtils::base64_decode(callback.EventsOf("onStartPublish")[0].text));
        return VKLIVE_COMMON::JsonGetString(json.get(), "s");
    }

    std::shared_ptr<dshow::test::DeviceHandle> camera1_;
};

TEST_F(ZegoAdapterPublishTest, CameraAndMicrophonePublishOnTheMainChannelWithTheStoredEncoderParameters) {
    Ready(true, true);
    // The bitrate is written back multiplied by 1000, 500 becoming 500000, and the SDK receives
    // the larger number. A caller that reuses the record has to set it again.
    VKLiveMerge::MergeEncParam param;
    param.height = 360;
    param.width = 640;
    param.fps = 15;
    param.bitrate = 500;
    ASSERT_EQ(adapter->setStreamEncParam("s1", &param), 0);
    EXPECT_EQ(param.bitrate, 500000);
    const std::vector<std::string> events = Publish({"cam1", "mic1"}, "s1");
    // The encoder settings must reach the SDK before the publish that is to use them, so the order
    // of the calls is part of the check.
    EXPECT_EQ(CallsNamed({"SetVideoFPS", "SetVideoBitrate", "SetVideoEncodeResolution", "StartPublishing"}),
              (std::vector<std::string>{"SetVideoFPS(15,0)", "SetVideoBitrate(500000,0)",
                                        "SetVideoEncodeResolution(640,360,0)", "StartPublishing(,s1,0,)"}));
    // The info names the stream by the id it was published under, which stopPlay finds by "s".
    ASSERT_EQ(events, std::vector<std::string>{"s1 0 " + StreamInfo("u1", 1, "s1")});
    // The book's type is the sum of the device kinds, 4 for the camera and 1 for the microphone.
    // The number in the stream info is a different one, 1 here.
    EXPECT_EQ(peer->Book().GetStreamInfo("s1")->type, 5);

    // The stored parameters were used up by the accepted publish.
    callback.Clear();
    adapter->stopPublish("s1");
    EXPECT_EQ(Events("onStopPublish"), std::vector<std::string>{"s1 0"});
    Hub().ClearCalls();
    // The same devices and id again, now without SetVideoFPS: parameters serve one accepted
    // publish and have to be set anew for the next.
    Publish({"cam1", "mic1"}, "s1");
    EXPECT_EQ(CallsNamed({"SetVideoFPS", "StartPublishing"}), std::vector<std::string>{"StartPublishing(,s1,0,)"});
}

TEST_F(ZegoAdapterPublishTest, PublishRefusalsAnswerMinusOneOnce) {
    Ready(true, false);
    OpenScreenInBook("screen1");
    // Occupies the one open camera, which the second case then asks for again.
    Publish({"cam1"}, "busy");
    ASSERT_EQ(Events("onStartPublish").size(), 1u);
    struct Case {
        std::string name;
        std::vector<std::string> devices;
        const char* streamId;
        std::string raised;
    };
    // The expected text is id, info and code. The info is empty in a refusal, hence the two spaces
    // in "a  -1"; a null stream id is reported as an empty one.
    const Case cases[] = {
        {"listed but closed camera", {"cam2"}, "a", "a  -1"},
        {"device already published", {"cam1"}, "b", "b  -1"},
        {"unknown device", {"nothing"}, "c", "c  -1"},
        {"a speaker publishes nothing", {"spk1"}, "d", "d  -1"},
        {"no devices", {}, "e", "e  -1"},
        {"no stream id", {"cam2"}, nullptr, "  -1"},
        {"closed microphone", {"mic1"}, "f", "f  -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callback.Clear();
        Hub().ClearCalls();
        // Called directly instead of through Publish, whose string parameter cannot be made from
        // the null id of one case.
        adapter->startPublish(c.devices, c.streamId);
        ASSERT_TRUE(Hub().Drain());
        std::vector<std::string> raised;
        for (const auto& e : callback.EventsOf("onStartPublish")) {
            raised.push_back(e.id + " " + e.text + " " + std::to_string(e.code));
        }
        // The whole list is compared, so a refusal raised twice would fail as well.
        EXPECT_EQ(raised, std::vector<std::string>{c.raised});
        EXPECT_EQ(CallsNamed({"StartPublishing", "StartPublishing2"}), std::vector<std::string>{});
    }
}

TEST_F(ZegoAdapterPublishTest, ChannelsByPublishType) {
    struct Case {
        std::string name;
        bool camera;
        bool mic;
        std::vector<std::string> devices;
        std::vector<std::string> calls;
        int type;
    };
    // The expected types are 4 for camera, 1 for microphone and 8 for screen. In the microphone
    // case the camera is open but not published, so it is switched off before the publish starts.
    const Case cases[] = {
        {"camera only", true, true, {"cam1"}, {"StartPublishing(,s1,0,)"}, 4},
        {"microphone only disables the camera first",
         true,
         true,
         {"mic1"},
         {"EnableCamera(false,0)", "StartPublishing(,s1,0,)"},
         1},
        {"screen on the auxiliary channel", false, false, {"screen1"}, {"StartPublishing2(s1,s1,0,,1)"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts over within one test, so that each case gets a fresh cloud and adapter and the id
        // s1 can be used again.
        TearDown();
        SetUp();
        Ready(c.camera, c.mic);
        OpenScreenInBook("screen1");
        Hub().ClearCalls();
        EXPECT_EQ(Publish(c.devices, "s1").size(), 1u);
        EXPECT_EQ(CallsNamed({"EnableCamera", "StartPublishing", "StartPublishing2"}), c.calls);
        auto stream = peer->Book().GetStreamInfo("s1");
        // Stops the test here when the stream is not in the book, before the pointer is used.
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->type, c.type);
    }
}

TEST_F(ZegoAdapterPublishTest, ScreenStreamStopsOnlyUnderTheAuxiliaryStreamId) {
    Ready(false, false);
    OpenScreenInBook("screen1");
    Publish({"screen1"}, "s1");
    // s2 is known to the book as a screen stream, but the auxiliary channel is publishing s1. The
    // type alone must therefore not be enough to stop it.
    VKLiveMergeInter::STREAM_INFO other;
    other.type = 8;
    other.streamId = "s2";
    peer->Book().UpdateStreamInfo(other);
    callback.Clear();
    adapter->stopPublish("s2");
    adapter->stopPublish("s1");
    adapter->stopPublish("s1");
    adapter->stopPublish(nullptr);
    // s2 is refused without disturbing s1, which then stops once; its second stop finds nothing.
    // The null id is reported as an empty one, so that entry begins with a space.
    EXPECT_EQ(Events("onStopPublish"), (std::vector<std::string>{"s2 -1", "s1 0", "s1 -1", " -1"}));
}

TEST_F(ZegoAdapterPublishTest, RelayTargetsOnePerStreamUntilItsPublicationStops) {
    Ready(true, true);
    VKLiveMerge::MergeStreamRecord target;
    target.streamId = "s1";
    target.url = "rtmp://relay/one";
    // Of the three targets given before the publish, the second replaces the first and the empty
    // one is ignored, so relay/two is what the publish uses. Until then nothing goes to the SDK.
    adapter->startPublishCDN(&target);
    target.url = "rtmp://relay/two";
    adapter->startPublishCDN(&target);
    target.url = "";
    adapter->startPublishCDN(&target);
    EXPECT_EQ(CallsNamed({"SetCustomPublishTarget"}), std::vector<std::string>{});
    Publish({"cam1", "mic1"}, "s1");
    EXPECT_EQ(CallsNamed({"SetCustomPublishTarget", "StartPublishing"}),
              (std::vector<std::string>{"SetCustomPublishTarget(rtmp://relay/two,0)", "StartPublishing(,s1,0,)"}));
    // A target for a published stream is applied at once.
    Hub().ClearCalls();
    target.url = "rtmp://relay/three";
    adapter->startPublishCDN(&target);
    EXPECT_EQ(CallsNamed({"SetCustomPublishTarget"}),
              std::vector<std::string>{"SetCustomPublishTarget(rtmp://relay/three,0)"});
    // After the stop, the next publication of that id has no target left over.
    adapter->stopPublish("s1");
    Hub().ClearCalls();
    Publish({"cam1", "mic1"}, "s1");
    EXPECT_EQ(CallsNamed({"SetCustomPublishTarget"}), std::vector<std::string>{});
}

TEST_F(ZegoAdapterPublishTest, PauseAndResumeByTheGivenType) {
    Ready(true, true);
    Publish({"cam1", "mic1"}, "s1");
    struct Case {
        int type;
        int answer;
        std::vector<std::string> pauseCalls;
    };
    // The type is read as a sum of kinds: 5 and 1 contain the microphone and switch it off, 4 is
    // the camera alone and leaves it on. 2 is neither of them and is refused.
    const Case cases[] = {
        {5, 0, {"EnableMic(false)"}},
        {4, 0, {}},
        {1, 0, {"EnableMic(false)"}},
        {2, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Hub().ClearCalls();
        EXPECT_EQ(adapter->pausePublish("s1", c.type), c.answer);
        EXPECT_EQ(CallsNamed({"EnableMic"}), c.pauseCalls);
        // Resumed straight away, so that the next case does not begin with a paused stream.
        EXPECT_EQ(adapter->resumePublish("s1", c.type), c.answer);
    }
    EXPECT_EQ(adapter->pausePublish("nothing", 5), -1);
    EXPECT_EQ(adapter->pausePublish(nullptr, 5), -1);
    EXPECT_EQ(adapter->resumePublish("nothing", 5), -1);
}

TEST_F(ZegoAdapterPublishTest, AScriptedPublishFailureReachesTheEngineOnce) {
    Ready(true, true);
    // Scripted before the publish, since it sets the answer to that call. The code reaches the
    // engine unchanged, and the event carries no stream info.
    Hub().ScriptCompletion("StartPublishing", 1000);
    EXPECT_EQ(Publish({"cam1", "mic1"}, "s1"), std::vector<std::string>{"s1 1000"});
}

TEST_F(ZegoAdapterPublishTest, APeerPlaysWhatTheAdapterPublishes) {
    Ready(true, true);
    auto viewer = Hub().AddPeer();
    ASSERT_EQ(viewer->Login("viewer", "Viewer", "room1"), 0);
    const std::vector<std::string> events = Publish({"cam1", "mic1"}, "s1");
    ASSERT_EQ(events.size(), 1u);
    const auto json =
        VKLIVE_COMMON::JsonLoad(vklive::CUtils::base64_decode(callback.EventsOf("onStartPublish")[0].text));
    // The viewer plays the id taken from the published info, not the literal s1, so the info must
    // be good enough for a real receiver to find the stream.
    const std::string streamId = VKLIVE_COMMON::JsonGetString(json.get(), "s");
    ASSERT_EQ(viewer->Play(streamId), 0);
    EXPECT_TRUE(viewer->WaitUntil([&] { return viewer->FrameCount(streamId) > 0; }));
}

TEST_F(ZegoAdapterPublishTest, ACameraUnpluggedWhilePublishingLeavesTheRoomsDevicesAndTheStreamGoesOn) {
    Ready(true, true);
    auto viewer = Hub().AddPeer();
    ASSERT_EQ(viewer->Login("viewer", "Viewer", "room1"), 0);
    ASSERT_EQ(Publish({"cam1", "mic1"}, "s1").size(), 1u);
    const std::string streamId = PublishedStreamId();
    ASSERT_EQ(viewer->Play(streamId), 0);
    // Pictures must have arrived before the camera goes, otherwise the later comparison would say
    // nothing about a stream going on.
    ASSERT_TRUE(viewer->WaitUntil([&] { return viewer->FrameCount(streamId) > 0; }));

    camera1_->Unplug();
    // The removal is noticed in real time by a watcher of the devices, so the test polls for the
    // event first and then drains what follows from it.
    ASSERT_TRUE(vktest::PollUntil([&] { return !callback.EventsOf("onDeviceChange").empty(); }, 10'000));
    ASSERT_TRUE(Hub().Drain());
    // As the SDK reports it: the camera removed (the engine told once), its device error logged, no pictures, and
    // the stream still published.
    EXPECT_EQ(Events("onDeviceChange"), std::vector<std::string>{"cam1 1 4"});
    // Channel 0 is the main one: it no longer captures, yet remains published under the same id.
    EXPECT_FALSE(Hub().Client().Capturing(0));
    EXPECT_EQ(Hub().Client().Published(0), streamId);
    EXPECT_TRUE(callback.EventsOf("onStopPublish").empty());

    // Plugged in again, it opens as a new camera and its pictures go out on the same stream.
    AddCamera("cam1", "Camera 1");
    ASSERT_TRUE(Hub().Drain());
    std::vector<VKLiveMerge::MergeDeviceItem> cameras;
    // The camera is listed again before it is opened, as in Ready, because the adapter has dropped
    // the one that was removed.
    adapter->getDeviceList(4, &cameras);
    callback.Clear();
    adapter->openCamera("cam1", nullptr);
    EXPECT_EQ(Events("onOpenCamera"), std::vector<std::string>{"cam1 0"});
    EXPECT_TRUE(Hub().Client().Capturing(0));
    // Counted after the reopening. At least two further frames are asked for, so a single one that
    // was already on its way is not enough.
    const size_t seen = viewer->FrameCount(streamId);
    EXPECT_TRUE(viewer->WaitUntil([&] { return viewer->FrameCount(streamId) > seen + 1; }));
}

TEST_F(ZegoAdapterPublishTest, PlayingAPeerStreamFromItsInfo) {
    Ready(false, false);
    FrameLog remote;
    adapter->SetRemoteVideoCallback(&FrameLog::Callback, &remote);
    auto sender = Hub().AddPeer();
    ASSERT_EQ(sender->Login("sender", "Sender", "room1"), 0);
    const std::string info = StreamInfo("sender", 1, "p1");

    // Asked for before the announcement: taken, waits, and plays when the stream appears.
    EXPECT_EQ(0, adapter->startPlay("p1", info.c_str()));
    // The request is kept as a record that is not yet playing, and the SDK is not called until the
    // stream exists.
    ASSERT_EQ(peer->PlayRecords().size(), 1u);
    EXPECT_FALSE(peer->PlayRecords()[0].playing);
    EXPECT_EQ(CallCount("StartPlayingStream"), 0u);
    ASSERT_EQ(sender->Publish("p1"), 0);
    ASSERT_TRUE(Hub().Drain());
    // The announcement comes with the drain, but the play it sets off runs on a worker, so the
    // worker has to be joined before the record is read.
    peer->JoinWorkers();
    ASSERT_TRUE(peer->PlayRecords()[0].playing);
    ASSERT_EQ(sender->SendPatternFrame("p1", 16, 8, 1), 0);
    ASSERT_TRUE(remote.WaitFor(1));
    // The info said 1, and the frames arrive as kind 4, the camera. The five characters compared
    // are the id and the kind with their spaces.
    EXPECT_EQ(remote.Entries()[0].substr(0, 5), "p1 4 ");

    // A second start changes nothing; unreadable or unknown infos change nothing, and a play of unreadable
    // information is refused.
    EXPECT_EQ(0, adapter->startPlay("p1", info.c_str()));
    // stopPlay takes the stream info rather than the id, and an info naming a stream that is not
    // played must leave p1 alone.
    adapter->stopPlay(StreamInfo("sender", 1, "nothing").c_str());
    adapter->stopPlay("%%% not base64");
    EXPECT_EQ(-1, adapter->startPlay("p2", "bm90IGpzb24="));
    EXPECT_EQ(-1, adapter->startPlay("p3", "%%% not base64"));
    // Still the single start from before, so neither the repeated request nor the refused ones
    // reached the SDK or left a record.
    EXPECT_EQ(CallCount("StartPlayingStream"), 1u);
    EXPECT_EQ(peer->PlayRecords().size(), 1u);

    adapter->stopPlay(info.c_str());
    EXPECT_EQ(CallCount("StopPlayingStream"), 1u);
    EXPECT_TRUE(peer->PlayRecords().empty());
}

TEST_F(ZegoAdapterPublishTest, AnAnnouncedStreamPlaysAtOnce) {
    Ready(false, false);
    auto sender = Hub().AddPeer();
    ASSERT_EQ(sender->Login("sender", "Sender", "room1"), 0);
    ASSERT_EQ(sender->Publish("p1"), 0);
    ASSERT_TRUE(Hub().Drain());
    peer->JoinWorkers();
    // The announcement by itself plays nothing; the engine has to ask for the stream.
    EXPECT_EQ(CallCount("StartPlayingStream"), 0u);
    adapter->startPlay("p1", StreamInfo("sender", 2, "p1").c_str());
    // No drain and no join this time: the stream is already known, so the SDK is called from
    // within startPlay.
    EXPECT_EQ(CallCount("StartPlayingStream"), 1u);
    ASSERT_EQ(peer->PlayRecords().size(), 1u);
    EXPECT_TRUE(peer->PlayRecords()[0].playing);
    // A 2 in the info is turned into kind 8, the screen, just as the 1 of the test above led to
    // camera frames of kind 4.
    EXPECT_EQ(peer->PlayRecords()[0].requestedKind, 8);
}

TEST_F(ZegoAdapterPublishTest, CameraEncoderParameterSetsTheCaptureResolution) {
    // The SDK has not been started and no room entered here; the capture resolution is passed on
    // all the same.
    VKLiveMerge::MergeEncParam param;
    param.width = 320;
    param.height = 240;
    param.bitrate = 800;
    EXPECT_EQ(adapter->setCameraEncParam(&param), 0);
    // As with the stream parameters, the bitrate is written back multiplied by 1000.
    EXPECT_EQ(param.bitrate, 800000);
    EXPECT_EQ(CallsNamed({"SetVideoCaptureResolution"}),
              std::vector<std::string>{"SetVideoCaptureResolution(320,240,0)"});
    // A missing record or a missing stream id answers -1.
    EXPECT_EQ(adapter->setCameraEncParam(nullptr), -1);
    EXPECT_EQ(adapter->setStreamEncParam(nullptr, &param), -1);
    EXPECT_EQ(adapter->setStreamEncParam("s", nullptr), -1);
}

}  // namespace
}  // namespace onair_test
