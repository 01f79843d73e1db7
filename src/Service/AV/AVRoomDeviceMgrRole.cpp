// The room device manager's activation and its role switching: one change at a time, in arrival order, each request
// answered once when its turn has come and its change has ended.
#include <string>
#include <utility>

#include "Service/AV/AVRoomDeviceMgr.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVRoomDeviceMgr";
constexpr char kLogActive[] = "AVRoomDeviceMgr::OnActive service:%p anchor:%d";
constexpr char kLogActiveChange[] = "AVRoomDeviceMgr::OnActive ChangeRole";
constexpr char kLogChangeAnswer[] = "AVRoomDeviceMgr ChangeRole code:%d,'%s'";
constexpr char kLogChangeRole[] = "AVRoomDeviceMgr::ChangeRole";
constexpr char kLogChangeProxy[] = "ChangeRole|cbProxy. %s->%s, code:%d, msg:%s";
constexpr char kLogGuard[] = "AVRoomDeviceMgr::_ChangeRoleGuard size:%d";
constexpr char kLogGuardAnswer[] = "AVRoomDeviceMgr::_ChangeRoleGuard code:%d,'%s'";
constexpr char kLogGuardRest[] = "AVRoomDeviceMgr::_ChangeRoleGuard lstRestCallRequest size:%d";
constexpr char kLogChange[] = "AVRoomDeviceMgr _Change Role:%s->%s";
constexpr char kLogSameRole[] = "AVRoomDeviceMgr pRole == m_pCurRole";
constexpr char kLogDeactive[] = "m_pCurRole OnDeactive code:%d, %s";
constexpr char kLogActivationFailed[] = "%s failed to come into force after %s left: no role in force";
constexpr char kTextSuccess[] = "success";
constexpr char kTextNoRole[] = "no role";
constexpr char kTextNoService[] = "no service";

// Hands the change's answer on, logged as the manager's activation and deactivation log it.
ResultCallback ForwardChange(ResultCallback done) {
    // The callback is moved into the wrapper, so an empty one is tolerated: the answer is still
    // logged and then goes no further.
    return [done = std::move(done)](int code, std::string text) {
        VKLOG_INFO(kTag, kLogChangeAnswer, code, text.c_str());
        if (done) done(code, std::move(text));
    };
}

}  // namespace

// ----- activation

void AVRoomDeviceMgr::OnActive(AVService* service, ResultCallback done) {
    // This refusal runs on the caller's own thread, before anything is posted, and leaves the role
    // and the stored service as they were.
    if (service == nullptr) {
        if (done) done(-1, kTextNoService);
        return;
    }
    // The switch that makes the manager current may complete on an SDK thread (the room entry's answer).
    service->PostAv([this, service, done = std::move(done)]() mutable {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        // Stored before the role change starts, because the share steps that may follow its answer
        // push through this pointer.
        m_pAVService = service;
        const bool anchor = service->IsEnterAsAnchor();
        VKLOG_INFO(kTag, kLogActive, static_cast<void*>(service), anchor ? 1 : 0);
        // Only recorded here: the opens of screens, windows and documents ask for this role later,
        // while activation itself puts m_guestRole in force. The cast gives both arms of the
        // conditional one pointer type.
        m_pRoomRole = anchor ? static_cast<AVRoleBase*>(&m_anchorRole) : &m_liveGuestRole;
        VKLOG_INFO(kTag, "%s", kLogActiveChange);
        ChangeRole(&m_guestRole, ForwardChange(std::move(done)));
    });
}

// Leaving means going back to m_guestRole. When that role is already in force the change answers 0
// at once, without touching any role.
void AVRoomDeviceMgr::OnDeactive(ResultCallback done) {
    PostToAv([this, done = std::move(done)]() mutable {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        ChangeRole(&m_guestRole, ForwardChange(std::move(done)));
    });
}

// ----- role switching

