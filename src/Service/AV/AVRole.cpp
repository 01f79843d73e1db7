// The room roles: what each one asks of the media library when it comes into force and when it leaves.
#include "Service/AV/AVRole.h"

#include <string>
#include <utility>

#include "Service/AV/AVRoomDeviceMgr.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVRole";
constexpr char kNameBase[] = "AVRoleBase";
constexpr char kNameGuest[] = "AVRoleGuest";
constexpr char kNameAnchor[] = "AVRoleAnchor";
constexpr char kNameLiveGuest[] = "AVRoleLiveGuest";
constexpr char kNameNull[] = "NullRole";
constexpr char kLogAnchorActive[] = "AVRoleAnchor OnActive ChangeRole anchor code:%d,%s";
constexpr char kLogAnchorDeactive[] = "AVRoleAnchor OnDeactive ChangeRole viewer code:%d,%s";
constexpr char kLogLiveGuestBase[] = "AVRoleLiveGuest OnActive pAVRoomDeviceMgr code:%d,%s";
constexpr char kLogLiveGuestActive[] = "AVRoleLiveGuest OnActive ChangeRole slave code:%d,%s";
constexpr char kLogLiveGuestDeactive[] = "AVRoleLiveGuest OnDeactive ChangeRole viewer code:%d,%s";
constexpr char kTextSuccess[] = "success";
constexpr char kTextNotActive[] = "role not active";

// `format` must take an int and then a C string, in that order, as the kLog texts above do.
void LogAnswer(const char* format, int code, const std::string& text) {
    if (code != 0) {
        VKLOG_ERROR(kTag, format, code, text.c_str());
    } else {
        VKLOG_INFO(kTag, format, code, text.c_str());
    }
}

}  // namespace

const char* RoleName(AVRoleBase* role) { return role ? role->GetName() : kNameNull; }

// ----- base and guest

const char* AVRoleBase::GetName() { return kNameBase; }

void AVRoleBase::OnActive(AVRoomDeviceMgr* manager, ResultCallback done) {
    // The manager is kept before `done` runs, because the anchor's completion calls ChangeLibRole
    // at once and that needs it.
    m_pAVRoomDeviceMgr = manager;
    if (done) done(0, kTextSuccess);
}

// The manager pointer stays set, so a deactivated role can still reach the service.
void AVRoleBase::OnDeactive(ResultCallback done) {
    if (done) done(0, kTextSuccess);
}

void AVRoleBase::ChangeLibRole(int libRole, ResultCallback done) {
    // Null either when the role was never activated or when its manager holds no service; both are
    // answered with -1.
    AVService* service = m_pAVRoomDeviceMgr ? m_pAVRoomDeviceMgr->Service() : nullptr;
    if (service == nullptr) {
        if (done) done(-1, kTextNotActive);
        return;
    }
    service->ChangeRole(libRole, std::move(done));
}

void AVRoleBase::BackToViewer(const char* logFormat, ResultCallback done) {
    // The completion captures `this`, so the role must still exist when the service answers.
    // `done` is copied in because either branch may need it.
    ChangeLibRole(kLibViewer, [this, logFormat, done](int code, std::string text) {
        LogAnswer(logFormat, code, text);
        if (code != 0) {
            if (done) done(code, std::move(text));
            return;
        }
        // The class name bypasses virtual dispatch: a plain OnDeactive call would reach the
        // derived override, which calls BackToViewer again. On code 0 the caller therefore gets
        // (0, "success") whatever text the service sent.
        AVRoleBase::OnDeactive(done);
    });
}

const char* AVRoleGuest::GetName() { return kNameGuest; }

// ----- anchor

const char* AVRoleAnchor::GetName() { return kNameAnchor; }

void AVRoleAnchor::OnActive(AVRoomDeviceMgr* manager, ResultCallback done) {
    // The base step answers before it returns, so the library change is requested within this
    // call; `done` waits for that second answer.
    AVRoleBase::OnActive(manager, [this, done](int code, std::string text) {
        if (code != 0) {
            if (done) done(code, std::move(text));
            return;
        }
        ChangeLibRole(kLibAnchor, [done](int changeCode, std::string changeText) {
            LogAnswer(kLogAnchorActive, changeCode, changeText);
            if (done) done(changeCode, std::move(changeText));
        });
    });
}

void AVRoleAnchor::OnDeactive(ResultCallback done) { BackToViewer(kLogAnchorDeactive, std::move(done)); }

// ----- live guest

const char* AVRoleLiveGuest::GetName() { return kNameLiveGuest; }

void AVRoleLiveGuest::OnActive(AVRoomDeviceMgr* manager, ResultCallback done) {
    // The base answer is only logged, and `done` is left to the role change below, so it is not
    // answered twice. The order matters: this call stores the manager that ChangeLibRole reads.
    AVRoleBase::OnActive(manager, [](int code, std::string text) { LogAnswer(kLogLiveGuestBase, code, text); });
    ChangeLibRole(kLibLiveGuest, [done](int code, std::string text) {
        LogAnswer(kLogLiveGuestActive, code, text);
        if (done) done(code, std::move(text));
    });
}

void AVRoleLiveGuest::OnDeactive(ResultCallback done) { BackToViewer(kLogLiveGuestDeactive, std::move(done)); }
