// Stands in for the input-method context calls (ImmAssociateContext): there is no input method editor here, so a
// window's context is only recorded, for callers and tests to read back.
//
// Threads: every function is safe from any thread.
#pragma once

#include "win/Message.h"

namespace win {

using HIMC = void*;

// Gives `hwnd` the input context `context` (null detaches any) and answers the previous one.
HIMC ImmAssociateContext(HWND hwnd, HIMC context);
// Whether ImmAssociateContext detached the window's context (set it to null).
bool ImmIsDetached(HWND hwnd);

}  // namespace win
