// Listing the sound server's sources as microphones.
#include "dshow/ServerMicrophones.h"

#include <map>
#include <mutex>

#include "audio/AudioEndpoints.h"
#include "base/TextConv.h"
#include "dshow/DeviceFilter.h"
#include "dshow/Guids.h"
#include "dshow/ServerAudioProducer.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

// Keeps one device record per sound server source, so repeated listings hand out the same object
// while the source stays. Listed compares the current sources with the kept map under its mutex,
// reuses or makes records, unplugs those whose source is gone and then replaces the map.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 96000;

struct Kept {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<DeviceRecord>> records;  // by endpoint id
};

Kept& TheKept() { return win::LibraryObject<Kept>(); }

test::AudioTypeSpec Type(int bits, bool isFloat) {
    test::AudioTypeSpec type;
    type.bitsPerSample = bits;
    type.isFloat = isFloat;
    type.minSampleRate = kMinRate;
    type.maxSampleRate = kMaxRate;
    type.minChannels = 1;
    type.maxChannels = 2;
    return type;
}

std::shared_ptr<DeviceRecord> MakeRecord(const audio::EndpointState& endpoint) {
    test::MicrophoneSpec spec;
    spec.name = base::Utf8ToWide(endpoint.spec.name);
    spec.path = base::Utf8ToWide(endpoint.spec.id);
    spec.pin.types = {Type(16, false), Type(32, true)};
    DeviceRecord::Listing listing{CLSID_AudioInputDeviceCategory, spec.name, spec.path};
    const std::string source = endpoint.spec.id;
    // The factory captures the spec and source id by value because it runs after this function has
    // returned; each call gives its filter a producer of its own.
    return std::make_shared<DeviceRecord>(
        std::move(listing), [spec, source](const std::shared_ptr<DeviceRecord>& record) {
            return DeviceFilter::MakeMicrophone(spec, record, std::make_unique<ServerAudioProducer>(source));
        });
}

}  // namespace

std::vector<std::shared_ptr<DeviceRecord>> ServerMicrophones::Listed() {
    const std::vector<audio::EndpointState> sources = audio::AudioEndpoints::Machine(audio::DataFlow::Capture);
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    std::map<std::string, std::shared_ptr<DeviceRecord>> now;
    std::vector<std::shared_ptr<DeviceRecord>> listed;
    for (const audio::EndpointState& source : sources) {
        auto it = kept.records.find(source.spec.id);
        // A record already unplugged, for instance by a stream that lost its source, is not
        // revived: a source listed again under that id gets a new record.
        std::shared_ptr<DeviceRecord> record =
            it != kept.records.end() && it->second->Plugged() ? it->second : MakeRecord(source);
        now[source.spec.id] = record;
        listed.push_back(std::move(record));
    }
    // Done before the map is replaced, since the old map is what still names the vanished sources.
    for (auto& [id, record] : kept.records) {
        if (now.count(id) == 0) record->Unplug();
    }
    kept.records = std::move(now);
    return listed;
}

}  // namespace dshow
