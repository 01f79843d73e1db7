// The test device manager's name and activation.
#include "Service/AV/AVTestDeviceMgr.h"

namespace {

constexpr char kName[] = "AVTestDeviceMgr";
constexpr char kTextSuccess[] = "success";

}  // namespace

const char* AVTestDeviceMgr::GetName() { return kName; }

void AVTestDeviceMgr::OnActive(AVService* service, ResultCallback done) {
    service_ = service;
    if (done) done(0, kTextSuccess);
}

void AVTestDeviceMgr::OnDeactive(ResultCallback done) {
    if (done) done(0, kTextSuccess);
}
