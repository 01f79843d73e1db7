// A test double of the live-room controller module: records ShowMainWnd and OpenLiveRoom (answered later, on the
// UI thread, with a scripted code), answers settable access predicates, applies every new access object at once as
// the controller does and broadcasts notice 0 on RefreshAcl. Tests raise the session's kick-out through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleSingleton.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/IAclObject.h"
#include "UI/IAclToken.h"

class FakeLiveRoomManager : public ModuleSingleton<FakeLiveRoomManager, ILiveRoomManager>, public IAclToken {
public:
    struct OpenCall {
        std::string roomId;
        std::string extra;
        bool mainWndReady = false;
        bool tokenLaunch = false;
    };

    void Load() override {
        registry_ = Get<IWndManager>();
        if (registry_) registry_->aclObjectEvent += OnAclObject{this};
    }
    void UnLoad() override {
        if (registry_) registry_->aclObjectEvent -= OnAclObject{this};
        registry_ = nullptr;
    }

    void ShowMainWnd() override { ++showMainWndCalls; }
    void OpenLiveRoom(const std::string& roomId, const std::string& extra, bool mainWndReady, bool tokenLaunch,
                      ResultCallback done) override {
        openCalls.push_back({roomId, extra, mainWndReady, tokenLaunch});
        ITrd* trd = Get<ITrd>();
        if (!trd || !done) return;
        trd->Post(
            ITrd::kUiThread, [done = std::move(done), code = openCode, text = openText](void*) { done(code, text); },
            nullptr);
    }
    void RefreshAcl() override {
        ++refreshAclCalls;
        if (registry_) registry_->Broadcast(0, reinterpret_cast<intptr_t>(static_cast<IAclToken*>(this)));
    }

    // Fires the session's kick-out, as the controller does once it has dealt with a forced offline.
    static void RaiseKickOut() {
        if (IUserSession* session = Get<IUserSession>()) session->KickOutEvent.Fire();
    }

    // Settable predicates (all false by default).
    bool low = false, anchor = false, guest = false, admin = false, multiAnchor = false, noLive = false,
         selfLive = false, otherLive = false, halden = false, schoolLive = false, allowCharged = false,
         allowYuntx = false, audioMode = false, roomMute = false, companyLimit = false, liveAnswerPass = false,
         liveAnswerBattle = false, ferrand = false, corvel = false, passwordRoom = false, authRole = false;
    int IsLow() override { return low; }
    int IsAnchor() override { return anchor; }
    int IsGuest() override { return guest; }
    int IsAdmin() override { return admin; }
    int IsMultiAnchor() override { return multiAnchor; }
    int IsNoLive() override { return noLive; }
    int IsSelfLive() override { return selfLive; }
    int IsOtherLive() override { return otherLive; }
    int IsHalden() override { return halden; }
    int IsSchoolLive() override { return schoolLive; }
    int IsAllowCharged() override { return allowCharged; }
    int IsAllowYuntx() override { return allowYuntx; }
    int IsAudioMode() override { return audioMode; }
    int IsRoomMute() override { return roomMute; }
    int IsCompanyLimit() override { return companyLimit; }
    int IsLiveAnswerPass() override { return liveAnswerPass; }
    int IsLiveAnswerBattle() override { return liveAnswerBattle; }
    int IsFerrand() override { return ferrand; }
    int IsCorvel() override { return corvel; }
    int IsPasswordRoom() override { return passwordRoom; }
    int IsAuthRole() override { return authRole; }

    int showMainWndCalls = 0;
    int refreshAclCalls = 0;
    std::vector<OpenCall> openCalls;
    int openCode = 0;
    std::string openText;

private:
    struct OnAclObject {
        FakeLiveRoomManager* self;
        void operator()(IWnd*, IAclObject* object) const { object->Apply(self); }
    };
    IWndManager* registry_ = nullptr;
};
