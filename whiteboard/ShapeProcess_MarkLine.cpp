// The marker tool's shape.
#include "ShapeProcess_MarkLine.h"

#include "CMarkLine.h"

namespace VKLiveWbss {

std::unique_ptr<CLine> ShapeProcess_MarkLine::NewShape() { return std::make_unique<CMarkLine>(); }

}  // namespace VKLiveWbss
