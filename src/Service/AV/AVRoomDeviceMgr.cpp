// The room device manager's name, life and its way onto the AV thread.
#include "Service/AV/AVRoomDeviceMgr.h"

#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kName[] = "AVRoomDeviceMgr";
constexpr char kTag[] = "AVRoomDeviceMgr";
constexpr char kLogAvThreadGone[] = "AVRoomDeviceMgr: the AV thread has ended, work dropped";

}  // namespace

AVRoomDeviceMgr::AVRoomDeviceMgr() { sdkHop_->manager = this; }

AVRoomDeviceMgr::~AVRoomDeviceMgr() {
    {
        // An SDK thread carrying an answer over finishes its post first; later answers find no manager.
        std::lock_guard<std::recursive_mutex> lock(sdkHop_->mutex);
        sdkHop_->manager = nullptr;
    }
    m_pAVService = nullptr;
}

const char* AVRoomDeviceMgr::GetName() { return kName; }

void AVRoomDeviceMgr::PostToAv(std::function<void()> task) {
    if (m_pAVService == nullptr) {
        task();
        return;
    }
    // The manager is an AV-thread object: once that thread has ended (program end), its work is dropped.
    if (!m_pAVService->PostAvOnly(std::move(task))) VKLOG_WARN(kTag, "%s", kLogAvThreadGone);
}

std::function<void(int, const char*)> AVRoomDeviceMgr::HopToAv(std::function<void(int, std::string)> settle) {
    return [hop = sdkHop_, settle = std::move(settle)](int code, const char* text) {
        std::string message = text ? text : "";
        std::lock_guard<std::recursive_mutex> lock(hop->mutex);
        if (hop->manager == nullptr) return;
        hop->manager->PostToAv([settle, code, message] { settle(code, message); });
    };
}
