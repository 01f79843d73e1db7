// The SDK contract's virtual tables: every operation and callback entry sits at the position the client is
// compiled against (read from member-function pointers, GCC's ABI), and the records keep their layouts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "VtableSlot.h"
#include "libVkLiveSdk/IVKLivePlayer.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace {

using namespace NS_VelkanliveSdk;

using onair_test::SlotOf;

// One row pairs the index measured from the compiled header with the index written by hand in a
// test. The name points at a string literal made by the macros below, so a row owns nothing and
// copies freely into a vector.
struct Slot {
    const char* name;
    size_t actual;
    size_t expected;
};

// Compares with EXPECT rather than ASSERT, so one run lists each row that disagrees. An entry
// inserted in the middle of an interface shifts those after it by one, and the first name reported
// then shows where the table moved. An empty list passes without a check, so a caller that needs
// completeness has to count its rows first.
void ExpectSlots(const std::vector<Slot>& slots) {
    for (const Slot& slot : slots) {
        // Without the streamed name the report would give two bare numbers and the same source
        // line for each row.
        EXPECT_EQ(slot.actual, slot.expected) << slot.name;
    }
}

// The name is used twice, as text for the report and as a member whose address is taken, so a
// renamed or removed operation fails to compile here. An overloaded one would too, because SlotOf
// could not deduce which function is meant. A member that is no longer virtual still compiles, but
// SlotOf then yields SIZE_MAX, which matches no expected number.
#define SLOT(name, number) \
    Slot { #name, SlotOf(&VelkanLiveSDK::name), number }

// No SDK object is needed, since the index comes out of the member pointer itself. With 8-byte
// pointers SetLogPath, the third entry, lies 16 bytes into the table: its pointer holds 17, and
// (17 - 1) / 8 gives 2. Each row carries its own number, so the order of rows doesn't affect the
// result. The Reserved entries are listed as well because they take up places: dropping Reserved41
// from the interface would move SetDeviceChangeCallback from 44 to 43.
TEST(VelkanLiveSdkContractTest, EveryOperationSitsAtItsNumberInTheVirtualTable) {
    const std::vector<Slot> slots = {
        SLOT(SetEnvMode, 0),
        SLOT(getSdkState, 1),
        SLOT(SetLogPath, 2),
        SLOT(GetLogPath, 3),
        SLOT(SetLogLevel, 4),
        SLOT(GetLogLevel, 5),
        SLOT(SetIMCallback, 6),
        SLOT(SetDisConnectCallBack, 7),
        SLOT(SetForceOfflineCallback, 8),
        SLOT(initSdk, 9),
        SLOT(unInitSdk, 10),
        SLOT(getVersion, 11),
        SLOT(getDeviceList, 12),
        SLOT(getDeviceInfo, 13),
        SLOT(getDeviceState, 14),
        SLOT(openCameraPreview, 15),
        SLOT(closeCameraPreview, 16),
        SLOT(openCamera, 17),
        SLOT(closeCamera, 18),
        SLOT(openMic, 19),
        SLOT(closeMic, 20),
        SLOT(openSpeaker, 21),
        SLOT(closeSpeaker, 22),
        SLOT(openScreenShare, 23),
        SLOT(closeScreenShare, 24),
        SLOT(openWindowShare, 25),
        SLOT(closeWindowShare, 26),
        SLOT(openWindow, 27),
        SLOT(closeWindow, 28),
        SLOT(startPushStream, 29),
        SLOT(stopPushStream, 30),
        SLOT(LoopbackMic, 31),
        SLOT(GetMicVolume, 32),
        SLOT(setMicVolume, 33),
        SLOT(SetMicMute, 34),
        SLOT(SetSpeakerVolume, 35),
        SLOT(GetSpeakerVolume, 36),
        SLOT(setScreenCallBack, 37),
        SLOT(setCameraCallBack, 38),
        SLOT(setCameraPreTreatmentCallBack, 39),
        SLOT(setWindowCallBack, 40),
        SLOT(Reserved41, 41),
        SLOT(Reserved42, 42),
        SLOT(Reserved43, 43),
        SLOT(SetDeviceChangeCallback, 44),
        SLOT(StartPullStream, 45),
        SLOT(StopPullStream, 46),
        SLOT(SetLiveRoomEventCallback, 47),
        SLOT(RespondJoinLiveRequest, 48),
        SLOT(startJoinLive, 49),
        SLOT(RequestJoinLive, 50),
        SLOT(RequestUnJoinLive, 51),
        SLOT(SendCustomMessage, 52),
        SLOT(SendC2CCustomMessage, 53),
        SLOT(SendC2CMessage, 54),
        SLOT(SendGroupMessage, 55),
        SLOT(entryRoom, 56),
        SLOT(leaveRoom, 57),
        SLOT(OpenVideoDeviceTest, 58),
        SLOT(CloseVideoDeviceTest, 59),
        SLOT(OpenAudioDeviceTest, 60),
        SLOT(CloseAudioDeviceTest, 61),
        SLOT(Reserved62, 62),
        SLOT(Reserved63, 63),
        SLOT(startDeviceTest, 64),
        SLOT(stopDeviceTest, 65),
        SLOT(GetLocalVideoInfo, 66),
        SLOT(GetLocalAudioInfo, 67),
        SLOT(GetRemoteVideoInfo, 68),
        SLOT(GetRemoteAudioInfo, 69),
        SLOT(GetVideoOutPutInfo, 70),
        SLOT(GetAudioOutPutInfo, 71),
        SLOT(GetVideoEncodeMS, 72),
        SLOT(GetAudioEncodeMS, 73),
        SLOT(GetPushBandwidth, 74),
        SLOT(GetPushStreamStat, 75),
        SLOT(GetSysStatusInfo, 76),
        SLOT(GetDroppedFramesPercent, 77),
        SLOT(setRcInfo, 78),
        SLOT(EnableStreamRecord, 79),
        SLOT(SetMediaFilePosition, 80),
        SLOT(ShareMediaFile, 81),
        SLOT(CloseMediaFile, 82),
        SLOT(PauseShareMediaFile, 83),
        SLOT(ResumeShareMediaFile, 84),
        SLOT(GetMediaFileBitrate, 85),
        SLOT(SeekSharedMediaFile, 86),
        SLOT(GetMediaFileDuration, 87),
        SLOT(GetMediaFilePosition, 88),
        SLOT(SetMediaFileVolume, 89),
        SLOT(GetMediaFileVolume, 90),
        SLOT(setMediaFileVideoFrameCallBack, 91),
        SLOT(SetMediaFileAudioFrameCallback, 92),
        SLOT(SetMediaFilePlayStatusCallback, 93),
        SLOT(StartRecord, 94),
        SLOT(endRecord, 95),
        SLOT(GetRecordInfos, 96),
        SLOT(MonitorAudience, 97),
        SLOT(StopMonitorAudience, 98),
        SLOT(SetJoinLiveInfo, 99),
        SLOT(changeRole, 100),
        SLOT(saveSlave, 101),
        SLOT(SetPlayVideoCallback, 102),
        SLOT(SetPlayVideoStatusCallback, 103),
        SLOT(SetPullStreamRender, 104),
        SLOT(SetPullStreamVolume, 105),
        SLOT(GetPullStreamVolume, 106),
        SLOT(Reserved107, 107),
        SLOT(SetConnCallback, 108),
        SLOT(Reserved109, 109),
        SLOT(ChangeRoleWhenRound, 110),
        SLOT(OpenAccompany, 111),
        SLOT(CloseAccompany, 112),
        SLOT(SetJoinActionFlag, 113),
        SLOT(StartSlaveJoinLive, 114),
        SLOT(Release, 115),
        SLOT(pausePushStream, 116),
        SLOT(resumePushStream, 117),
        SLOT(pausePullStream, 118),
        SLOT(resumePullStream, 119),
        SLOT(Reserved120, 120),
        SLOT(SetIMSDK, 121),
        SLOT(SetBizType, 122),
        SLOT(CreateMediaPlayer, 123),
        SLOT(DestroyMediaPlayer, 124),
        SLOT(GetRoomPullStreams, 125),
        SLOT(GetPingLatency, 126),
        SLOT(SetConfigValue, 127),
        SLOT(GetFileUploadToken, 128),
        SLOT(ChangePullStreamQuality, 129),
        SLOT(SetLiveQuestionCallback, 130),
        SLOT(sendLiveMessage, 131),
        SLOT(UpLoadSDKLogs, 132),
    };
    // Numbers 0 to 132 make 133 rows. The count catches a row lost from this list, which the
    // comparison alone would pass over in silence. It counts rows and not the interface's entries,
    // so an operation appended after UpLoadSDKLogs needs a new row and a higher count here.
    ASSERT_EQ(slots.size(), 133u);
    ExpectSlots(slots);
}

#undef SLOT

// GCC gives a virtual destructor two entries (complete and deleting) where the contract counts one: entries declared
// after the destructor sit one further on.
#define ENTRY(cls, name, number) \
    Slot { #cls "::" #name, SlotOf(&cls::name), number }

// Numbering restarts at 0 for each interface, because each has a table of its own. Where a class
// has a virtual destructor and its first callback is still expected at 0, the destructor must be
// declared after the callbacks: moved to the front of TVelkanExIMCallback, it would push
// onTextMessage from 0 to 2. Where the destructor does come first, the rows add 1 to the
// contract's number, so OnDisconnected is entry 2 there and index 3 under GCC.
TEST(VelkanLiveSdkContractTest, CallbackInterfacesKeepTheirEntryOrder) {
    ExpectSlots({
        ENTRY(ILiveRoomEvent, OnStreamUpdated, 0),
        ENTRY(ILiveRoomEvent, OnPushStop, 1),
        ENTRY(ILiveRoomEvent, OnCompleteJoinLive, 2),
        ENTRY(ILiveRoomEvent, OnChangeRoleJoinLive, 3),
        ENTRY(ILiveRoomEvent, OnChangeRoleRound, 4),
        ENTRY(ILiveRoomEvent, OnReserved5, 5),
        ENTRY(ILiveRoomEvent, OnReserved6, 6),
        ENTRY(ILiveRoomEvent, OnJoinLiveRequest, 7),
        ENTRY(ILiveRoomEvent, OnJoinLiveRespond, 8),
        ENTRY(ILiveRoomEvent, OnMonitor, 9),
        ENTRY(ILiveRoomEvent, OnRound, 10),
        ENTRY(ILiveRoomEvent, OnMergeSwitchStart, 11),
        ENTRY(ILiveRoomEvent, OnMergeSwitch, 12),
        ENTRY(ILiveQuestionEvent, OnReceiveLiveMessage, 0),
        ENTRY(ILiveQuestionEvent, OnReceiveStreamLiveMessage, 1),
        ENTRY(TVelkanExIMCallback, onTextMessage, 0),
        ENTRY(TVelkanExIMCallback, onCustomMessage, 1),
        ENTRY(TVelkanExIMCallback, onGroupReportMessage, 2),
        ENTRY(TVelkanExIMCallback, onGroupTipsMessage, 3),
        // The destructor first: contract entry 0, GCC's entries 0 and 1.
        ENTRY(TVelkanIMForceOfflineCallBack, OnForceOffline, 1 + 1),
        ENTRY(TIMConnCallBack, OnConnected, 1 + 1),
        ENTRY(TIMConnCallBack, OnDisconnected, 2 + 1),
        ENTRY(IVKLivePlayer, open, 0),
        ENTRY(IVKLivePlayer, play, 1),
        ENTRY(IVKLivePlayer, stop, 2),
        ENTRY(IVKLivePlayer, seek, 3),
        ENTRY(IVKLivePlayer, pause, 4),
        ENTRY(IVKLivePlayer, resume, 5),
        ENTRY(IVKLivePlayer, setVolume, 6),
        ENTRY(IVKLivePlayer, getVolume, 7),
        ENTRY(IVKLivePlayer, getPosition, 8),
        ENTRY(IVKLivePlayer, getDuration, 9),
        ENTRY(IVKLivePlayer, getVideoInfo, 10),
        ENTRY(IVKLivePlayer, getAudioInfo, 11),
        ENTRY(IVKLivePlayer, setStatusCallback, 12),
        ENTRY(IVKLivePlayer, setVideoFrameCallback, 13),
    });
}

#undef ENTRY

// Where the contract names a destructor entry it is virtual (and, for the interfaces whose destructor comes last,
// the entries above end just before it); where it names none there is none.
TEST(VelkanLiveSdkContractTest, DestructorsAreVirtualExactlyWhereTheContractNamesThem) {
    // These two must stay without one: a virtual destructor would add two entries at the point of
    // its declaration and shift whatever is declared after it. It also means that deleting an
    // implementation through a pointer to either interface is undefined behaviour.
    EXPECT_FALSE(std::has_virtual_destructor_v<VelkanLiveSDK>);
    EXPECT_FALSE(std::has_virtual_destructor_v<ILiveQuestionEvent>);
    // For this class, TVelkanExIMCallback and IVKLivePlayer the slot test can't show whether a
    // destructor exists, since one declared last moves none of the listed entries. The trait
    // covers that gap.
    EXPECT_TRUE(std::has_virtual_destructor_v<ILiveRoomEvent>);
    EXPECT_TRUE(std::has_virtual_destructor_v<TVelkanExIMCallback>);
    EXPECT_TRUE(std::has_virtual_destructor_v<TVelkanIMForceOfflineCallBack>);
    EXPECT_TRUE(std::has_virtual_destructor_v<TIMConnCallBack>);
    EXPECT_TRUE(std::has_virtual_destructor_v<IVKLivePlayer>);
    // A data record rather than an interface, yet its virtual destructor gives it a table pointer,
    // which is why the layout test below starts its offsets at sizeof(void*).
    EXPECT_TRUE(std::has_virtual_destructor_v<DeviceInfo>);
}

// A client's room listener built from the interface may leave the two entries with default bodies alone.
class QuietRoomEvents : public ILiveRoomEvent {
public:
    // The override keyword ties each signature to the interface, so a changed parameter type stops
    // the build instead of quietly adding an unrelated function. If either merge entry became
    // pure, this class would turn abstract and the object in the next test could not be created.
    void OnStreamUpdated(RoomStreamUpdateType, const char*, const RoomStreamInfo*, int) override {}
    void OnPushStop() override {}
    void OnCompleteJoinLive(int) override {}
    void OnChangeRoleJoinLive(int) override {}
    void OnChangeRoleRound(int) override {}
    void OnReserved5(int, int) override {}
    void OnReserved6(int, int) override {}
    void OnJoinLiveRequest(const char*, const char*) override {}
    void OnJoinLiveRespond(int, const char*) override {}
    void OnMonitor(const char*) override {}
    void OnRound(int) override {}
};

// There is no expectation to fail: the proof is that the object can be created, that the default
// bodies link, and that both calls return. Calling through the interface reference takes the same
// virtual route as a caller that knows only ILiveRoomEvent.
TEST(VelkanLiveSdkContractTest, RoomListenerMayLeaveTheMergeEntriesToTheirDefaults) {
    QuietRoomEvents events;
    ILiveRoomEvent& listener = events;
    listener.OnMergeSwitchStart();
    listener.OnMergeSwitch(1);
}

// Declaring the records const with no initialiser is part of the check, as the language accepts
// that only for types that initialise themselves. The fields read are samples, not the whole
// record.
TEST(VelkanLiveSdkContractTest, NewRecordsAreEmpty) {
    const RoomStreamInfo stream;
    // String comparison stops at the first terminator, so this shows that the first byte is zero
    // and says nothing about the rest of the buffer.
    EXPECT_STREQ(stream.userId, "");
    EXPECT_EQ(stream.nStreamId, 0);
    EXPECT_EQ(stream.switchLM, 0);
    const DeviceInfo device;
    EXPECT_STREQ(device.id, "");
    EXPECT_EQ(device.numId, 0);
    const VideoFrame frame;
    EXPECT_EQ(frame.data, nullptr);
    const RawAudioBlock block;
    // Reads through the nested frame, so the block has to bring its inner record to a clean start
    // as well as its own fields.
    EXPECT_EQ(block.frame.size, 0);
    EXPECT_EQ(block.reserved[3], 0);
}

// The device record: a virtual destructor, three texts of 1024 bytes, an int32 and a pointer-sized numeric id (a
// polymorphic class, so the offsets are read from an object).
TEST(VelkanLiveSdkContractTest, DeviceRecordLayout) {
    // The lambda subtracts the object's address from a field's address. The text fields are arrays
    // and decay to pointers by themselves, while type and numId need an explicit address-of.
    const DeviceInfo device;
    const auto at = [&](const void* field) {
        return static_cast<size_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&device));
    };
    EXPECT_EQ(at(device.id), sizeof(void*));
    EXPECT_EQ(at(device.name), sizeof(void*) + 1024);
    EXPECT_EQ(at(device.desc), sizeof(void*) + 2048);
    EXPECT_EQ(at(&device.type), sizeof(void*) + 3072);
    // The int32 ends at 3076 past the table pointer, and numId follows at 3080: the four bytes
    // between are padding for 8-byte alignment. With 8-byte pointers that puts type at 3080 and
    // numId at 3088 from the start of the object.
    EXPECT_EQ(at(&device.numId), sizeof(void*) + 3080);
    EXPECT_EQ(sizeof(device.numId), sizeof(void*));
}

