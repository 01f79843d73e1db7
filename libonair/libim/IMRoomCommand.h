// The room-command numbers of live system messages: the "cmd" of a message's JSON data, one per command of the
// command table (IMManager.cpp gives each its log name, its record and who may send it).
//
// Threads: plain values.
#pragma once

enum class IMRoomCommand : int {
    kPushStart = 1,           // a stream started
    kPushEnd = 2,             // a push ended or paused
    kRoomEnter = 3,           // a user entered the room
    kRoomLeave = 4,           // a user left the room
    kSwitchCamera = 5,        // consumed without a call
    kCameraOnOff = 6,         // consumed without a call
    kMicOnOff = 7,            // consumed without a call
    kJoinLiveRequest = 8,     // a viewer asks to join the live
    kJoinLiveAnswer = 9,      // the anchor's answer to a join-live request
    kJoinEnd = 21,            // join-live ended
    kJoinRequest = 22,        // join-live request
    kJoinRequestResult = 23,  // the anchor side's result of a request
    kJoinInvite = 24,         // the anchor side's join-live invitation
    kJoinInviteResult = 25,   // the invited user's result of an invitation
    kRoomDestroy = 101,       // the room was destroyed
    kPushBreak = 102,         // a stream broke
    kPushResume = 103,        // a stream resumed
    kStopPush = 106,          // the platform stops a push
    kStopPlay = 107,          // the platform stops playing
    kJoinLiveAgree = 108,     // the anchor agrees to a join-live request
    kRound = 109,             // the round (anchor order) changed
    kStopAllPulls = 110,      // every viewer stops pulling
    kAnchorSet = 111,         // the anchor was set
    kAnchorCleared = 112,     // the anchor was cleared
    kMonitor = 201,           // audience monitoring starts
    kMergeToAnchor = 300,     // the room's merge type changes to the anchor's
    kMergeToPlayer = 301,     // the room's merge type changes to the player's
    kExceptionLogSend = 9993,
    kAnalyticsOn = 9994,
    kAnalyticsOff = 9995,
    kExceptionLogOn = 9996,
    kExceptionLogOff = 9997,
    kCustom = 79901,  // a custom command whose number follows the marker in "custom_cmd"
};
