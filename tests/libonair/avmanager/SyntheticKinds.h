// Test helper: fills the module table's capture rows with the engine's synthetic kinds (colour bars for the camera,
// screen and window kinds, tones for the audio kinds, listing the synthetic devices) and empties the rows, the device
// list and the monitor list (empty while the test runs) again when the test ends.
#pragma once

#include <vector>

#include "libonair/EngineTestSupport.h"
#include "win/Display.h"

namespace onair_test {

class SyntheticKinds {
public:
    SyntheticKinds();
    ~SyntheticKinds();
    SyntheticKinds(const SyntheticKinds&) = delete;
    SyntheticKinds& operator=(const SyntheticKinds&) = delete;

private:
    ModuleRows rows_;
    std::vector<win::MonitorInfo> monitors_;
};

}  // namespace onair_test
