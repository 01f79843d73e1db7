// The values the live room's services and the controller pass between them: who applies to play and how, the role of
// a member, how a member is connected, why the anchor check gave up, a lecturer's authorisation, the state of a
// group discussion and why a room is left. What a video seat shows is the audio/video service's AvDevType
// (Service/AV/AVTypes.h).
//
// Threads: plain values; any thread.
#pragma once

#include "Service/AV/AVTypes.h"

// How a member comes to play: the apply type of the prepare check and of the platform's stage calls.
enum PlayType : int {
    Type_Invalid = 0,
    Type_AnchorApply = 1,    // an anchor of the room goes live
    Type_ViewerApply = 2,    // a viewer raised a hand to go on stage
    Type_ViewerInvited = 3,  // a viewer was invited on stage (call name)
};

// A member's role in a room (the room record's identity, the "managerType" and "userType" of room commands).
enum MemberIdentity : int {
    Member_None = 0,
    Member_Anchor = 1,
    Member_Manager = 2,
    Member_Viewer = 3,
    Member_RoomAdmin = 4,  // an assistant
};

// How a member on stage is connected; -1 when not known.
enum ConnectType : int {
    Connect_Unknown = -1,
    Connect_Audio = 0,
    Connect_Video = 1,
};

// Why the check that the user is still the room's live anchor gave up.
enum PlayCheckReason : int {
    PlayCheck_NetFail = 0,   // ten checks in a row failed on the network
    PlayCheck_Mismatch = 1,  // the platform names another live anchor
};

// A lecturer's authorisation in a secret room.
enum AuthorizeStat : int {
    Authorize_None = 0,
    Authorize_Granted = 1,
};

// The group-discussion state of a room.
enum DiscussStatus : int {
    Discuss_None = -1,
    Discuss_Running = 0,
    Discuss_Speech = 1,
};

// Why the user leaves a room; 1-3 also close the room's secondary windows first.
enum PauseReason : int {
    Pause_Normal = 0,
    Pause_SignedInElsewhere = 1,
    Pause_AvDisconnected = 2,
    Pause_AnchorReportEnded = 3,
    Pause_CameraRemoved = 4,
};
