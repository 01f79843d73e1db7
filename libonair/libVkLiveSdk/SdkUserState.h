// The SDK object's user state `sdkState`: one 32-bit bit set of the user's progress through login, room, publishing
// and audience monitoring. Every set and clear is one atomic operation logged with the bit's name; the push bits
// follow the local engine's push types through a fixed table.
//
// Threads: any thread. Each change is one atomic read-modify-write; a sequence of changes is not atomic as a whole,
// and the value logged as the one before a change is read just before it.
#pragma once

#include <atomic>
#include <cstdint>

namespace NS_VelkanliveSdk {

enum UserStateBit : uint32_t {
    NOTLOGIN_USERSTATE = 0x1,
    LOGINIMINPROCESS_USERSTATE = 0x2,
    HADLOGIN_USERSTATE = 0x4,
    NOTENTERLIVE_USERSTATE = 0x8,
    ENTERINGLIVE_USERSTATE = 0x10,
    LEAVINGLIVE_USERSTATE = 0x20,
    HADENTERLIVE_USERSTATE = 0x40,
    HADENTERLIVENOTPUSH_USERSTATE = 0x80,
    STARTPUSHCAMERA_USERSTATE = 0x100,
    STARTPUSHMIC_USERSTATE = 0x200,
    STARTPUSHSPEAKER_USERSTATE = 0x400,
    STARTPUSHSCREEN_USERSTATE = 0x800,
    STARTPUSHWINDOW_USERSTATE = 0x1000,
    STARTINGPUSH_USERSTATE = 0x2000,
    ENDINGPUSH_USERSTATE = 0x4000,
    STREAMRECONNECTINGSTATE = 0x8000,
    STARTPUSHMEDIA_USERSTATE = 0x10000,
    SELECTAUDIENCE_USERSTATE = 0x20000,
    NOTMONITORAUDIENCE_USERSTATE = 0x40000,
    MONITORINGAUDIENCE_USERSTATE = 0x80000,
    HADMONITORAUDIENCE_USERSTATE = 0x100000,
};

// The local engine's push types (bits).
enum PushTypeBit : uint32_t {
    E_PushCamera = 0x1,
    E_PushMic = 0x2,
    E_PushSpeaker = 0x4,
    E_PushScreen = 0x8,
    E_PushWindow = 0x10,
    E_PushMediaFileStream = 0x20,
    E_PushMediaAudio = 0x40,
};

class SdkUserState {
public:
    static constexpr uint32_t kInitial = NOTLOGIN_USERSTATE | NOTENTERLIVE_USERSTATE | NOTMONITORAUDIENCE_USERSTATE;
    // The value the init road and the IM logout events assign.
    static constexpr uint32_t kLoggedOut = NOTLOGIN_USERSTATE | NOTENTERLIVE_USERSTATE;

    // The name of a value that is exactly one of the 21 bits; "" for any other value. Never joins names.
    static const char* userStateName(uint32_t value);

    uint32_t get() const { return word_.load(); }
    bool has(uint32_t bits) const { return (word_.load() & bits) != 0; }

    // Logged at INFO: "sdkState(0x%X) |= %s(0x%X) = 0x%X" / "sdkState(0x%X) &= ~%s(0x%X) = 0x%X".
    void set(uint32_t bit);
    void clear(uint32_t bit);
    // Not logged: audience monitoring's changes, and whole assignments (logged by the event's own text). Answers
    // the value before.
    uint32_t setQuiet(uint32_t bits);
    uint32_t clearQuiet(uint32_t bits);
    uint32_t assign(uint32_t value);

    // Sets or clears the state bits of every push type in `pushTypes`, row by row of the push-type table, each row
    // logged "pushtype&%s <--> sdkState(0x%X) %s%s(0x%X) = 0x%X".
    void applyPushTypes(uint32_t pushTypes, bool set);

private:
    std::atomic<uint32_t> word_{kInitial};
};

}  // namespace NS_VelkanliveSdk
