// The shape classes by their save-file type id.
#include "CShape.h"

#include <algorithm>
#include <cmath>

#include "CArrow.h"
#include "CCircle.h"
#include "CLaser.h"
#include "CLine.h"
#include "CMarkLine.h"
#include "CRect.h"
#include "CText.h"

namespace VKLiveWbss {

// Limits coordinates to ±4194304 before they reach drawing, and makes the shape object for a type
// id so that its own Read can then fill it.
int CShape::DrawCoord(int64_t v) { return static_cast<int>(std::clamp(v, -kDrawLimit, kDrawLimit)); }

float CShape::DrawCoordF(float v) {
    // Tested first because comparisons with NaN are false, so clamp would hand it through
    // unchanged.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -static_cast<float>(kDrawLimit), static_cast<float>(kDrawLimit));
}

// Each id must equal the TypeId() of the class made for it, or a record would be read in another
// class's layout.
std::unique_ptr<CShape> CShape::Make(int typeId) {
    switch (typeId) {
        case 1:
            return std::make_unique<CLine>();
        case 2:
            return std::make_unique<CMarkLine>();
        case 3:
            return std::make_unique<CLaser>();
        case 4:
            return std::make_unique<CCircle>();
        case 5:
            return std::make_unique<CRect>();
        case 6:
            return std::make_unique<CText>();
        case 7:
            return std::make_unique<CArrow>();
        default:
            return nullptr;
    }
}

}  // namespace VKLiveWbss
