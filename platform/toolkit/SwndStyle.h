// The per-control style: text colours per state, font, alignment, insets and margins, background colour, cursor.
// Value type; UI thread only.
#pragma once

#include <string>

#include "toolkit/IRenderTarget.h"
#include "toolkit/Types.h"

namespace toolkit {

// Control states (bits).
constexpr unsigned WndState_Normal = 0x00;
constexpr unsigned WndState_Hover = 0x01;
constexpr unsigned WndState_PushDown = 0x02;
constexpr unsigned WndState_Check = 0x04;
constexpr unsigned WndState_Invisible = 0x08;
constexpr unsigned WndState_Disable = 0x10;

// Index of a state into per-state arrays: 0 normal, 1 hover, 2 pushed, 3 disabled.
int StateIndex(unsigned state);

struct SwndStyle {
    COLORREF crText[4] = {RGBA(0, 0, 0, 255), CR_INVALID, CR_INVALID, RGBA(128, 128, 128, 255)};
    COLORREF crBg = CR_INVALID;
    FontDesc font;
    bool fontSet = false;
    unsigned align = DT_LEFT;      // DT_LEFT / DT_CENTER / DT_RIGHT
    unsigned valign = DT_VCENTER;  // DT_TOP / DT_VCENTER / DT_BOTTOM
    bool multiLines = false;
    bool dotted = false;
    CRect inset;   // padding inside the client area
    CRect margin;  // frame around the client area
    std::string cursor;

    COLORREF TextColor(unsigned state) const;
    unsigned TextFormat() const;
};

}  // namespace toolkit
