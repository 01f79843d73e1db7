// The audio renderers, counting what they receive.
#include "AudioRenderer.h"

#include <mutex>
#include <utility>
#include <vector>

#include "dshow/Guids.h"
#include "dshow/IMediaSample.h"
#include "dshow/PixelFormat.h"
#include "dshow/SinkPin.h"
#include "dshow/TestDevices.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

constexpr wchar_t kInputPin[] = L"Audio Input pin (rendered)";

struct RendererRecords {
    std::mutex mutex;
    std::vector<std::pair<CLSID, test::RendererRecord>> records;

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

}  // namespace

AudioRenderer::AudioRenderer(const CLSID& clsid) : FilterBase(clsid, {}), clsid_(clsid) {
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = [](const AM_MEDIA_TYPE& type) {
        return type.majortype == MEDIATYPE_Audio && WaveFormatOfType(type) != nullptr;
    };
    input.receive = [this](IMediaSample* sample) {
        NoteRendered(clsid_, sample->GetActualDataLength());
        return S_OK;
    };
    AddPin(std::make_unique<SinkPin>(this, std::move(input)));
    NoteRendererCreated(clsid_);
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
    record.bytes += static_cast<uint64_t>(bytes > 0 ? bytes : 0);
}

void ForgetRenderers() {
    RendererRecords& records = Records();
    std::lock_guard lock(records.mutex);
    records.records.clear();
}

namespace test {
RendererRecord Renderer(const CLSID& clsid) {
    RendererRecords& records = Records();
    std::lock_guard lock(records.mutex);
    return records.Of(clsid);
}
}  // namespace test

}  // namespace dshow
