/*
 * Compares the median of one second's frame times with the budget and steps the render scale by a
 * tenth; without frames or a budget the scale stays.
 */
#include "AdaptiveResolution.h"

#include <algorithm>
#include <cmath>

namespace ew::client {

float NextResolutionScale(float scale, std::vector<double>& busy, double budget) {
    if (busy.empty() || budget <= 0) return scale;
    auto mid = busy.begin() + static_cast<long>(busy.size() / 2);
    std::nth_element(busy.begin(), mid, busy.end());
    const double typical = *mid;
    if (typical > budget * 0.98 && scale > kLowestResolutionScale + 0.05f)
        return std::max(kLowestResolutionScale, scale - 0.1f);
    if (scale < 0.999f) {
        const float up = std::min(1.0f, scale + 0.1f);
        // From 0.8 to 0.9 the pixels grow 1.27 times, so the median must be under 0.71 of the
        // budget.
        const double grow = static_cast<double>(up * up) / (static_cast<double>(scale) * scale);
        if (typical * grow < budget * 0.9) return up;
    }
    return scale;
}

}  // namespace ew::client
