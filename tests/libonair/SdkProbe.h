// Test helper: the core-library engine (the SDK object's core road) with the fields and steps its tests look at made
// public. The SDK object itself routes some operations through the room engine first; the tests of the core road
// talk to the core engine directly.
#pragma once

#include <string>
#include <vector>

#include "libVkLiveSdk/VelkanLiveSDKImpl.h"

namespace onair_test {

// Opens the engine's internal members to tests by re-declaring them public, so a test can set
// engine state directly and call internal steps and callback functions by name. The
// using-declarations add no state: what a test writes is the engine's own member, and a list that
// engine threads also touch still needs its lock taken by the test. The one behaviour added is the
// device-change override, which keeps a copy of each notice before the engine handles it. The
// destructor ends the join worker while that override still exists.
class SdkProbe : public NS_VelkanliveSdk::VelkanLiveSDKImpl {
public:
    // Has to be spelled out: declaring the copy constructor, even as deleted, stops the compiler
    // from supplying a default constructor.
    SdkProbe() = default;
    // Stops the join worker before this class's part goes: the worker calls the object's virtual functions.
    ~SdkProbe() override { stopJoinWorker(true); }
    // Deleting the copy operations also leaves the class without implicit moves, so a probe stays
    // at the address where it was built. The join worker calls through that address until the
    // destructor stops it.
    SdkProbe(const SdkProbe&) = delete;
    SdkProbe& operator=(const SdkProbe&) = delete;

