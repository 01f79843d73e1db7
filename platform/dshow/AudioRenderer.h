// The system's audio renderers as the stand-in has them (DirectSound CLSID_DSoundRender, waveOut CLSID_AudioRender):
// one input taking PCM or float WaveFormatEx audio, which it counts (dshow/TestDevices.h, test::Renderer) and plays
// on the sound server's default speaker when the machine has one (16-bit or float PCM; other formats are counted
// only).
//
// Threads: as FilterBase; Receive on the upstream streaming thread.
#pragma once

#include <memory>
#include <mutex>

#include "dshow/FilterBase.h"
#include "dshow/IMediaSample.h"
#include "dshow/MediaType.h"

namespace audio {
class PulseStream;
}

namespace dshow {

class AudioRenderer : public FilterBase {
public:
    explicit AudioRenderer(const CLSID& clsid);
    ~AudioRenderer() override;

private:
    void Play(IMediaSample* sample);

    const CLSID clsid_;
    std::mutex mutex_;  // the playback, opened with the first sample of a connection
    MediaType format_;
    bool opened_ = false;
    std::unique_ptr<audio::PulseStream> playback_;
};

// The renderer records of test::Renderer.
void NoteRendererCreated(const CLSID& clsid);
void NoteRendered(const CLSID& clsid, long bytes);
void ForgetRenderers();

}  // namespace dshow
