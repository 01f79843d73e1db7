// The libobs-layer source of one open device in the device's private core context. Constructing it registers the
// engine's compiled-in capture and output kinds into that context (from the module table's filled rows) and, while
// libobs's global core runs, the two stream encoders there; create then makes the source of one kind and the setters
// write the settings that kind needs from the device's profile.
//
// Threads: the device manager's thread only (under its lock); channel changes take the context's main-view lock.
#pragma once

#include <util/config-file.h>

#include "avmanager/ISource.h"
#include "common/CoreContext.h"

namespace avmanager {

// Source kind indexes (also stamped into the layer's source).
enum SourceKind : int {
    kSourceNone = 0,
    kSourceCamera = 1,
    kSourceWindow = 2,
    kSourceScreen = 3,
    kSourceMicrophone = 4,
    kSourceSpeaker = 5,
    kSourceMedia = 6,
};

class Source : public ISource {
public:
    // `context` and `profile` are borrowed from the device record.
    Source(obs_func::CoreContext* context, config_t* profile);
    // Does nothing beyond the object: release comes first.
    ~Source() override = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Null without a context, when a source exists already, for an index outside 1..6, when the context cannot
    // create it or when a capture kind's module is missing or made no module data.
    obs_func::obs_source_t* create(int kindIndex) override;
    obs_func::obs_source_t* obsSource() const override { return source_; }
    int type() const override { return kind_; }
    // Takes the source off its main-view channel and releases it.
    void release() override;
    // Screen region, scaled to the profile's "ScaleCX" x "ScaleCY".
    bool setScale(int left, int top, int right, int bottom) override;
    bool setWindow(intptr_t window, int fps, int captureStyle) override;
    // Puts the media source on channel 2.
    bool setMediaFile(const std::string& path, bool looping) override;
    // Camera (its reported rate caps the profile's frame-rate defaults), microphone (channel 0), speaker (channel
    // 1) or media file; false for screen and window.
    bool setDevice(const std::string& deviceId) override;
    int getType() const override { return kind_; }

private:
    void registerKinds();

    obs_func::CoreContext* context_;
    config_t* profile_;
    obs_func::obs_source_t* source_ = nullptr;
    int kind_ = kSourceNone;
};

}  // namespace avmanager
