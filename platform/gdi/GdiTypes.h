// Plain values of the drawing layer: colours, points, rectangles and pen settings shared by gdi::Canvas and the
// GDI+ stand-in classes. Coordinates are floats in the canvas's user space.
#pragma once

#include <cstdint>

namespace gdi {

// 32-bit ARGB, straight alpha: 0xAARRGGBB.
using Argb = uint32_t;

constexpr Argb MakeArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}
constexpr uint8_t AlphaOf(Argb c) { return static_cast<uint8_t>(c >> 24); }
constexpr uint8_t RedOf(Argb c) { return static_cast<uint8_t>(c >> 16); }
constexpr uint8_t GreenOf(Argb c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(Argb c) { return static_cast<uint8_t>(c); }

struct PointF {
    float x = 0;
    float y = 0;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Dash styles numbered as GDI's pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
enum class DashStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };
enum class LineCap { Flat, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct PenStyle {
    Argb color = 0xFF000000;
    float width = 1.0f;
    DashStyle dash = DashStyle::Solid;
    LineCap cap = LineCap::Flat;
    LineJoin join = LineJoin::Miter;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// Scaling filter for picture draws.
enum class Filter { Nearest, Good, Best };

}  // namespace gdi
