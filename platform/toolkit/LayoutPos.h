// Position forms of layout "pos" and "size" attributes and the arithmetic that places a control in its parent.
// Value types; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/Types.h"

namespace toolkit {

// One coordinate of a "pos" attribute.
struct PosItem {
    enum Type {
        Normal,   // "N": from the parent's left/top edge (dir +1) or, written "-N", from its right/bottom edge (dir -1)
        Size,     // "@N": a size counted from the coordinate before it
        Center,   // "|N": from the parent's centre
        Percent,  // "%N": a percentage of the parent's extent
    };
    Type type = Normal;
    int dir = 1;      // +1 from the left/top edge, -1 from the right/bottom edge ("-0" is that edge itself)
    float value = 0;  // distance, size or percentage (always >= 0 for Normal)
    bool operator==(const PosItem&) const = default;
};

constexpr int SIZE_UNSET = -3;  // no "size" given
constexpr int SIZE_WRAP = -1;   // content size
constexpr int SIZE_MATCH = -2;  // the parent's extent

struct LayoutParam {
    std::vector<PosItem> pos;  // 0, 2 or 4 items
    int width = SIZE_UNSET;
    int height = SIZE_UNSET;

    // Parses "x,y" or "l,t,r,b"; answers false (and leaves the param unchanged) on any other form.
    bool ParsePos(const std::string& text);
    // Parses "w,h"; each value a number, "-1"/"wrap" (content) or "-2"/"full" (parent).
    bool ParseSize(const std::string& text);
    bool ParseWidth(const std::string& text);
    bool ParseHeight(const std::string& text);

    // Places a control inside the parent's client rectangle; `content` is the control's own desired size.
    CRect Place(const CRect& parent, CSize content) const;
};

// Parses one coordinate: "12", "-12", "-0", "@30", "|-4", "%50".
bool ParsePosItem(const std::string& text, PosItem* item);

}  // namespace toolkit
