// A tone's frequency from its zero crossings, and a tone's level from one windowed Fourier term.
#include "support/ToneFrequency.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

namespace vktest {

double ToneFrequency(const std::vector<float>& samples, double rate) {
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * rate / static_cast<double>(last - first);
}

double SoundingToneFrequency(const std::vector<float>& samples, double rate, double floorDb) {
    const auto block = static_cast<std::size_t>(rate / 100);
    if (block < 2) return 0;
    const double floor = std::pow(10.0, floorDb / 20);
    // Each sounding block's own frequency, from the first to the last upward crossing inside it (placed between their
    // samples), so that a gap costs only the blocks it falls in; the median of the blocks is the tone's.
    std::vector<double> frequencies;
    for (std::size_t start = 0; start + block <= samples.size(); start += block) {
        double power = 0;
        int crossings = 0;
        double first = 0;
        double last = 0;
        for (std::size_t i = start; i < start + block; ++i) {
            power += double{samples[i]} * samples[i];
            if (i > start && samples[i - 1] < 0 && samples[i] >= 0) {
                const double at = static_cast<double>(i - 1) + samples[i - 1] / (double{samples[i - 1]} - samples[i]);
                if (crossings++ == 0) first = at;
                last = at;
            }
        }
        if (std::sqrt(power / static_cast<double>(block)) < floor || crossings < 2 || last <= first) continue;
        frequencies.push_back((crossings - 1) * rate / (last - first));
    }
    if (frequencies.empty()) return 0;
    const auto middle = frequencies.begin() + static_cast<std::ptrdiff_t>(frequencies.size() / 2);
    std::nth_element(frequencies.begin(), middle, frequencies.end());
    return *middle;
}

double ToneLevelDb(const std::vector<float>& samples, double rate, double frequency) {
    constexpr double kNone = -200;
    const std::size_t n = samples.size();
    if (n < 2 || rate <= 0) return kNone;
    // A Hann window keeps the other tones' leakage far below the level asked for.
    std::complex<double> sum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
        const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        sum += w * samples[i] * std::complex<double>(std::cos(angle), -std::sin(angle));
        weights += w;
    }
    const double amplitude = 2 * std::abs(sum) / weights;
    return amplitude > 0 ? std::max(20 * std::log10(amplitude), kNone) : kNone;
}

}  // namespace vktest
