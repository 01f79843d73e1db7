// The frequency of a recorded tone, for tests that check what a device or stream carried.
#pragma once

#include <vector>

namespace vktest {

// From the upward zero crossings of `samples` (one channel) at `rate` samples a second; 0 with fewer than two.
double ToneFrequency(const std::vector<float>& samples, double rate);

}  // namespace vktest
