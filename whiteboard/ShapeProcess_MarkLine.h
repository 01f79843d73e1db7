// Tool 2, the marker: a pen stroke 20 px wide, half-transparent red.
//
// Threads: UI thread.
#pragma once

#include "ShapeProcess_Line.h"

namespace VKLiveWbss {

class ShapeProcess_MarkLine : public ShapeProcess_Line {
public:
    using ShapeProcess_Line::ShapeProcess_Line;
    std::unique_ptr<CLine> NewShape() override;
};

}  // namespace VKLiveWbss
