// The frequency and the level of recorded tones, for tests that check what a device or stream carried.
#pragma once

#include <vector>

namespace vktest {

// From the upward zero crossings of `samples` (one channel) at `rate` samples a second; 0 with fewer than two.
double ToneFrequency(const std::vector<float>& samples, double rate);
// As ToneFrequency, over the stretches of 10 ms whose level is at least `floorDb` (dB of full scale) only, each
// measured on its own and the median taken: the frequency of what sounds, where a player's gaps would count as a
// lower one.
double SoundingToneFrequency(const std::vector<float>& samples, double rate, double floorDb);
// The level of the sine at `frequency` inside `samples` (several tones may sound at once), in dB of full scale: a
// sine of amplitude 1 is 0 dB; -200 for no samples or none of that frequency.
double ToneLevelDb(const std::vector<float>& samples, double rate, double frequency);

}  // namespace vktest
