// The placeholder page, current while nothing is open. It never releases its canvas.
//
// Threads: as CPage.
#pragma once

#include "CPage.h"

namespace VKLiveWbss {

class CDefaultPage : public CPage {
public:
    void Release() override {}
};

}  // namespace VKLiveWbss
