// The questions the access rules ask about the current room and user; the live-room controller answers them.
//
// Threads: UI thread only.
#pragma once

class IAclToken {
public:
    virtual ~IAclToken() = default;
    virtual int IsLow() = 0;
    virtual int IsAnchor() = 0;
    virtual int IsGuest() = 0;
    virtual int IsAdmin() = 0;
    virtual int IsMultiAnchor() = 0;
    virtual int IsNoLive() = 0;
    virtual int IsSelfLive() = 0;
    virtual int IsOtherLive() = 0;
    virtual int IsHalden() = 0;
    virtual int IsSchoolLive() = 0;
    virtual int IsAllowCharged() = 0;
    virtual int IsAllowYuntx() = 0;
    virtual int IsAudioMode() = 0;
    virtual int IsRoomMute() = 0;
    virtual int IsCompanyLimit() = 0;
    virtual int IsLiveAnswerPass() = 0;
    virtual int IsLiveAnswerBattle() = 0;
    virtual int IsFerrand() = 0;
    virtual int IsCorvel() = 0;
    virtual int IsPasswordRoom() = 0;
    virtual int IsAuthRole() = 0;
};
