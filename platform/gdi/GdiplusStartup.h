// GDI+ start-up and shut-down: start-up prepares FreeType once; shut-down has nothing to release.
//
// Threads: any thread.
#pragma once

#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = 0;
    BOOL SuppressExternalCodecs = 0;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Answers Ok and a non-zero token for input version 1; UnsupportedGdiplusVersion otherwise.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus
