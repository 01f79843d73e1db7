// The room engine's interfaces fit one object: the engine serves IVKLive, IEnterRoomSwitch, IMergeCallback and
// IAdaptQb, and each interface reaches its own body where IVKLive and IAdaptQb share an entry's name and arguments.
// The handler interfaces need only their pure entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libVKLive/IAdaptQb.h"
#include "libVKLive/IEnterRoomSwitch.h"
#include "libVKLive/IVKLive.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "liveMerge/proxy/IMergeCallback.h"

namespace {

using namespace VKLIVE;
using VKLIVE_COMMON::IAdaptQb;
using VKLIVE_COMMON::IEnterRoomSwitch;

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

using RoomEngineInterfacesTest = onair_test::RoomEngineTest;

// The room engine is one object behind IVKLive, IAdaptQb, IEnterRoomSwitch and IMergeCallback; where IVKLive and
// IAdaptQb share an entry's name and arguments, each reaches its own body: the door's waits for a device it knows
// (an unknown id answers -1 and asks the vendor nothing), IVKLive's asks the vendor at once.
TEST_F(RoomEngineInterfacesTest, TheEngineServesEachInterfaceWithItsOwnBodies) {
    ClearStoreDevices();
    SelectVendor();
    VKLIVE_COMMON::CVKLive* object = engine.get();
    IVKLive* asLive = object;
    IAdaptQb* asDoor = object;
    IEnterRoomSwitch* asSwitch = object;
    VKLiveMerge::IMergeCallback* asVendorCallback = object;
    EXPECT_EQ(static_cast<void*>(object), dynamic_cast<void*>(asSwitch));
    EXPECT_EQ(static_cast<void*>(object), dynamic_cast<void*>(asVendorCallback));
    api->ClearCalls();

    EXPECT_EQ(-1, asDoor->openMic("no-such-mic"));
    EXPECT_EQ(-1, asDoor->closeMedia("no-such-file.mp4"));
    EXPECT_TRUE(api->Calls().empty()) << "the door asked the vendor";

    asLive->openMic("mic-1");
    asLive->closeMedia("clip.mp4");
    EXPECT_EQ((std::vector<std::string>{"mic-1"}), api->CallsOf("openMic").at(0).args);
    EXPECT_EQ((std::vector<std::string>{"clip.mp4"}), api->CallsOf("closeMediaFile").at(0).args);
    EXPECT_STREQ(asLive->getVersion(), "4.4.1");
    asVendorCallback->onLocalStat(0, nullptr, 0);  // every vendor entry has a body
}

TEST(RoomEngineHandlerInterfacesTest, HandlersNeedOnlyTheirPureEntriesAndRecordsStartZeroed) {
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
