// The laser dot (type 3): a filled red circle of diameter 28 around its point. Never kept in the save file.
#pragma once

#include "CShape.h"

namespace VKLiveWbss {

class CLaser : public CShape {
public:
    static constexpr int kDiameter = 28;
    CLaser(int x = 0, int y = 0) : CShape(kRed, 4), x_(x), y_(y) {}
    int TypeId() const override { return 3; }
    void Draw(Gdiplus::Graphics& graphics, double scale) override;
    void Write(ByteWriter&) override {}
    bool Read(ByteReader&) override { return true; }
    bool IsValid() override { return true; }

    void MoveTo(int x, int y);
    int X();
    int Y();

private:
    int x_;
    int y_;
};

}  // namespace VKLiveWbss
