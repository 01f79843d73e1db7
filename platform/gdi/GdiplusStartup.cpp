// GDI+ start-up over the drawing layer.
#include "gdi/GdiplusStartup.h"

#include <atomic>

#include "gdi/FontFace.h"

namespace Gdiplus {

namespace {
std::atomic<ULONG_PTR> g_nextToken{1};
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    if (output) *output = GdiplusStartupOutput{};
    gdi::FontFace::Default();  // brings FreeType up once
    *token = g_nextToken.fetch_add(1);
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

}  // namespace Gdiplus
