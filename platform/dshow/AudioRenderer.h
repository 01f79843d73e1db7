// The system's audio renderers as the stand-in has them (DirectSound CLSID_DSoundRender, waveOut CLSID_AudioRender):
// one input taking PCM or float WaveFormatEx audio, which it counts instead of playing (dshow/TestDevices.h,
// test::Renderer).
//
// Threads: as FilterBase; Receive on the upstream streaming thread.
#pragma once

#include "dshow/FilterBase.h"

namespace dshow {

class AudioRenderer : public FilterBase {
public:
    explicit AudioRenderer(const CLSID& clsid);

private:
    const CLSID clsid_;
};

// The renderer records of test::Renderer.
void NoteRendererCreated(const CLSID& clsid);
void NoteRendered(const CLSID& clsid, long bytes);
void ForgetRenderers();

}  // namespace dshow
