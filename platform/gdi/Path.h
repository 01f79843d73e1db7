// A vector path of figures: lines, elliptical arcs and closes, in user-space coordinates. Canvas fills and strokes it.
//
// Threads: a value type; one thread at a time.
#pragma once

#include <vector>

#include "gdi/GdiTypes.h"

namespace gdi {

class Path {
public:
    enum class Op { Move, Line, Arc, Close };
    struct Cmd {
        Op op;
        PointF p;         // Move/Line: the point
        RectF box;        // Arc: the ellipse's bounding box
        float start = 0;  // Arc: degrees, clockwise from the x axis (y grows down)
        float sweep = 0;  // Arc: degrees
    };

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    // An arc of the ellipse in `box`, joined to the current point by a line.
    void ArcTo(const RectF& box, float startDeg, float sweepDeg);
    void Close();
    void Clear() { cmds_.clear(); }
    bool Empty() const { return cmds_.empty(); }
    const std::vector<Cmd>& Commands() const { return cmds_; }

private:
    std::vector<Cmd> cmds_;
};

}  // namespace gdi
