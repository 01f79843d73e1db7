// The local camera's settings (flips, beauty, filters) as the settings and preview windows use them; the audio/video
// service is the one implementation.
//
// Threads: UI thread.
#pragma once

class ICameraSettings {
public:
    virtual ~ICameraSettings() = default;
};
