// The room engine's encoder configuration: audio and video settings of the three capture kinds (camera, screen,
// window), each with a common block and three quality tiers, kept as the texts the back end sent.
//
// Threads: plain record; the owner decides who reads and writes it.
#pragma once

#include <jansson.h>

#include <string>

namespace VKLIVE_INTER {

struct EngineAudioConfig {
    std::string samplerate;
    std::string channelsetup;
    std::string audiobitrate;

    bool operator==(const EngineAudioConfig&) const = default;
};

// Quality tiers use only fps, outputwidth, outputheight and videorate.
struct EngineVideoConfig {
    std::string fps;
    std::string outputwidth;
    std::string outputheight;
    std::string keyinsec;
    std::string videorate;
    std::string colorformat;
    std::string ratecontrol;
    std::string presetcpu;
    std::string profile;

    bool operator==(const EngineVideoConfig&) const = default;
};

struct EngineKindConfig {
    EngineAudioConfig audio;
    EngineVideoConfig common;
    EngineVideoConfig superDefinition;
    EngineVideoConfig highDefinition;
    EngineVideoConfig standardDefinition;

    // Equal in every text.
    bool operator==(const EngineKindConfig&) const = default;
};

struct EngineConfig {
    static constexpr int kCamera = 0;
    static constexpr int kScreen = 1;
    static constexpr int kWindow = 2;

    EngineKindConfig kinds[3];  // camera, screen, window (JSON kind digits "1", "2", "3")

    EngineKindConfig& camera() { return kinds[kCamera]; }
    EngineKindConfig& screen() { return kinds[kScreen]; }
    EngineKindConfig& window() { return kinds[kWindow]; }
    const EngineKindConfig& camera() const { return kinds[kCamera]; }
    const EngineKindConfig& screen() const { return kinds[kScreen]; }
    const EngineKindConfig& window() const { return kinds[kWindow]; }

    // Fills the record from root's "config" object; false (record unchanged) when root has none. A missing tier is
    // logged and keeps its values; a missing or mistyped field takes its default text.
    bool parseConfig(const json_t* root);
};

}  // namespace VKLIVE_INTER
