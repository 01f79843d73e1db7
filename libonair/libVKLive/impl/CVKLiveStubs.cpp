// The room engine's entries that answer "not supported" until their operations are built: the door's device, media
// and stream entries. Each writes one WARN line and answers failure where it answers.
#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

namespace VKLIVE_COMMON {
namespace {

// Shared by the int entries; the bool and pointer entries answer with their own failure values.
constexpr int kNotSupported = -1;

}  // namespace

// A macro rather than a function, because __func__ must expand inside the calling entry to log
// that entry's name.
#define VKLIVE_STUB() ONAIR_LOGW("%s not supported", __func__)

// ---- IAdaptQb ----
int CVKLive::getDeviceList(int, DeviceInfo*, int*) {
    // Neither the device array nor the count is written, so a caller must test the result before
    // it reads them.
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::getDeviceInfo(const char*, DeviceInfo*) {
    // The caller's DeviceInfo keeps its earlier content.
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
    // The callbacks and their context pointers are neither kept nor called, so no frame follows.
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
    // The status callback isn't called either; the returned code is the caller's only notice of
    // the failure.
    VKLIVE_STUB();
    return kNotSupported;
}
int CVKLive::qbCloseMedia(const char*) {
    VKLIVE_STUB();
    return kNotSupported;
}
// With no result to return, the log line is the only sign that the call had no effect.
void CVKLive::roomStatus() { VKLIVE_STUB(); }
void CVKLive::updateStream(int, const VKLIVE_INTER::Streams&) { VKLIVE_STUB(); }
bool CVKLive::startJoin2Anchor() {
    VKLIVE_STUB();
    // False is the failure answer here, as -1 is for the int entries.
    return false;
}
const char* CVKLive::getStreamName(int) {
    VKLIVE_STUB();
    // Null rather than an empty name, so a caller must test it before using it as a string.
    return nullptr;
}
int CVKLive::getStreamByDevices(const char*, unsigned) {
    VKLIVE_STUB();
    return kNotSupported;
}
void CVKLive::setBizType(int) { VKLIVE_STUB(); }

#undef VKLIVE_STUB

}  // namespace VKLIVE_COMMON
