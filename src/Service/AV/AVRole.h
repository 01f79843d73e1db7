// The three roles of the local user inside a live room: the plain guest who watches, the anchor who broadcasts and
// the live guest taken on the microphone. Activating a role puts the media library into its mode through the
// service's ChangeRole; deactivating it puts the library back into the viewer mode.
//
// Threads: the AV thread. Each completion is answered exactly once, on the AV thread: at once for the guest role and
// the base steps, else when the service's role change ends (the SDK's role event, its time limit or a newer change).
#pragma once

#include "Service/AV/AVTypes.h"

class AVRoomDeviceMgr;

class AVRoleBase {
public:
    // The library's roles as the SDK's changeRole takes them.
    static constexpr int kLibAnchor = 1;
    static constexpr int kLibLiveGuest = 2;
    static constexpr int kLibViewer = 3;

    virtual const char* GetName();
    // Keeps the manager and answers (0, "success").
    virtual void OnActive(AVRoomDeviceMgr* manager, ResultCallback done);
    // Answers (0, "success").
    virtual void OnDeactive(ResultCallback done);

    AVRoomDeviceMgr* Manager() const { return m_pAVRoomDeviceMgr; }

protected:
    // Roles are members of the room device manager and live as long as it; never deleted through this class.
    ~AVRoleBase() = default;

    // Asks the service of the manager kept by the last activation for the library role `libRole`; without one
    // answers (-1, "role not active").
    void ChangeLibRole(int libRole, ResultCallback done);
    // The deactivation of a role that changed the library's mode: asks for the viewer mode, logs its answer with
    // `logFormat` (code, text); a non-zero code is answered as it came, 0 runs the base step.
    void BackToViewer(const char* logFormat, ResultCallback done);

    AVRoomDeviceMgr* m_pAVRoomDeviceMgr = nullptr;
};

// Watches only: the library's mode is left alone.
class AVRoleGuest : public AVRoleBase {
public:
    const char* GetName() override;
};

// Broadcasts: activation asks the library for the anchor mode, deactivation for the viewer mode.
class AVRoleAnchor : public AVRoleBase {
public:
    const char* GetName() override;
    void OnActive(AVRoomDeviceMgr* manager, ResultCallback done) override;
    void OnDeactive(ResultCallback done) override;
};

// On the microphone beside the anchor: activation asks the library for the slave mode, deactivation for the viewer
// mode.
class AVRoleLiveGuest : public AVRoleBase {
public:
    const char* GetName() override;
    void OnActive(AVRoomDeviceMgr* manager, ResultCallback done) override;
    void OnDeactive(ResultCallback done) override;
};

// "NullRole" for null, else the role's name.
const char* RoleName(AVRoleBase* role);
