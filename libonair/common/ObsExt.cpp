// The library's additions to the libobs interface: unique numbers, the SDK log level and the engine's fields of
// libobs outputs, encoders and video outputs, kept in side tables.
#include "common/ObsExt.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/ObsObjectTable.h"
#include "win/LibraryUnload.h"

namespace {

// Gives libobs objects fields that their own records lack, kept in side tables. Outputs and
// encoders use ObsObjectTable, video outputs a locked map keyed by address, and the
// sent-statistics callbacks a locked map keyed by kind id. Setters and getters reach a table
// through its accessor function. A video output's entry stays until ForgetVideoOutput erases it,
// so that call belongs to closing the output. Drop notices travel through libobs's signal system
// instead: declared once per output, then raised. The unique number and the log level are plain
// atomics.
constexpr char kDropSignalDecl[] = "void drop_nofity(ptr output, bool is_drop)";
// Must match the name inside the declaration letter for letter, because handlers connect by this
// spelling. The parameter names below are bound to it in the same way.
constexpr char kDropSignal[] = "drop_nofity";
constexpr char kDropOutputParam[] = "output";
constexpr char kIsDropParam[] = "is_drop";

std::atomic<uint32_t> g_unique{0};
std::atomic<int> g_logLevel{300};  // INFO until the SDK sets another level

struct OutputFields {
    bool encrypt = false;
    int sourceType = 0;
    int stopCode = 0;
    bool dropSignalDeclared = false;
};

struct EncoderFields {
    int decodeMs = -1;  // no encode recorded yet
    bool hasPacket = false;
    int64_t pts = 0;
    int64_t dts = 0;
};

// Either callback may be null; the getter concerned then answers 0.
struct SentStats {
    obs_output_video_sent_counts_t counts = nullptr;
    obs_output_video_sent_fps_t fps = nullptr;
};

// The tables live as long as the library; each is made on first use.
// Kept to the end of the process: libobs's output and encoder threads still call in during static destruction when
// the process ends with a push under way.
obs_func::ObsObjectTable<OutputFields>& Outputs() {
    return win::LibraryObject<obs_func::ObsObjectTable<OutputFields>>();
}

obs_func::ObsObjectTable<EncoderFields>& Encoders() {
    return win::LibraryObject<obs_func::ObsObjectTable<EncoderFields>>();
}

// The key is a bare address that holds no reference, so a leftover entry would pass its flag on to
// a later output at the same address.
struct VideoTable {
    std::mutex mutex;
    std::unordered_map<const video_t*, bool> encrypt;
};

VideoTable& Videos() {
    static VideoTable table;
    return table;
}

struct KindTable {
    std::mutex mutex;
    std::map<std::string, SentStats> kinds;
};

KindTable& Kinds() {
    static KindTable table;
    return table;
}

// Returns a copy, so the table's lock is already released when a getter runs the callback. A null
// output, or a kind that registered nothing, gives empty stats.
SentStats KindStats(obs_output_t* output) {
    const char* id = output != nullptr ? obs_output_get_id(output) : nullptr;
    if (id == nullptr) return {};
    KindTable& table = Kinds();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.kinds.find(id);
    return it != table.kinds.end() ? it->second : SentStats{};
}

}  // namespace

extern "C" uint32_t obs_get_unique(void) {
    for (;;) {
        // fetch_add answers the old value, so the first number is 1. At the wrap, 4294967295 + 1
        // gives 0, which is skipped, and the next round gives 1. Relaxed order is enough because
        // only the counter itself matters.
        uint32_t value = g_unique.fetch_add(1, std::memory_order_relaxed) + 1;
        if (value != 0)  // skip 0 after a wrap
            return value;
    }
}

extern "C" int _setLogLevel(int level) {
    g_logLevel.store(level, std::memory_order_relaxed);
    return 0;
}

extern "C" int _getLogLevel(void) { return g_logLevel.load(std::memory_order_relaxed); }

extern "C" void video_output_set_encrypt(video_t* video, bool encrypt) {
    if (video == nullptr) return;
    VideoTable& table = Videos();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.encrypt[video] = encrypt;
}

extern "C" bool video_output_is_encrypt(const video_t* video) {
    if (video == nullptr) return false;
    VideoTable& table = Videos();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.encrypt.find(video);
    return it != table.encrypt.end() && it->second;
}

extern "C" void obs_output_set_encrypt(obs_output_t* output, bool encrypt) {
    Outputs().Update(output, [encrypt](OutputFields& fields) { fields.encrypt = encrypt; });
}

extern "C" bool obs_output_is_encrypt(obs_output_t* output) { return Outputs().Get(output).encrypt; }

extern "C" void obs_output_set_source_type(obs_output_t* output, int type) {
    Outputs().Update(output, [type](OutputFields& fields) { fields.sourceType = type; });
}

extern "C" int obs_output_get_source_type(obs_output_t* output) { return Outputs().Get(output).sourceType; }

extern "C" void obs_output_set_stop_code(obs_output_t* output, int code) {
    Outputs().Update(output, [code](OutputFields& fields) { fields.stopCode = code; });
}

