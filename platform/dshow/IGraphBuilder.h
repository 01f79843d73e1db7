// The graph manager's builder face (the stand-in offers the filter-graph operations only).
//
// Threads: as the implementing object states.
#pragma once

#include "dshow/DShowBase.h"
#include "dshow/IFilterGraph.h"

namespace dshow {

class IGraphBuilder : public IFilterGraph {
public:
    static constexpr IID Iid() { return GuidOf("7D5A000F-B0C4-4F5E-9A1B-2C3D4E5F6071"); }
};

}  // namespace dshow
