// The room engine's entries that answer "not supported" until their operations are built: join-live, room entry and
// leave, the IM receiver and the door's device, media, IM and stream entries. Each writes one WARN line and answers
// failure where it answers.
#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

constexpr int kNotSupported = -1;
constexpr char kNotSupportedText[] = "not supported";

}  // namespace

#define VKLIVE_STUB() ONAIR_LOGW("%s not supported", __func__)

// ---- IVKLive ----
int CVKLive::requestJoin() {
    VKLIVE_STUB();
    return kNotSupported;
}
void CVKLive::rspJoin(int, const char*, int) { VKLIVE_STUB(); }
int CVKLive::invite(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
void CVKLive::rspInvite(int, const char*, int) { VKLIVE_STUB(); }
void CVKLive::endJoin(const char*) { VKLIVE_STUB(); }
void CVKLive::enterRoom(const VKLIVE::RoomEnterParam*) { VKLIVE_STUB(); }
void CVKLive::leaveRoom() { VKLIVE_STUB(); }
// ---- IMCallback ----
void CVKLive::onStatus(int, const char*) { VKLIVE_STUB(); }
void CVKLive::onError(int, const char*) { VKLIVE_STUB(); }
void CVKLive::onTextMsg(const IMSender&, const char*) { VKLIVE_STUB(); }
void CVKLive::onSysMsg(const IMSender&, const IMLiveSysMsg*) { VKLIVE_STUB(); }
void CVKLive::onCustomMsg(const IMSender&, const IMCustomMsg&) { VKLIVE_STUB(); }
void CVKLive::onGroupReportMessage(int, const char*, int) { VKLIVE_STUB(); }
void CVKLive::onGroupTipsMessage(const char*, int, unsigned int) { VKLIVE_STUB(); }

// ---- IEnterRoomSwitch ----
void CVKLive::enterRoom(const EnterRoomRequest&, EnterCompletion completion) {
    VKLIVE_STUB();
    if (completion) completion(kNotSupported, VKLIVE_INTER::HttpEnterRoomResult{});
}
void CVKLive::leaveRoom(LeaveCompletion completion) {
    VKLIVE_STUB();
    if (completion) completion(kNotSupported, kNotSupportedText);
}

// ---- IAdaptQb ----
int CVKLive::getDeviceList(int, DeviceInfo*, int*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::getDeviceInfo(const char*, DeviceInfo*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbOpenMic(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbCloseMic(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbOpenSpeaker(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbCloseSpeaker(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::openCamera(const char*, WindowHandle, VideoFrameCallback, void*, VideoFrameCallback, void*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbCloseCamera(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::openScreen(const char*, int, int, int, int, int, int) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbCloseScreen(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::openWindow(WindowHandle, int, int, int) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::closeWindow(WindowHandle) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::openMedia(const char*, int, MediaFileStatusCallback, void*) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbCloseMedia(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
void CVKLive::setSignalCallback(VKMessageHandler*) { VKLIVE_STUB(); }
int CVKLive::SendCustomMessage(const IMCustomMsg*, int) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::SendC2CCustomMessage(const char*, const IMCustomMsg*, int) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::SendC2CMessage(const char*, const char*, int) {
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::SendGroupMessage(const char*, int) {
    VKLIVE_STUB();
    return kNotSupported;
}
void CVKLive::roomStatus() { VKLIVE_STUB(); }
void CVKLive::updateStream(int, const VKLIVE_INTER::Streams&) { VKLIVE_STUB(); }
bool CVKLive::startJoin2Anchor() {
    VKLIVE_STUB();
    return false;
}
const char* CVKLive::getStreamName(int) {
    VKLIVE_STUB();
    return nullptr;
}
int CVKLive::getStreamByDevices(const char*, unsigned) {
    VKLIVE_STUB();
    return kNotSupported;
}
void CVKLive::setBizType(int) { VKLIVE_STUB(); }

#undef VKLIVE_STUB

}  // namespace VKLIVE_COMMON
