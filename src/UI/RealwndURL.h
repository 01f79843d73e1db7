// A blank host window (empty layout) for a "cwnd_url" real-window element: the URL player draws into it; it
// reflects notification messages back to its controls.
//
// Threads: UI thread only.
#pragma once

#include "toolkit/SHostWnd.h"

class RealwndURL : public toolkit::SHostWnd {
public:
    RealwndURL() : toolkit::SHostWnd("") { SetReflectNotify(true); }
};
