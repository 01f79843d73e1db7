// The room device manager's name and activation.
#include "Service/AV/AVRoomDeviceMgr.h"

namespace {

constexpr char kName[] = "AVRoomDeviceMgr";
constexpr char kTextSuccess[] = "success";

}  // namespace

const char* AVRoomDeviceMgr::GetName() { return kName; }

void AVRoomDeviceMgr::OnActive(AVService* service, ResultCallback done) {
    service_ = service;
    if (done) done(0, kTextSuccess);
}

void AVRoomDeviceMgr::OnDeactive(ResultCallback done) {
    if (done) done(0, kTextSuccess);
}
