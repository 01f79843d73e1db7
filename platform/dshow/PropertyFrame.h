// OleCreatePropertyFrame as the stand-in has it: no window is shown; the call is recorded (owner, caption, objects,
// pages, locale and the target's filter name; dshow/TestDevices.h, test::PropertyFrames) and answers S_OK, as a frame
// the user closed would.
//
// Threads: any thread.
#pragma once

#include "dshow/DShowBase.h"

namespace dshow {

HRESULT OleCreatePropertyFrame(OwnerWindow owner, int x, int y, LPCWSTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, uint32_t locale, DWORD reserved,
                               void* reservedPointer);

void ForgetPropertyFrames();

}  // namespace dshow
