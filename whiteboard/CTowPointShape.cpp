// Two-point shapes: points and their save-file record.
#include "CTowPointShape.h"

#include "ByteReader.h"
#include "ByteWriter.h"

namespace VKLiveWbss {

// Keeps two points behind the shape mutex and stores them as four 32-bit integers. They stay in
// the order given, so a subclass that needs left and right must sort them itself, as CRect::Draw
// does.
void CTowPointShape::SetStart(int x, int y) {
    std::lock_guard<std::mutex> lock(mutex_);
    x1_ = x;
    y1_ = y;
}

void CTowPointShape::SetEnd(int x, int y) {
    std::lock_guard<std::mutex> lock(mutex_);
    x2_ = x;
    y2_ = y;
}

// Copies all four under one lock, so callers can work on them afterwards without holding it.
void CTowPointShape::GetPoints(int& x1, int& y1, int& x2, int& y2) {
    std::lock_guard<std::mutex> lock(mutex_);
    x1 = x1_;
    y1 = y1_;
    x2 = x2_;
    y2 = y2_;
}

void CTowPointShape::Write(ByteWriter& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.Int32(x1_);
    out.Int32(y1_);
    out.Int32(x2_);
    out.Int32(y2_);
}

bool CTowPointShape::Read(ByteReader& in) {
    // Read into a local array first, so a failed read changes no point.
    int32_t v[4] = {};
    for (int32_t& x : v)
        if (!in.Int32(x)) return false;  // a cut record makes no shape
    std::lock_guard<std::mutex> lock(mutex_);
    x1_ = v[0];
    y1_ = v[1];
    x2_ = v[2];
    y2_ = v[3];
    return true;
}

}  // namespace VKLiveWbss