// Record layouts the client reads field by field.
static_assert(std::is_standard_layout_v<RoomStreamInfo>);
// These checks run at compile time, so a moved field stops the build. Two 512-byte texts fill the
// first 1024 bytes and the remaining fields follow at steps of 4, with no padding.
static_assert(offsetof(RoomStreamInfo, streamId) == 512);
static_assert(offsetof(RoomStreamInfo, state) == 1024);
static_assert(offsetof(RoomStreamInfo, nStreamId) == 1028);
static_assert(offsetof(RoomStreamInfo, streamtype) == 1032);
static_assert(offsetof(RoomStreamInfo, width) == 1036);
static_assert(offsetof(RoomStreamInfo, height) == 1040);
static_assert(offsetof(RoomStreamInfo, levels) == 1044);
static_assert(offsetof(RoomStreamInfo, hasAudio) == 1048);
static_assert(offsetof(RoomStreamInfo, di) == 1052);
static_assert(offsetof(RoomStreamInfo, switchLM) == 1056);
static_assert(offsetof(RoomStreamInfo, mainSub) == 1060);
// Closes the end of the record: mainSub starts at 1060 and takes 4 bytes. A field appended after
// it would leave the offsets above intact but change this size, and with it the stride of an array
// of these records.
static_assert(sizeof(RoomStreamInfo) == 1064);

