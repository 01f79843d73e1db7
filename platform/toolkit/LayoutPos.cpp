// Parsing of "pos"/"size" attributes and placement of a control inside its parent.
#include "toolkit/LayoutPos.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

// Succeeds only if the whole string is one finite number, and writes *out only then.
bool ParseFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    // "12px" fails because strtof stops at the "p"; "inf", "nan" and an overflowing "1e99" are
    // read in full but are not finite.
    if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The words and their codes are matched before the number is read, because the number branch
// refuses negatives. "-3" therefore fails, and text can never produce SIZE_UNSET.
bool ParseExtent(const std::string& raw, int* out) {
    std::string s = Trim(raw);
    if (s == "wrap" || s == "-1") {
        *out = SIZE_WRAP;
        return true;
    }
    if (s == "full" || s == "-2") {
        *out = SIZE_MATCH;
        return true;
    }
    float v = 0;
    if (!ParseFloat(s, &v) || v < 0) return false;
    *out = SaturateFloat(v);  // range-checked: a huge size is int's largest, never a wrapped one
    return true;
}

// Resolves a coordinate that does not depend on the one before it; 64-bit arithmetic, saturated into int.
int Coord(const PosItem& it, int lo, int hi) {
    const int64_t value = SaturateFloat(it.value);
    switch (it.type) {
        case PosItem::Center:
            // With lo 0 and hi 200, "|-4" gives 100 - 4 = 96.
            return SaturateInt((int64_t{lo} + hi) / 2 + it.dir * value);
        case PosItem::Percent:
            // With lo 10 and hi 210, "%50" gives 10 + 200 * 50 / 100 = 110.
            return SaturateFloat(lo + (static_cast<double>(hi) - lo) * it.value / 100.0);
        default:
            // With hi 200, "-12" gives 188 and "-0" gives 200.
            return SaturateInt(it.dir > 0 ? int64_t{lo} + value : int64_t{hi} - value);
    }
}

// SIZE_WRAP and SIZE_UNSET both end as the content size here; Place replaces the unset case itself
// when there is no "pos".
int Extent(int spec, int content, int parent) {
    if (spec == SIZE_MATCH) return parent;
    if (spec >= 0) return spec;
    return content;
}

// `from` + `extent`, saturated.
int Plus(int from, int64_t extent) { return SaturateInt(int64_t{from} + extent); }

}  // namespace

// Reads an optional type mark, an optional sign, then the number: "|-4" becomes Center, dir -1,
// value 4. *item is written only once everything has passed.
bool ParsePosItem(const std::string& raw, PosItem* item) {
    std::string s = Trim(raw);
    if (s.empty()) return false;
    PosItem it;
    char head = s[0];
    if (head == '@' || head == '|' || head == '%') {
        it.type = head == '@' ? PosItem::Size : head == '|' ? PosItem::Center : PosItem::Percent;
        s = s.substr(1);
    }
    // The sign is kept in dir, apart from the value, since a float compared with zero could not
    // tell "-0" from "0".
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        it.dir = s[0] == '-' ? -1 : 1;
        s = s.substr(1);
    }
    // One sign is already gone, so a negative value here means a doubled one, as in "--5". A lone
    // mark such as "@" fails as an empty number.
    if (!ParseFloat(s, &it.value) || it.value < 0) return false;
    if (it.type == PosItem::Size && it.dir < 0) return false;
    *item = it;
    return true;
}

bool LayoutParam::ParsePos(const std::string& text) {
    std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 2 && parts.size() != 4) return false;
    std::vector<PosItem> items(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ParsePosItem(parts[i], &items[i])) return false;
    }
    // A size may only stand for the second coordinate of an axis.
    if (items[0].type == PosItem::Size || items[1].type == PosItem::Size) return false;
    // Assigned only after every item has passed, so a failed parse keeps the old position.
    pos = std::move(items);
    return true;
}

bool LayoutParam::ParseSize(const std::string& text) {
    std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 2) return false;
    // Locals hold both values until both are valid: "100,abc" must not change the width alone.
    int w = 0, h = 0;
    if (!ParseExtent(parts[0], &w) || !ParseExtent(parts[1], &h)) return false;
    width = w;
    height = h;
    return true;
}

bool LayoutParam::ParseWidth(const std::string& text) { return ParseExtent(text, &width); }
bool LayoutParam::ParseHeight(const std::string& text) { return ParseExtent(text, &height); }

// Four "pos" items fix all the edges and leave the size unused; two items fix the top-left corner
// and take the size from width and height.
CRect LayoutParam::Place(const CRect& parent, CSize content) const {
    int w = Extent(width, content.cx, parent.Width());
    int h = Extent(height, content.cy, parent.Height());
    if (pos.size() == 4) {
        int l = Coord(pos[0], parent.left, parent.right);
        int t = Coord(pos[1], parent.top, parent.bottom);
        // "@30" counts from the edge just resolved, so l = 10 gives r = 40.
        int r = pos[2].type == PosItem::Size ? Plus(l, SaturateFloat(pos[2].value))
                                             : Coord(pos[2], parent.left, parent.right);
        int b = pos[3].type == PosItem::Size ? Plus(t, SaturateFloat(pos[3].value))
                                             : Coord(pos[3], parent.top, parent.bottom);
        // Crossed edges collapse to an empty rectangle: "100,0,-150,-0" in a parent 200 wide has l
        // = 100 and r = 50, so r becomes 100.
        if (r < l) r = l;
        if (b < t) b = t;
        return {l, t, r, b};
    }
    if (pos.size() == 2) {
        int l = Coord(pos[0], parent.left, parent.right);
        int t = Coord(pos[1], parent.top, parent.bottom);
        return {l, t, Plus(l, w), Plus(t, h)};
    }
    // No "pos": fill the parent unless a size is given, which places the control at the parent's top-left.
    if (width == SIZE_UNSET && height == SIZE_UNSET) return parent;
    // Without "pos", a missing dimension follows the parent, not the content: width 50 alone in a
    // 200 x 100 parent gives 50 x 100.
    if (width == SIZE_UNSET) w = parent.Width();
    if (height == SIZE_UNSET) h = parent.Height();
    return {parent.left, parent.top, Plus(parent.left, w), Plus(parent.top, h)};
}

}  // namespace toolkit
