// A sound server's source recorded for a test.
#include "support/sound/SinkRecording.h"

#include <algorithm>
#include <cstring>

#include "audio/PulseConnection.h"
#include "audio/PulseStream.h"
#include "support/PollUntil.h"
#include "support/ToneFrequency.h"

namespace vktest {
namespace {
// Records a server's source into memory and answers stretches of it. The constructor connects,
// then opens a stream whose callback appends to samples_; a failed connection leaves stream_ null,
// which Ok() reports. The callback and the readers share samples_ under mutex_. Samples are only
// appended, so an index taken once keeps its meaning.
constexpr uint64_t kConnectMs = 10'000;
// 48000 / 100 * 4 = 1920 bytes, which is 10 ms of mono float.
constexpr uint32_t kPieceBytes = SinkRecording::kRate / 100 * sizeof(float);
}  // namespace

SinkRecording::SinkRecording(const std::string& address, const std::string& source) {
    connection_ = audio::PulseConnection::Connect(address, kConnectMs, &error_);
    if (!connection_) return;
    const audio::StreamFormat format{audio::SampleType::kFloat32, kRate, 1};
    stream_ = audio::PulseStream::Record(
        connection_, source, format, kPieceBytes,
        [this](const uint8_t* data, size_t bytes) {
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t had = samples_.size();
            // Only whole floats count: 10 bytes add two samples and the last 2 bytes are dropped.
            samples_.resize(had + bytes / sizeof(float));
            std::memcpy(samples_.data() + had, data, (samples_.size() - had) * sizeof(float));
        },
        nullptr, &error_);
    if (stream_) stream_->Cork(false);
}

SinkRecording::~SinkRecording() {
    // Left to themselves, samples_ and mutex_ would be destroyed before the stream whose callback
    // uses them, as members go in reverse order.
    stream_.reset();
    connection_.reset();
}

std::vector<float> SinkRecording::Last(int ms) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t count = std::min(samples_.size(), static_cast<size_t>(ms) * kRate / 1000);
    return std::vector<float>(samples_.end() - static_cast<std::ptrdiff_t>(count), samples_.end());
}

std::vector<float> SinkRecording::Next(int ms, uint64_t limitMs) const {
    size_t from = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        from = samples_.size();
    }
    const size_t count = static_cast<size_t>(ms) * kRate / 1000;
    PollUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return samples_.size() >= from + count;
        },
        limitMs);
    std::lock_guard<std::mutex> lock(mutex_);
    // After a time-out this is less than was asked for, possibly nothing.
    const size_t end = std::min(samples_.size(), from + count);
    return std::vector<float>(samples_.begin() + static_cast<std::ptrdiff_t>(from),
                              samples_.begin() + static_cast<std::ptrdiff_t>(end));
}

bool SinkRecording::WaitForLevel(double frequency, int ms, double minDb, bool above, uint64_t limitMs,
                                 double* levelDb) const {
    const size_t count = static_cast<size_t>(ms) * kRate / 1000;
    double level = -200;
    const bool held = PollUntil(
        [&] {
            const std::vector<float> last = Last(ms);
            // Too short a stretch fails in either direction, so `above` false cannot pass before
            // `ms` milliseconds exist; the level then stays at -200. Last() locks mutex_ itself,
            // so it must not be held here.
            if (last.size() < count) return false;
            level = ToneLevelDb(last, kRate, frequency);
            return above ? level >= minDb : level < minDb;
        },
        limitMs);
    if (levelDb != nullptr) *levelDb = level;
    return held;
}

}  // namespace vktest
