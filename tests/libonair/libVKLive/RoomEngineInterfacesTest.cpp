// The room engine's interfaces fit one object: a class with IVKLive, IMCallback, IEnterRoomSwitch, IMergeCallback
// and IAdaptQb as its bases, in that order, implements every entry, and each interface reaches its own body where
// IVKLive and IAdaptQb share an entry's name and arguments. The handler interfaces need only their pure entries.
#include <gtest/gtest.h>

#include <string>

#include "libVKLive/IAdaptQb.h"
#include "libVKLive/IEnterRoomSwitch.h"
#include "libVKLive/IVKLive.h"
#include "libim/IMCallback.h"
#include "liveMerge/proxy/IMergeCallback.h"

namespace {

using namespace VKLIVE;
using VKLIVE_COMMON::DeviceInfo;
using VKLIVE_COMMON::IAdaptQb;
using VKLIVE_COMMON::IEnterRoomSwitch;
using VKLIVE_COMMON::MediaFileStatusCallback;
using VKLIVE_COMMON::VideoFrameCallback;

// IVKLive's side: the entries that IAdaptQb repeats with another result get their final body here.
class LiveSide : public IVKLive {
public:
    std::string last;
    void openMic(const char*) final { last = "live.openMic"; }
    void closeMic(const char*) final { last = "live.closeMic"; }
    void openSpeaker(const char*) final { last = "live.openSpeaker"; }
    void closeSpeaker(const char*) final { last = "live.closeSpeaker"; }
    void closeCamera(const char*) final { last = "live.closeCamera"; }
    void closeScreen(const char*) final { last = "live.closeScreen"; }
    void closeMedia(const char*) final { last = "live.closeMedia"; }
};

// IAdaptQb's side: the door's bodies of the same entries.
class DoorSide : public IAdaptQb {
public:
    int openMic(const char*) final { return 4; }
    int closeMic(const char*) final { return 5; }
    int openSpeaker(const char*) final { return 6; }
    int closeSpeaker(const char*) final { return 7; }
    int closeCamera(const char*) final { return 9; }
    int closeScreen(const char*) final { return 11; }
    int closeMedia(const char*) final { return 15; }
};

class Engine : public LiveSide,
               public IMCallback,
               public IEnterRoomSwitch,
               public VKLiveMerge::IMergeCallback,
               public DoorSide {
public:
    // IVKLive
    const char* getVersion() override { return "4.4.1"; }
    void setEnvMode(int) override {}
    void setLogPath(const char*) override {}
    const char* getLogPath() override { return ""; }
    void setLogLevel(int) override {}
    int getLogLevel() override { return 0; }
    void setLiveHandler(VKLiveHandler*) override {}
    void init(const EngineInitParam*) override {}
    void uninit() override {}
    void setAdaptMode(int) override {}
    void setDeviceHandler(VKDeviceHandler*) override {}
    int getDeviceList(int, DeviceEntry*, int*) override { return 12; }
    int getDeviceInfo(const char*, DeviceEntry*) override { return 13; }
    int getMicVolume(const char*) override { return 0; }
    int setMicVolume(const char*, int) override { return 0; }
    bool muteMic(const char*, bool) override { return false; }
    int getSpeakerVolume(const char*) override { return 0; }
    int setSpeakerVolume(const char*, int) override { return 0; }
    void muteSpeaker(const char*, bool) override {}
    void openSysAccompany(const char*) override {}
    bool closeSysAccompany() override { return false; }
    bool setSysAccompanyVolume(unsigned) override { return false; }
    void openCamera(const char*, WindowHandle) override {}
    void openScreen(const char*, WindowHandle, const CaptureArea*) override {}
    void openWindow(const char*, WindowHandle, int, WindowHandle, const CaptureArea*) override {}
    void closeWindow(const char*) override {}
    void openMedia(const char*, int, int) override {}
    int pauseMedia(const char*) override { return 0; }
    int resumeMedia(const char*) override { return 0; }
    int seekMedia(const char*, int) override { return 0; }
    int64_t getMediaDuration(const char*) override { return 0; }
    int64_t getMediaPosition(const char*) override { return 0; }
    int setMediaVolume(const char*, float) override { return 0; }
    float getMediaVolume(const char*) override { return 0; }
    void startPublish(char*, const char*, int, PublishCompletion, int*) override {}
    void stopPublish(const char*, PublishCompletion) override {}
    int pausePublish(const char*, int) override { return 0; }
    int resumePublish(const char*, int) override { return 0; }
    int startPlay(const char*, WindowHandle, const PlayOptions*) override { return 0; }
    int stopPlay(const char*) override { return 0; }
    int pausePlay(const char*) override { return 0; }
    int resumePlay(const char*) override { return 0; }
    int requestJoin() override { return 0; }
    void rspJoin(int, const char*, int) override {}
    int invite(const char*) override { return 0; }
    void rspInvite(int, const char*, int) override {}
    void endJoin(const char*) override {}
    void setRoomHandler(RoomEventHandler*) override {}
    void enterRoom(const RoomEnterParam*) override { last = "live.enterRoom"; }
    void leaveRoom() override {}
    void setStreamStatCallback(StreamStatCallback) override {}
    int getStreamStat(const char*, StreamStat*) override { return 0; }
    void setLocalStatCallback(LocalStatCallback) override {}
    int getSysStatus(SysStatus*) override { return 0; }
    int sendLiveMessage(const LiveMessageParam*) override { return 0; }
    void startRecord(RecordRequest) override {}
    void endRecord(RecordRequest) override {}
    int getRecordInfos(RecordEntry*, int) override { return 65; }
    // IMCallback
    void onStatus(int, const char*) override {}
    void onError(int, const char*) override {}
    void onTextMsg(const IMSender&, const char*) override {}
    void onSysMsg(const IMSender&, const IMLiveSysMsg*) override {}
    void onCustomMsg(const IMSender&, const IMCustomMsg&) override {}
    void onGroupReportMessage(int, const char*, int) override {}
    void onGroupTipsMessage(const char*, int, unsigned int) override {}
    // IEnterRoomSwitch
    void enterRoom(const VKLIVE_COMMON::EnterRoomRequest& request, EnterCompletion) override {
        last = "switch.enterRoom type " + std::to_string(request.type);
    }
    void leaveRoom(LeaveCompletion) override {}
    // IAdaptQb
    void initEx(const EngineInitParam*) override {}
    void uninitEx() override {}
    int getDeviceList(int, DeviceInfo*, int*) override { return 2; }
    int getDeviceInfo(const char*, DeviceInfo*) override { return 3; }
    int openCamera(const char*, WindowHandle, VideoFrameCallback, void*, VideoFrameCallback, void*) override {
        return 8;
    }
    int openScreen(const char*, int, int, int, int, int, int) override { return 10; }
    int openWindow(WindowHandle, int, int, int) override { return 12; }
    int closeWindow(WindowHandle) override { return 13; }
    int openMedia(const char*, int, MediaFileStatusCallback, void*) override { return 14; }
    int setMediaFileVideoFrameCallBack(const char*, VideoFrameCallback, void*) override { return 1; }
    void setSignalCallback(VKLIVE_COMMON::VKMessageHandler*) override {}
    int SendCustomMessage(const IMCustomMsg*, int) override { return 0; }
    int SendC2CCustomMessage(const char*, const IMCustomMsg*, int) override { return 0; }
    int SendC2CMessage(const char*, const char*, int) override { return 0; }
    int SendGroupMessage(const char*, int) override { return 0; }
    void roomStatus() override {}
    void updateStream(int, const VKLIVE_INTER::Streams&) override {}
    bool startJoin2Anchor() override { return false; }
    const char* getStreamName(int) override { return nullptr; }
    int getStreamByDevices(const char*, unsigned) override { return 0; }
    void setBizType(int) override {}
};

// Handlers that give only their pure entries.
class LiveHandler : public VKLiveHandler {
public:
    void onDisconnect() override {}
    void onForceOffline() override {}
    void onInit(int, const char*) override {}
    void onUnInit(int, const char*) override {}
};

class RoomHandler : public RoomEventHandler {
public:
    void onEnterRoom(int, const char*) override {}
    void onLeaveRoom(int, const char*) override {}
    void OnStreamUpdated(int, const StreamUpdateEntry*, int count) override { updated = count; }
    int updated = -1;
};

TEST(RoomEngineInterfacesTest, OneObjectServesEveryInterfaceWithItsOwnBodies) {
    Engine engine;
    IVKLive* live = &engine;
    IAdaptQb* door = &engine;
    IEnterRoomSwitch* entry = &engine;
    live->openMic("m");
    EXPECT_EQ("live.openMic", engine.last);
    EXPECT_EQ(4, door->openMic("m"));
    live->closeMedia("f");
    EXPECT_EQ("live.closeMedia", engine.last);
    EXPECT_EQ(15, door->closeMedia("f"));
    EXPECT_EQ(12, live->getDeviceList(4, nullptr, nullptr));
    EXPECT_EQ(2, door->getDeviceList(4, nullptr, nullptr));
    EXPECT_EQ(65, live->getRecordInfos(nullptr, 0));
    entry->enterRoom(VKLIVE_COMMON::EnterRoomRequest(), nullptr);
    EXPECT_EQ("switch.enterRoom type 1", engine.last);
    VKLiveMerge::IMergeCallback* merge = &engine;
    merge->onLocalStat(0, nullptr, 0);  // every vendor entry has a body
}

TEST(RoomEngineInterfacesTest, HandlersNeedOnlyTheirPureEntriesAndRecordsStartZeroed) {
    LiveHandler live;
    live.onError(-5000, "server error", "s1");
    RoomHandler room;
    room.onSEI(nullptr);
    room.onMergeTypeChanged(0, nullptr, 0, nullptr, nullptr);
    const StreamUpdateEntry entry;
    room.OnStreamUpdated(1, &entry, 1);
    EXPECT_EQ(1, room.updated);
    EXPECT_EQ(0, entry.userId[0]);
    EXPECT_EQ(0, entry.rateFlags);
    const PlayOptions options;
    EXPECT_EQ(0, options.tier);
    EXPECT_EQ(1, options.extra1);
    EXPECT_EQ(3, options.extra2);
    const VKLIVE_COMMON::EnterRoomRequest request;
    EXPECT_EQ(1, request.type);
    EXPECT_EQ(1, request.flag);
    EXPECT_EQ(1, request.needRecord);
    EXPECT_EQ(0, request.apply);
    const int kinds[][2] = {{1, 6}, {2, 0}, {4, 1}, {8, 2}, {16, 4}, {32, 3}, {5, 0}, {64, 0}};
    for (const auto& kind : kinds) EXPECT_EQ(kind[1], StreamKindOfDeviceKind(kind[0])) << kind[0];
    static_assert(sizeof(EngineVideoFrame::data) == sizeof(void*), "frame data is a pointer");
    static_assert(sizeof(WindowHandle) == sizeof(void*), "handles are pointer-sized");
}

}  // namespace