void AVRoomDeviceMgr::ChangeRole(AVRoleBase* role, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    VKLOG_INFO(kTag, "%s", kLogChangeRole);
    // The wrapper is the place where a successful change becomes the role in force. It logs first,
    // so that the line shows the old and the new name, and calls the requester last, so that the
    // requester already finds the new role set.
    _ChangeRoleGuard(role, [this, role, done = std::move(done)](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        if (code != 0) {
            VKLOG_ERROR(kTag, kLogChangeProxy, RoleName(m_pCurRole), RoleName(role), code, message.c_str());
        } else {
            VKLOG_INFO(kTag, kLogChangeProxy, RoleName(m_pCurRole), RoleName(role), code, message.c_str());
            m_pCurRole = role;
        }
        if (done) done(code, std::move(message));
    });
}

// The front of lstRestCallRequest is the change in progress and stays there until it has ended, so
// a non-empty list means busy. With A, B and C requested in turn, A starts and the others wait;
// A's end takes all three out, answers A, then passes B and C through here again, where B finds
// the list empty and starts.
void AVRoomDeviceMgr::_ChangeRoleGuard(AVRoleBase* role, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    VKLOG_INFO(kTag, kLogGuard, static_cast<int>(lstRestCallRequest.size()));
    const bool startNow = lstRestCallRequest.empty();
    lstRestCallRequest.emplace_back(role, std::move(done));
    if (!startNow) return;
    _ChangeRole(role, [this](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogGuardAnswer, code, message.c_str());
        if (lstRestCallRequest.empty()) return;
        ResultCallback head = std::move(lstRestCallRequest.front().second);
        lstRestCallRequest.pop_front();
        std::list<RoleRequest> rest;
        // The waiting requests are set aside before the head is answered. A request made from
        // inside that answer therefore finds an empty list and starts at once, and the older ones
        // line up behind it if it is still running.
        rest.swap(lstRestCallRequest);
        if (head) head(code, std::move(message));
        VKLOG_INFO(kTag, kLogGuardRest, static_cast<int>(rest.size()));
        for (auto& entry : rest) _ChangeRoleGuard(entry.first, std::move(entry.second));
    });
}

// Leaves m_pCurRole alone on success, as the wrapper made in ChangeRole stores the new role.
void AVRoomDeviceMgr::_ChangeRole(AVRoleBase* role, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
    VKLOG_INFO(kTag, kLogChange, RoleName(m_pCurRole), RoleName(role));
    if (role == nullptr) {
        if (done) done(-1, kTextNoRole);
        return;
    }
    if (role == m_pCurRole) {
        VKLOG_INFO(kTag, "%s", kLogSameRole);
        if (done) done(0, kTextSuccess);
        return;
    }
    // With no role in force there is nothing to deactivate. This is also the way back after an
    // activation that failed.
    if (m_pCurRole == nullptr) {
        role->OnActive(this, std::move(done));
        return;
    }
    // Remembered so that the later failure check can tell whether the role in force is still the
    // one that left.
    AVRoleBase* leaving = m_pCurRole;
    leaving->OnDeactive([this, role, leaving, done = std::move(done)](int code, std::string message) {
        VK_DCHECK_CALLED_ON_VALID_THREAD(avThread_);
        VKLOG_INFO(kTag, kLogDeactive, code, message.c_str());
        // A role that refuses to leave stays in force, and the new one is never activated.
        if (code != 0) {
            if (done) done(code, std::move(message));
            return;
        }
        role->OnActive(this, [this, role, leaving, done](int activeCode, std::string activeText) {
            // The old role has left: when the new one failed to come in, none is in force, so that a later request
            // for the old role activates it again instead of answering success over the viewer mode.
            if (activeCode != 0 && m_pCurRole == leaving) {
                VKLOG_ERROR(kTag, kLogActivationFailed, RoleName(role), RoleName(leaving));
                m_pCurRole = nullptr;
            }
            if (done) done(activeCode, std::move(activeText));
        });
    });
}
