// Scrambles the slices of an encrypted push so that only the viewers' player, which undoes it, shows them: in each
// slice unit (types 1 and 5) long enough, one byte after the unit header, at a place that depends on the unit's
// length, becomes the complement of its exclusive-or with a mixing byte at a fixed place. Parameter sets and SEI are
// left alone, and the size never changes. This hides nothing from anyone who knows the rule; it is not security.
//
// The rule's three values are settings of the library's store, read at construction: "vksdk.x264ScrambleMinUnit"
// (32: shorter units are left alone), "vksdk.x264ScrambleStep" (16: the changed byte lies 2 + (unit length mod step)
// bytes after the header) and "vksdk.x264ScrambleMixOffset" (1: the mixing byte's distance from the header). The unit
// length is the unit's size without its start code.
//
// Threads: the encoder's thread; construction (with the encoder) reads the store under its lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace onair_modules {

class SliceScrambler {
public:
    SliceScrambler();

    // Scrambles one Annex B unit in place (start code included); answers whether it changed.
    bool ScrambleUnit(uint8_t* unit, size_t size) const;

private:
    size_t minUnit_;
    size_t step_;
    size_t mixOffset_;
};

}  // namespace onair_modules
