// A blank board page: background and shapes on a canvas of the process-wide board size, which the first sizing of
// any board page fixes, so board drawings keep their coordinates whatever the view.
//
// Threads: as CPage.
#pragma once

#include "CPage.h"

namespace VKLiveWbss {

class CBoardPage : public CPage {
public:
    CBoardPage() = default;
    ~CBoardPage() override;
    void Render() override;
    void SetViewSize(int width, int height) override;
    bool Load() override;
    void Release() override {}

    static void BoardSize(int& width, int& height);
    // Test control: forget the board size, as in a new process.
    static void ResetBoardSizeForTest();
};

}  // namespace VKLiveWbss
