// The SDK object's user state: bit names, logged changes and the push-type table.
#include "libVkLiveSdk/SdkUserState.h"

#include <iterator>

#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Keeps the user's progress as bits of one atomic word and turns each logged change into readable
// text. One table names single bits for the log; a second maps the local engine's push types to
// the state bits they move. Single-bit changes look up the first table, push changes walk the
// second, and the quiet variants skip both and hand back the previous value.
struct BitName {
    uint32_t bit;
    const char* name;
};

// 0x80 and 0x8000 carry the names the log has always shown.
constexpr BitName kBitNames[] = {
    {NOTLOGIN_USERSTATE, "NOTLOGIN_USERSTATE"},
    {LOGINIMINPROCESS_USERSTATE, "LOGINIMINPROCESS_USERSTATE"},
    {HADLOGIN_USERSTATE, "HADLOGIN_USERSTATE"},
    {NOTENTERLIVE_USERSTATE, "NOTENTERLIVE_USERSTATE"},
    {ENTERINGLIVE_USERSTATE, "ENTERINGLIVE_USERSTATE"},
    {LEAVINGLIVE_USERSTATE, "LEAVINGLIVE_USERSTATE"},
    {HADENTERLIVE_USERSTATE, "HADENTERLIVE_USERSTATE"},
    {HADENTERLIVENOTPUSH_USERSTATE, "HADENTERLIVENOTPUSH_USERSTAT"},
    {STARTPUSHCAMERA_USERSTATE, "STARTPUSHCAMERA_USERSTATE"},
    {STARTPUSHMIC_USERSTATE, "STARTPUSHMIC_USERSTATE"},
    {STARTPUSHSPEAKER_USERSTATE, "STARTPUSHSPEAKER_USERSTATE"},
    {STARTPUSHSCREEN_USERSTATE, "STARTPUSHSCREEN_USERSTATE"},
    {STARTPUSHWINDOW_USERSTATE, "STARTPUSHWINDOW_USERSTATE"},
    {STARTINGPUSH_USERSTATE, "STARTINGPUSH_USERSTATE"},
    {ENDINGPUSH_USERSTATE, "ENDINGPUSH_USERSTATE"},
    {STREAMRECONNECTINGSTATE, "STREAMRECONNECTINGSTATE"},
    {STARTPUSHMEDIA_USERSTATE, "STARTPUSHMEDIA_USERSTATE"},
    {SELECTAUDIENCE_USERSTATE, "SELECTAUDIENCE_USERSTATE"},
    {NOTMONITORAUDIENCE_USERSTATE, "NOTMONITORAUDIENCE_USERSTATE"},
    {MONITORINGAUDIENCE_USERSTATE, "MONITORINGAUDIENCE_USERSTATE"},
    {HADMONITORAUDIENCE_USERSTATE, "HADMONITORAUDIENCE_USERSTATE"},
};

// One push type with the state bits it moves and their log text. Rows may share state bits, as
// both media types do, so the state word alone does not tell which push type set a bit.
struct PushRow {
    uint32_t pushType;
    const char* pushName;
    uint32_t stateBits;
    const char* stateText;
};

// The speaker row moves the camera bit with the speaker bit.
constexpr PushRow kPushRows[] = {
    {E_PushCamera, "E_PushCamera", STARTPUSHCAMERA_USERSTATE, "STARTPUSHCAMERA_USERSTATE"},
    {E_PushMic, "E_PushMic", STARTPUSHMIC_USERSTATE, "STARTPUSHMIC_USERSTATE"},
    {E_PushSpeaker, "E_PushSpeaker", STARTPUSHCAMERA_USERSTATE | STARTPUSHSPEAKER_USERSTATE,
     "STARTPUSHCAMERA_USERSTATE | STARTPUSHSPEAKER_USERSTATE"},
    {E_PushScreen, "E_PushScreen", STARTPUSHSCREEN_USERSTATE, "STARTPUSHSCREEN_USERSTATE"},
    {E_PushWindow, "E_PushWindow", STARTPUSHWINDOW_USERSTATE, "STARTPUSHWINDOW_USERSTATE"},
    {E_PushMediaFileStream, "E_PushMediaFileStream", STARTPUSHMEDIA_USERSTATE, "STARTPUSHMEDIA_USERSTATE"},
    {E_PushMediaAudio, "E_PushMediaAudio", STARTPUSHMEDIA_USERSTATE, "STARTPUSHMEDIA_USERSTATE"},
};

constexpr char kSetOp[] = "|= ";
constexpr char kClearOp[] = "&= ~";

}  // namespace

// Matches the whole value, so a combination such as 0x3 finds no entry and gives "".
const char* SdkUserState::userStateName(uint32_t value) {
    for (const BitName& entry : kBitNames) {
        if (entry.bit == value) return entry.name;
    }
    return "";
}

void SdkUserState::set(uint32_t bit) {
    const uint32_t before = word_.load();
    word_.fetch_or(bit);
    // Read again after the change, so the logged result can include what another thread did in
    // between. The change itself is not affected, because fetch_or leaves the other bits alone.
    const uint32_t after = word_.load();
    ONAIR_LOGI("sdkState(0x%X) |= %s(0x%X) = 0x%X", before, userStateName(bit), bit, after);
}

void SdkUserState::clear(uint32_t bit) {
    const uint32_t before = word_.load();
    word_.fetch_and(~bit);
    const uint32_t after = word_.load();
    ONAIR_LOGI("sdkState(0x%X) &= ~%s(0x%X) = 0x%X", before, userStateName(bit), bit, after);
}

// The answer comes from the atomic operation itself, so it is exactly the value this change
// replaced, unlike the separately read one that set logs.
uint32_t SdkUserState::setQuiet(uint32_t bits) { return word_.fetch_or(bits); }

uint32_t SdkUserState::clearQuiet(uint32_t bits) { return word_.fetch_and(~bits); }

uint32_t SdkUserState::assign(uint32_t value) { return word_.exchange(value); }

// Rows apply in table order, each as its own atomic step, so another thread can see the word
// between two rows. Setting 0x5 on the initial 0x40009 gives 0x40109 after the camera row and
// 0x40509 after the speaker row.
void SdkUserState::applyPushTypes(uint32_t pushTypes, bool set) {
    for (const PushRow& row : kPushRows) {
        // Bits without a row are ignored: 0x80 alone changes and logs nothing.
        if ((pushTypes & row.pushType) == 0) continue;
        const uint32_t before = word_.load();
        if (set) {
            word_.fetch_or(row.stateBits);
        } else {
            word_.fetch_and(~row.stateBits);
        }
        const uint32_t after = word_.load();
        ONAIR_LOGI("pushtype&%s <--> sdkState(0x%X) %s%s(0x%X) = 0x%X", row.pushName, before, set ? kSetOp : kClearOp,
                   row.stateText, row.stateBits, after);
    }
}

}  // namespace NS_VelkanliveSdk