static_assert(std::is_standard_layout_v<VideoFrame>);
// Requires one type under two names. A separate struct with an identical layout would fail,
// because pointers to the two would no longer convert to each other.
static_assert(std::is_same_v<RawVideoFrame, VideoFrame>);
static_assert(offsetof(VideoFrame, width) == 4);
static_assert(offsetof(VideoFrame, height) == 8);
static_assert(offsetof(VideoFrame, sourceKind) == 12);
static_assert(offsetof(VideoFrame, size) == 16);
// size ends at 20, and the pointer moves up to 24 for its 8-byte alignment. Its own 8 bytes then
// bring the record to 32.
static_assert(offsetof(VideoFrame, data) == 24);
static_assert(sizeof(VideoFrame) == 32);

static_assert(std::is_standard_layout_v<AudioFrame>);
static_assert(offsetof(AudioFrame, channels) == 4);
static_assert(offsetof(AudioFrame, frames) == 8);
static_assert(offsetof(AudioFrame, format) == 12);
static_assert(offsetof(AudioFrame, sourceKind) == 16);
static_assert(offsetof(AudioFrame, size) == 20);
// Here size ends exactly at 24, so the pointer follows without the gap that VideoFrame has.
// Removing one 4-byte field before it would leave this offset unchanged, which is why the fields
// ahead are pinned one by one.
static_assert(offsetof(AudioFrame, data) == 24);
static_assert(std::is_standard_layout_v<RawAudioBlock>);
// With the frame at offset 0 in a standard-layout type, the address of a block is also the address
// of its frame.
static_assert(offsetof(RawAudioBlock, frame) == 0);