    using VelkanLiveSDKImpl::bitsPerSample;
    using VelkanLiveSDKImpl::checkScreenRect;
    using VelkanLiveSDKImpl::decodeDeviceId;
    using VelkanLiveSDKImpl::DeviceIdEntry;
    using VelkanLiveSDKImpl::FindInterId;
    using VelkanLiveSDKImpl::fixSpeakerFormat;
    using VelkanLiveSDKImpl::FrameSlot;
    using VelkanLiveSDKImpl::handleAudioFrame;
    using VelkanLiveSDKImpl::handlePretreatmentFrame;
    using VelkanLiveSDKImpl::handleVideoFrame;
    using VelkanLiveSDKImpl::hasDeviceTypeEntry;
    using VelkanLiveSDKImpl::hasMultiSpeakerConfig;
    using VelkanLiveSDKImpl::hasSameTypeDevice;
    using VelkanLiveSDKImpl::joining;
    using VelkanLiveSDKImpl::joinLiveServer;
    using VelkanLiveSDKImpl::JoinRequest;
    using VelkanLiveSDKImpl::LM;
    using VelkanLiveSDKImpl::lm;
    using VelkanLiveSDKImpl::localAudioInfo;
    using VelkanLiveSDKImpl::m_avParams;
    using VelkanLiveSDKImpl::m_bizType;
    using VelkanLiveSDKImpl::m_configScrambled;
    using VelkanLiveSDKImpl::m_configValue;
    using VelkanLiveSDKImpl::m_downFlag;
    using VelkanLiveSDKImpl::m_entryMode;
    using VelkanLiveSDKImpl::m_env;
    using VelkanLiveSDKImpl::m_exceptionLog;
    using VelkanLiveSDKImpl::m_hasComplete;
    using VelkanLiveSDKImpl::m_initInProgress;
    using VelkanLiveSDKImpl::m_initSdk;
    using VelkanLiveSDKImpl::m_joinActionPush;
    using VelkanLiveSDKImpl::m_joinLive;
    using VelkanLiveSDKImpl::m_joinLiveServer;
    using VelkanLiveSDKImpl::m_joinLiveServerLock;
    using VelkanLiveSDKImpl::m_joinRequestLock;
    using VelkanLiveSDKImpl::m_joinRequests;
    using VelkanLiveSDKImpl::m_joinStep;
    using VelkanLiveSDKImpl::m_kicked;
    using VelkanLiveSDKImpl::m_lastPullFps;
    using VelkanLiveSDKImpl::m_listeners;
    using VelkanLiveSDKImpl::m_liveMsgLock;
    using VelkanLiveSDKImpl::m_liveMsgQuit;
    using VelkanLiveSDKImpl::m_liveMsgSignal;
    using VelkanLiveSDKImpl::m_localAudioMuted;
    using VelkanLiveSDKImpl::m_logFile;
    using VelkanLiveSDKImpl::m_logUploader;
    using VelkanLiveSDKImpl::m_meeting;
    using VelkanLiveSDKImpl::m_micLinkLock;
    using VelkanLiveSDKImpl::m_micLinkNumber;
    using VelkanLiveSDKImpl::m_micLinkStreamInfo;
    using VelkanLiveSDKImpl::m_micVolumes;
    using VelkanLiveSDKImpl::m_ping;
    using VelkanLiveSDKImpl::m_presetPush;
    using VelkanLiveSDKImpl::m_presetPushLock;
    using VelkanLiveSDKImpl::m_pullVolume;
    using VelkanLiveSDKImpl::m_pusherList;
    using VelkanLiveSDKImpl::m_pusherListLock;
    using VelkanLiveSDKImpl::m_pushHeight;
    using VelkanLiveSDKImpl::m_pushStatusCallback;
    using VelkanLiveSDKImpl::m_pushWidth;
    using VelkanLiveSDKImpl::m_rcValue;
    using VelkanLiveSDKImpl::m_role;
    using VelkanLiveSDKImpl::m_roleChange;
    using VelkanLiveSDKImpl::m_roomEntering;
    using VelkanLiveSDKImpl::m_scheduleLock;
    using VelkanLiveSDKImpl::m_sdkDeviceInfoMgr;
    using VelkanLiveSDKImpl::m_secondAnchorFrame;
    using VelkanLiveSDKImpl::m_secondSchedule;
    using VelkanLiveSDKImpl::m_statusSchedule;
    using VelkanLiveSDKImpl::m_thirdSchedule;
    using VelkanLiveSDKImpl::m_timerQueue;
    using VelkanLiveSDKImpl::m_uploadSchedule;
    using VelkanLiveSDKImpl::m_userId;
    using VelkanLiveSDKImpl::m_vtDeviceIdMap;
    using VelkanLiveSDKImpl::m_vtDeviceIdMapLock;
    using VelkanLiveSDKImpl::m_vtSDInfoList;
    using VelkanLiveSDKImpl::m_vtSDInfoListLock;
    using VelkanLiveSDKImpl::onJoinLiveStream;
    using VelkanLiveSDKImpl::onStopMonitorAudience;
    using VelkanLiveSDKImpl::PlayerFrameFn;
    using VelkanLiveSDKImpl::PlayerQuestionFn;
    using VelkanLiveSDKImpl::PlayerStatusFn;
    using VelkanLiveSDKImpl::presetPush;
    using VelkanLiveSDKImpl::queryDeviceList;
    using VelkanLiveSDKImpl::removeDeviceListEntry;
    using VelkanLiveSDKImpl::reqLM;
    using VelkanLiveSDKImpl::RoomEntry;
    using VelkanLiveSDKImpl::sdkState;
    using VelkanLiveSDKImpl::setDeviceCallback;
    using VelkanLiveSDKImpl::setMicBoostToMinimum;
    using VelkanLiveSDKImpl::setRoomTextId;
    using VelkanLiveSDKImpl::speakerCheck;
    using VelkanLiveSDKImpl::startJoinWorker;
    using VelkanLiveSDKImpl::stopJoinWorker;
    using VelkanLiveSDKImpl::stopping;
    using VelkanLiveSDKImpl::VideoKindOf;
    using VelkanLiveSDKImpl::WillPush;
    // Status and statistics queries.
    using VelkanLiveSDKImpl::m_mapStopStreamByKey;
    using VelkanLiveSDKImpl::m_mapStopStreamByKeyLock;

    // One device-change call as the engine made it. The id is an owned copy, so a test may read it
    // after the caller's text is gone; type and state are kept as the raw numbers.
    struct DeviceNotice {
        std::string id;
        int type;
        int state;
    };
    // Notices in order of arrival. No lock guards the list, so a test reads it when no other
    // thread can be reporting a device change.
    std::vector<DeviceNotice> notices;

protected:
    // Reached from the engine through virtual dispatch. It records first and then runs the
    // engine's own handling, so a test sees the notice and the normal effects of the change
    // together.
    void OnDeviceChange(const char* deviceId, int type, int state) override {
        // Building a std::string from a null pointer is undefined, so a null id is stored as empty
        // text. In the list a null id and an empty one therefore look the same.
        notices.push_back({deviceId != nullptr ? deviceId : "", type, state});
        // The class name in front is needed: an unqualified call would come back to this override
        // without end. The pointer goes on unchanged, null included.
        VelkanLiveSDKImpl::OnDeviceChange(deviceId, type, state);
    }
};

}  // namespace onair_test
