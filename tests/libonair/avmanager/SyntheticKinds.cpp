// The engine's capture rows filled with synthetic kinds for a test.
#include "libonair/avmanager/SyntheticKinds.h"

#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"

namespace onair_test {

using obs_func::TestPatternSource;
using obs_func::ToneSource;

// Installs synthetic capture kinds for as long as the object lives. The constructor saves the
// current monitor list before replacing it with an empty one, and resets the device list, the
// pattern format and the clip ahead of installing the kinds, so a test does not inherit them from
// an earlier one. The destructor resets the same state and puts the saved monitors back; the rows_
// member goes after that.
SyntheticKinds::SyntheticKinds() : monitors_(win::GetMonitors()) {
    obs_func::SyntheticDevices::Clear();
    win::test::SetMonitors({});
    TestPatternSource::SetFormat(TestPatternSource::Format{});
    TestPatternSource::SetClip({});
    TestPatternSource::Install(rows_.Add("dshow_input"), TestPatternSource::Role::Camera);
    TestPatternSource::Install(rows_.Add("monitor_capture"), TestPatternSource::Role::Screen);
    TestPatternSource::Install(rows_.Add("window_capture"), TestPatternSource::Role::Window);
    ToneSource::Install(rows_.Add("wasapi_input_capture"), ToneSource::Role::Microphone);
    ToneSource::Install(rows_.Add("wasapi_output_capture"), ToneSource::Role::Speaker);
    ToneSource::Install(rows_.Add("waveaudio_input_capture"), ToneSource::Role::Plain);
}

SyntheticKinds::~SyntheticKinds() {
    obs_func::SyntheticDevices::Clear();
    win::test::SetMonitors(monitors_);
    TestPatternSource::SetFormat(TestPatternSource::Format{});
    TestPatternSource::SetClip({});
}

}  // namespace onair_test
