// Path commands recorded for later filling or stroking.
#include "gdi/Path.h"

namespace gdi {

void Path::MoveTo(float x, float y) { cmds_.push_back({Op::Move, {x, y}, {}, 0, 0}); }
void Path::LineTo(float x, float y) { cmds_.push_back({Op::Line, {x, y}, {}, 0, 0}); }
void Path::ArcTo(const RectF& box, float startDeg, float sweepDeg) {
    cmds_.push_back({Op::Arc, {}, box, startDeg, sweepDeg});
}
void Path::Close() { cmds_.push_back({Op::Close, {}, {}, 0, 0}); }

}  // namespace gdi
