// The AAC bitrate table: built from the "bitrate" properties of the registered AAC encoder kinds.
#include "avmanager/avhandle/AudioEncoders.h"

#include <obs.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "util/OnairLog.h"

namespace avmanager {

namespace {

// Builds a map from AAC bitrate to encoder kind and answers lookups from it. BuildTable runs
// Examine over the encoder kinds, which reads each kind's "bitrate" property, a range or a list,
// and enters the values it offers; a later kind overwrites an earlier one at the same bitrate.
// BitrateTable keeps one such map for the process, and the lookups without a table argument go
// through it. The global encoder registry must be filled before the first of those calls, since
// the map is not rebuilt.
constexpr const char* kPreferred[] = {"libfdk_aac"};
constexpr char kAacCodec[] = "AAC";
constexpr char kSampleRate[] = "samplerate";
constexpr char kBitrate[] = "bitrate";
constexpr long long kProbeSampleRate = 44100;
constexpr int kFallbackBitrate = 192;
constexpr int kNoUpper = 10000;

bool IsPreferred(const char* id) {
    for (const char* preferred : kPreferred)
        if (std::strcmp(preferred, id) == 0) return true;
    return false;
}

bool IsAac(const char* id) {
    const char* codec = obs_get_encoder_codec(id);
    return codec != nullptr && std::strcmp(codec, kAacCodec) == 0;
}

// Lets the kind's bitrate property reflect 44.1 kHz.
void ProbeAt44100(obs_property_t* sampleRate, const char* id) {
    obs_data_t* defaults = obs_encoder_defaults(id);
    if (defaults == nullptr) {
        ONAIR_LOGE("Failed to get defaults for encoder '%s' (%s) while populating bitrate map",
                   obs_encoder_get_display_name(id), id);
        return;
    }
    obs_data_set_int(defaults, kSampleRate, kProbeSampleRate);
    // Runs the property's modified callback with the 44100 settings, which lets the encoder adjust
    // its other properties, so this must come before the bitrate property is read.
    obs_property_modified(sampleRate, defaults);
    obs_data_release(defaults);
}

void Examine(AudioEncoders::Table* table, const char* id) {
    obs_properties_t* props = obs_get_encoder_properties(id);
    if (props == nullptr) {
        ONAIR_LOGE("Failed to get properties for encoder '%s' (%s)", obs_encoder_get_display_name(id), id);
        return;
    }
    if (obs_property_t* sampleRate = obs_properties_get(props, kSampleRate)) ProbeAt44100(sampleRate, id);
    obs_property_t* bitrate = obs_properties_get(props, kBitrate);
    // A kind without a "bitrate" property gives a null property, whose type is invalid, so it ends
    // in the unhandled-type branch.
    const enum obs_property_type type = obs_property_get_type(bitrate);
    if (type == OBS_PROPERTY_INT) {
        const int max = obs_property_int_max(bitrate);
        const int step = obs_property_int_step(bitrate);
        // Enters each step of the range: 64 to 320 by 32 gives 64, 96, 128 and so on up to 320.
        for (int v = obs_property_int_min(bitrate); v <= max; v += step) {
            (*table)[v] = id;
            // A step of 0 or less would keep the loop from reaching max, so only the minimum is
            // entered.
            if (step <= 0) break;
        }
    } else if (type == OBS_PROPERTY_LIST) {
        const enum obs_combo_format format = obs_property_list_format(bitrate);
        if (format != OBS_COMBO_FORMAT_INT) {
            ONAIR_LOGE("Encoder '%s' (%s) returned bitrate OBS_PROPERTY_LIST property of unhandled format %d",
                       obs_encoder_get_display_name(id), id, static_cast<int>(format));
        } else {
            const size_t count = obs_property_list_item_count(bitrate);
            for (size_t i = 0; i < count; ++i) {
                // Disabled items are ones the encoder does not offer under the probed settings.
                if (obs_property_list_item_disabled(bitrate, i)) continue;
                (*table)[static_cast<int>(obs_property_list_item_int(bitrate, i))] = id;
            }
        }
    } else {
        ONAIR_LOGE("Encoder '%s' (%s) returned bitrate property of unhandled type %d", obs_encoder_get_display_name(id),
                   id, static_cast<int>(type));
    }
    obs_properties_destroy(props);
}

void LogTable(const AudioEncoders::Table& table) {
    if (table.empty()) {
        ONAIR_LOGE("Could not enumerate any AAC encoder bitrates");
        return;
    }
    std::string text;
    for (const auto& [bitrate, id] : table) {
        char rate[16];
        std::snprintf(rate, sizeof(rate), "%3d", bitrate);
        const char* name = obs_encoder_get_display_name(id.c_str());
        text += std::string("\n\t") + rate + " kbit/s: '" + (name != nullptr ? name : "") + "' (" + id + ")";
    }
    ONAIR_LOGD("AAC encoder bitrate mapping:%s", text.c_str());
}

}  // namespace

AudioEncoders::Table AudioEncoders::BuildTable() {
    Table table;
    // Goes first, so any other AAC kind offering the same bitrate replaces it. If it is not
    // registered, Examine logs that and adds nothing.
    Examine(&table, kPreferred[0]);
    const char* id = nullptr;
    for (size_t i = 0; obs_enum_encoder_types(i, &id); ++i) {
        if (IsPreferred(id) || !IsAac(id)) continue;
        Examine(&table, id);
    }
    // Further preferred kinds would come last and so win over the others; with a single entry in
    // kPreferred this loop makes no pass.
    for (size_t i = 1; i < std::size(kPreferred); ++i)
        if (IsAac(kPreferred[i])) Examine(&table, kPreferred[i]);
    LogTable(table);
    return table;
}

const AudioEncoders::Table& AudioEncoders::BitrateTable() {
    static std::once_flag once;
    static Table table;
    // Concurrent first callers wait here until the table is filled. It stays unchanged afterwards,
    // so references to it and id pointers from it remain valid.
    std::call_once(once, [] { table = BuildTable(); });
    return table;
}

const char* AudioEncoders::EncoderForBitrate(int bitrate) { return EncoderForBitrate(BitrateTable(), bitrate); }

int AudioEncoders::ClosestBitrate(int bitrate) { return ClosestBitrate(BitrateTable(), bitrate); }

// The returned pointer belongs to the table's string, so it must not outlive a table the caller
// built itself.
const char* AudioEncoders::EncoderForBitrate(const Table& table, int bitrate) {
    auto it = table.find(bitrate);
    return it != table.end() ? it->second.c_str() : nullptr;
}

// An exact match wins, then the next higher rate, then the next lower one. With 64, 96 and 128
// offered, 100 gives 128 although 96 is nearer, and 200 gives 128 because nothing lies above it.
int AudioEncoders::ClosestBitrate(const Table& table, int bitrate) {
    if (table.empty()) return kFallbackBitrate;
    int upper = kNoUpper;
    int lower = 0;
    for (const auto& entry : table) {
        const int v = entry.first;
        // Skips rates at or above the best upper one so far, and with it any rate from kNoUpper
        // up.
        if (v >= upper) continue;
        if (v == bitrate) return bitrate;
        if (v > bitrate) upper = v;
        if (v > lower && v < bitrate) lower = v;
    }
    if (upper != kNoUpper) return upper;
    if (lower != 0) return lower;
    return kFallbackBitrate;
}

}  // namespace avmanager
