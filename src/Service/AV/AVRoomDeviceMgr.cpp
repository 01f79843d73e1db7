// The room device manager's name, life and its way onto the AV thread.
#include "Service/AV/AVRoomDeviceMgr.h"

#include "Service/AV/AVService.h"

namespace {

constexpr char kName[] = "AVRoomDeviceMgr";

}  // namespace

AVRoomDeviceMgr::~AVRoomDeviceMgr() { m_pAVService = nullptr; }

const char* AVRoomDeviceMgr::GetName() { return kName; }

void AVRoomDeviceMgr::PostToAv(std::function<void()> task) {
    if (m_pAVService == nullptr) {
        task();
        return;
    }
    m_pAVService->PostAv(std::move(task));
}
