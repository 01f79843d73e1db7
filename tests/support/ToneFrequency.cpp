// A tone's frequency from its zero crossings.
#include "support/ToneFrequency.h"

#include <cstddef>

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

}  // namespace vktest