extern "C" int obs_output_get_stop_code(obs_output_t* output) { return Outputs().Get(output).stopCode; }

extern "C" void obs_output_add_drop_signal(obs_output_t* output) {
    if (output == nullptr) return;
    bool declare = false;
    Outputs().Update(output, [&declare](OutputFields& fields) {
        declare = !fields.dropSignalDeclared;
        fields.dropSignalDeclared = true;
    });
    // Called after the update, so libobs is not entered from inside the table's callback. The flag
    // keeps this to one call per output, as libobs refuses a second signal of the same name.
    if (declare) signal_handler_add(obs_output_get_signal_handler(output), kDropSignalDecl);
}

extern "C" void obs_output_signal_droping(obs_output_t* output, bool drop) {
    if (output == nullptr) return;
    // libobs ignores a raised signal it has no declaration for, so the declaration has to come
    // first.
    obs_output_add_drop_signal(output);
    uint8_t stack[128];
    calldata_t params;
    // Uses the stack array as storage, so nothing is allocated or needs freeing. The parameters
    // must fit in its 128 bytes, and handlers may not keep pointers into them after the signal
    // returns.
    calldata_init_fixed(&params, stack, sizeof(stack));
    calldata_set_ptr(&params, kDropOutputParam, output);
    calldata_set_bool(&params, kIsDropParam, drop);
    signal_handler_signal(obs_output_get_signal_handler(output), kDropSignal, &params);
}

extern "C" bool obs_hasvideo_output(obs_output_t* output) {
    // Tests for an attached encoder, so an output without one answers false even if it carries raw
    // video.
    return output != nullptr && obs_output_get_video_encoder(output) != nullptr;
}

extern "C" bool obs_hasaudio_output(obs_output_t* output) {
    return output != nullptr && obs_output_get_audio_encoder(output, 0) != nullptr;
}

extern "C" void obs_output_stop_encoder(obs_output_t* output) { (void)output; }

extern "C" void obs_encoder_set_decode_ms(obs_encoder_t* encoder, int ms) {
    Encoders().Update(encoder, [ms](EncoderFields& fields) { fields.decodeMs = ms; });
}

extern "C" int obs_get_encoder_decode_ms(obs_encoder_t* encoder) { return Encoders().Get(encoder).decodeMs; }

extern "C" void obs_encoder_set_last_packet(obs_encoder_t* encoder, int64_t pts, int64_t dts) {
    Encoders().Update(encoder, [pts, dts](EncoderFields& fields) {
        fields.hasPacket = true;
        fields.pts = pts;
        fields.dts = dts;
    });
}

extern "C" bool obs_encoder_get_last_packet(obs_encoder_t* encoder, int64_t* pts, int64_t* dts) {
    // One read fetches the flag and both times together, instead of three lookups between which a
    // new packet could be recorded.
    const EncoderFields fields = Encoders().Get(encoder);
    // Written even when the answer is false, so callers must check the result before using the
    // times.
    if (pts != nullptr) *pts = fields.pts;
    if (dts != nullptr) *dts = fields.dts;
    return fields.hasPacket;
}

extern "C" void obs_output_kind_set_sent_stats(const char* id, obs_output_video_sent_counts_t counts,
                                               obs_output_video_sent_fps_t fps) {
    if (id == nullptr) return;
    KindTable& table = Kinds();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Registering the same id again replaces both callbacks, so passing null for one removes it.
    table.kinds[id] = SentStats{counts, fps};
}

extern "C" uint64_t obs_output_get_video_sent_counts(obs_output_t* output) {
    const SentStats stats = KindStats(output);
    void* data = output != nullptr ? obs_obj_get_data(output) : nullptr;
    // The callback gets the output's module data and is skipped when there is none, so it need not
    // handle null.
    return stats.counts != nullptr && data != nullptr ? stats.counts(data) : 0;
}

extern "C" int obs_output_get_video_sent_fps(obs_output_t* output) {
    const SentStats stats = KindStats(output);
    void* data = output != nullptr ? obs_obj_get_data(output) : nullptr;
    return stats.fps != nullptr && data != nullptr ? stats.fps(data) : 0;
}

extern "C" size_t obs_property_list_add_void(obs_property_t* list, const char* name, void* value) {
    // The list must have been created with the integer format, since libobs adds no integer item
    // to other lists. Readers turn the number back into a pointer through intptr_t.
    return obs_property_list_add_int(list, name, static_cast<long long>(reinterpret_cast<intptr_t>(value)));
}

namespace obs_func {

void ForgetVideoOutput(const video_t* video) {
    VideoTable& table = Videos();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.encrypt.erase(video);
}

ObsExtTableSizes GetObsExtTableSizes() {
    ObsExtTableSizes sizes{};
    {
        // The inner scope releases the video lock before the other tables are asked, so it is not
        // held across their calls. The three sizes are therefore taken one after another, not as a
        // single snapshot.
        VideoTable& table = Videos();
        std::lock_guard<std::mutex> lock(table.mutex);
        sizes.videos = table.encrypt.size();
    }
    sizes.outputs = Outputs().Size();
    sizes.encoders = Encoders().Size();
    return sizes;
}

}  // namespace obs_func
