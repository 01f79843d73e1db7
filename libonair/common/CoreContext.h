// One private core context of the local engine (the helper layer obs_func): the core data of a device's capture,
// made, set up and shut down here, and the few libobs core routines the engine needs (start-up, video set-up from the
// device's profile, registration of source and output kinds, creation and release of sources, the main view's
// output channels), each working on this context instead of libobs's global core. The context is never installed as
// the global core, so libobs's own threads never see its sources.
//
// Threads: the device manager's thread makes, starts, sets up, registers into and shuts down a context; the audio mix
// reads channels (getOutputSource) and releases sources, the frame threads walk the source list under the context's
// sources lock. Channel changes take the main view's lock; list changes take the sources and audio-sources locks.
#pragma once

#include <obs.h>
#include <util/config-file.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/CoreData.h"
#include "common/ObsSource.h"
#include "common/ObsVideoInfo.h"

namespace obs_func {

class CoreContext {
public:
    // `profile` is the device's configuration (borrowed, never freed here).
    explicit CoreContext(config_t* profile);
    // Frees core data that a failed start-up or a missing shutdown left behind.
    ~CoreContext();
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    // Makes the context's core data: locks, main view, signal and procedure handlers with libobs's core signals,
    // the locale and module configuration path (may be null). Null on failure, with the partial data kept for
    // shutdown; null as well when the context already runs.
    CoreData* startup(const char* locale, const char* moduleConfigPath);
    // Copies the profile's base and output sizes and scale type into the core data. Always true.
    bool setupVideo();
    // The profile's video set-up; zero sizes are repaired (base 1920x1080, output = base) and written back.
    void getVideoInfo(obs_video_info* info);
    void getConfigFps(uint32_t* num, uint32_t* den);

    // obs_register_source and obs_register_output on this context; refusals as libobs's, type data freed.
    void registerSource(const obs_source_info* info, size_t size);
    void registerOutput(const struct obs_output_info* info, size_t size);

    // obs_source_create on this context: a source of a registered kind, or a kept source without behaviour for an
    // unknown id (after two ERROR lines). Null only when the context has no core data or initialisation fails.
    obs_source_t* createSource(const char* id, const char* name, obs_data_t* settings, obs_data_t* hotkeyData);
    // Drops one reference; the last destroys the source. After shutdown it only warns.
    void releaseSource(obs_source_t* source);

    // Puts a source (or none) on a main-view channel; "channel_change" handlers may substitute it. The new source is
    // activated, the previous one deactivated and released. Channels of 64 and above are ignored.
    void setOutputSource(uint32_t channel, obs_source_t* source);
    // The source on a channel, without a new reference; null without core data.
    obs_source_t* getOutputSource(uint32_t channel) const;

    // Releases the channels' sources and frees the core data ("Freeing vk context data").
    void shutdown();

    CoreData* core() const { return core_.get(); }
    config_t* profile() const { return profile_; }

private:
    config_t* profile_;
    std::unique_ptr<CoreData> core_;
};

// The output kind of that id registered with libobs's global core, or null (always null while no global core runs).
const char* find_output(const char* id);

}  // namespace obs_func
