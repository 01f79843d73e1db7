// The slice scrambling of encrypted pushes.
#include "module/obs-x264/SliceScrambler.h"

#include <algorithm>

#include "common/KeyValueStore.h"

namespace onair_modules {

namespace {

// Changes one byte in a slice unit, in place, by a rule that depends only on the unit's length and
// on a second byte that stays as it is. The constructor reads the rule's values once, and
// ScrambleUnit returns false without a change for units it does not handle.
constexpr char kMinUnitKey[] = "vksdk.x264ScrambleMinUnit";
constexpr char kStepKey[] = "vksdk.x264ScrambleStep";
constexpr char kMixOffsetKey[] = "vksdk.x264ScrambleMixOffset";
constexpr int64_t kDefaultMinUnit = 32;
constexpr int64_t kDefaultStep = 16;
constexpr int64_t kDefaultMixOffset = 1;
constexpr size_t kChangedBase = 2;

constexpr uint8_t kTypeMask = 0x1f;
constexpr uint8_t kNonIdrSlice = 1;
constexpr uint8_t kIdrSlice = 5;

// The lower bound is applied before the cast, as a negative setting would turn into a huge size.
size_t ReadSetting(const char* key, int64_t def, int64_t least) {
    return static_cast<size_t>(std::max(VKLIVE_COMMON::Settings().GetInt(key, def), least));
}

// The start code's length at the unit's front (4 or 3), 0 when there is none.
size_t StartCodeLength(const uint8_t* unit, size_t size) {
    if (size >= 4 && unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 1) return 4;
    if (size >= 3 && unit[0] == 0 && unit[1] == 0 && unit[2] == 1) return 3;
    return 0;
}

}  // namespace

// A step of at least 1 avoids a division by zero, and an offset of at least 1 keeps the header
// byte from being the mixing byte.
SliceScrambler::SliceScrambler()
    : minUnit_(ReadSetting(kMinUnitKey, kDefaultMinUnit, 0)),
      step_(ReadSetting(kStepKey, kDefaultStep, 1)),
      mixOffset_(ReadSetting(kMixOffsetKey, kDefaultMixOffset, 1)) {}

bool SliceScrambler::ScrambleUnit(uint8_t* unit, size_t size) const {
    const size_t start = StartCodeLength(unit, size);
    if (start == 0 || size <= start) return false;
    const size_t length = size - start;
    if (length < minUnit_) return false;
    const size_t header = start;
    const uint8_t type = unit[header] & kTypeMask;
    if (type != kNonIdrSlice && type != kIdrSlice) return false;
    // A 1004-byte unit with a 4-byte start code has length 1000; 1000 mod 16 is 8, so byte 4 + 2 +
    // 8 = 14 changes and byte 5 mixes.
    const size_t changed = header + kChangedBase + length % step_;
    const size_t mix = header + mixOffset_;
    // If both were the same byte, the result would be 0xFF whatever it held, and could not be
    // undone.
    if (changed >= size || mix >= size || changed == mix) return false;
    // The same operation restores the byte: 0x3C with 0x9A gives 0x59, and 0x59 with 0x9A gives
    // 0x3C.
    unit[changed] = static_cast<uint8_t>(~(unit[changed] ^ unit[mix]));
    return true;
}

}  // namespace onair_modules
