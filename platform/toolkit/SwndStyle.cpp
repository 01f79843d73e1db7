// Per-state colour and text-format rules of a control's style.
#include "toolkit/SwndStyle.h"

namespace toolkit {

// Turns a control's state and style into a text colour and draw flags; when several state bits are
// set, disabled wins over pushed and pushed over hover, so 0x11 gives index 3.
int StateIndex(unsigned state) {
    if (state & WndState_Disable) return 3;
    if (state & WndState_PushDown) return 2;
    if (state & WndState_Hover) return 1;
    return 0;
}

COLORREF SwndStyle::TextColor(unsigned state) const {
    COLORREF c = crText[StateIndex(state)];
    // A state without a colour of its own takes the normal one.
    return c == CR_INVALID ? crText[0] : c;
}

unsigned SwndStyle::TextFormat() const {
    unsigned f = align | valign;
    if (multiLines) {
        f |= DT_WORDBREAK;
    } else {
        f |= DT_SINGLELINE;
    }
    if (dotted) f |= DT_END_ELLIPSIS;
    return f;
}

}  // namespace toolkit
