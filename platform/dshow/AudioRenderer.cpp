// The audio renderers, counting what they receive and playing it on the machine's default speaker.
#include "AudioRenderer.h"

#include <mutex>
#include <utility>
#include <vector>

#include "audio/PulseStream.h"
#include "audio/SoundServer.h"
#include "dshow/Guids.h"
#include "dshow/IMediaSample.h"
#include "dshow/PixelFormat.h"
#include "dshow/SinkPin.h"
#include "dshow/TestDevices.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

// Takes audio samples through one input pin, counts them per CLSID and plays them where possible.
// The pin's callbacks drive the work: a connection stores the format and drops the old playback,
// and each sample is counted and then written, the first one opening the playback. Counts sit in a
// shared table with its own mutex, apart from each renderer's lock on its format and playback.
// Receive answers S_OK whether or not the sample could be played, so a missing speaker does not
// stop the stream.
constexpr wchar_t kInputPin[] = L"Audio Input pin (rendered)";
constexpr uint32_t kPlaybackBufferMs = 200;

struct RendererRecords {
    std::mutex mutex;
    std::vector<std::pair<CLSID, test::RendererRecord>> records;

    // Finds the record by linear search and adds an empty one for a new CLSID. The caller must
    // hold the mutex and must not keep the reference beyond it, since adding another record can
    // move the vector's storage.
    test::RendererRecord& Of(const CLSID& clsid) {
        for (auto& [id, record] : records) {
            if (id == clsid) {
                return record;
            }
        }
        return records.emplace_back(clsid, test::RendererRecord{}).second;
    }
};

// Never destroyed at exit, where streaming threads may still use it; freed when the library unloads.
RendererRecords& Records() { return win::LibraryObject<RendererRecords>(); }

// A playback of the connected format on the sound server's default sink, playing at once; null without one.
std::unique_ptr<audio::PulseStream> OpenPlayback(const MediaType& type) {
    const WAVEFORMATEX* wave = WaveFormatOfType(type.Get());
    if (wave == nullptr || wave->nChannels == 0 || wave->nSamplesPerSec == 0) return nullptr;
    const bool isFloat = type.Get().subtype == MEDIASUBTYPE_IEEE_FLOAT;
    // Float must be 32-bit and everything else 16-bit; 24-bit PCM, for example, ends here and is
    // counted without being played.
    if (wave->wBitsPerSample != (isFloat ? 32 : 16)) return nullptr;
    std::shared_ptr<audio::PulseConnection> server = audio::SoundServer::Connection();
    const std::optional<audio::ServerEndpoint> sink = server ? server->Default(audio::DataFlow::Render) : std::nullopt;
    if (!sink) return nullptr;
    const audio::StreamFormat format{isFloat ? audio::SampleType::kFloat32 : audio::SampleType::kInt16,
                                     wave->nSamplesPerSec, wave->nChannels};
    std::string error;
    // The buffer size is in bytes: 48000 Hz stereo 16-bit audio has 192000 bytes per second, so
    // 200 ms gives 38400.
    std::unique_ptr<audio::PulseStream> playback = audio::PulseStream::Play(
        server, sink->id, format, wave->nAvgBytesPerSec * kPlaybackBufferMs / 1000, {}, {}, &error);
    if (playback) playback->Cork(false);
    return playback;
}

}  // namespace

AudioRenderer::AudioRenderer(const CLSID& clsid) : FilterBase(clsid, {}), clsid_(clsid) {
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = [](const AM_MEDIA_TYPE& type) {
        return type.majortype == MEDIATYPE_Audio && WaveFormatOfType(type) != nullptr;
    };
    input.connected = [this](const MediaType& type) {
        std::lock_guard lock(mutex_);
        format_ = type;
        // Makes the next sample open a playback in the new format; the old stream was opened for
        // the previous one.
        opened_ = false;
        playback_.reset();
    };
    input.receive = [this](IMediaSample* sample) {
        // Counted before Play takes mutex_, so the table's lock and the renderer's lock are never
        // held together and need no order between them.
        NoteRendered(clsid_, sample->GetActualDataLength());
        Play(sample);
        return S_OK;
    };
    AddPin(std::make_unique<SinkPin>(this, std::move(input)));
    NoteRendererCreated(clsid_);
}

// Defined here because the header only forward-declares PulseStream, and unique_ptr needs the
// complete type to delete it.
AudioRenderer::~AudioRenderer() = default;

void AudioRenderer::Play(IMediaSample* sample) {
    std::lock_guard lock(mutex_);
    if (!opened_) {
        // Set before the attempt, so a failed open is not repeated for every sample; the renderer
        // stays silent until the next connection.
        opened_ = true;
        playback_ = OpenPlayback(format_);
    }
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (playback_ && length > 0 && SUCCEEDED(sample->GetPointer(&data))) {
        playback_->Write(data, static_cast<size_t>(length));
    }
}

void NoteRendererCreated(const CLSID& clsid) {
    RendererRecords& records = Records();
    std::lock_guard lock(records.mutex);
    ++records.Of(clsid).created;
}

void NoteRendered(const CLSID& clsid, long bytes) {
    RendererRecords& records = Records();
    std::lock_guard lock(records.mutex);
    test::RendererRecord& record = records.Of(clsid);
    ++record.samples;
    // A negative length adds no bytes, as a plain cast would turn it into a huge unsigned number;
    // the sample itself still counts.
    record.bytes += static_cast<uint64_t>(bytes > 0 ? bytes : 0);
}

void ForgetRenderers() {
    RendererRecords& records = Records();
    std::lock_guard lock(records.mutex);
    // Renderers that still exist start a fresh record with their next sample, without their
    // creation being counted again.
    records.records.clear();
}

namespace test {
RendererRecord Renderer(const CLSID& clsid) {
    RendererRecords& records = Records();
    std::lock_guard lock(records.mutex);
    // Returns a copy made under the lock. Asking about a CLSID not seen before adds an empty
    // record for it.
    return records.Of(clsid);
}
}  // namespace test

}  // namespace dshow