// For these four records only the total is fixed, for example 6 * 4 = 24 bytes here. Swapping two
// fields of equal size would still pass, so their order needs care by hand.
static_assert(sizeof(LocalVideoInfo) == 6 * sizeof(int32_t));
static_assert(sizeof(LocalAudioInfo) == 3 * sizeof(int32_t));
static_assert(sizeof(RemoteVideoInfo) == 3 * sizeof(int32_t));
static_assert(sizeof(RemoteAudioInfo) == 2 * sizeof(int32_t));

static_assert(sizeof(WindowHandle) == sizeof(void*));

// Sizes again without offsets: 5120 bytes here and 3072 for the next record, so a change in the
// order of fields would go unnoticed.
static_assert(sizeof(RecordInfo) == 5 * 1024);
static_assert(sizeof(UploadTokenInfo) == 3 * 1024);
// The enum's width matters as much as its values, since a different underlying type would change
// the size of a record or argument that holds it. Only the named value is pinned, and the other
// enumerators are not checked here.
static_assert(sizeof(AVDeviceType) == 4 && AV_DEVICE_MEDIA == 32);
static_assert(sizeof(ELiveStreamTC) == 4 && LIVE_STREAM_TC_ORIGINAL == 0 && LIVE_STREAM_TC_4 == 4);
static_assert(sizeof(RoomStreamUpdateType) == 4 && ROOM_STREAM_BROKEN == 3);
static_assert(PLAY_VIDEO_FAILED == 156);

}  // namespace
