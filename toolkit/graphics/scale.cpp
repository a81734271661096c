/*
 * Derives the scale factor from the screen's dpi and rebuilds window regions at that scale, row by
 * row.
 */
#include "toolkit/graphics/scale.h"

#include <vector>

namespace toolkit {

double ScaleForDpi(double dpi) {
    // Written as a negation so that NaN also yields 1.
    if (!(dpi > 0)) return 1.0;
    // For example, 110 dpi gives 4.58 quarters, rounded to 5, hence 1.25.
    const double factor = std::round(dpi / 96.0 * 4.0) / 4.0;
    return factor < 1.0 ? 1.0 : factor;
}

platform::Region Scale::ToDevice(const platform::Region& region) const {
    if (Identity()) return region;
    const platform::Rect bounds = region.Bounds();
    const int top = ToDevice(bounds.Top);
    const int bottom = ToDevice(bounds.Bottom);
    const int left = ToDevice(bounds.Left);
    const int right = ToDevice(bounds.Right);
    std::vector<std::vector<platform::Span>> rows;
    for (int y = top; y < bottom; ++y) {
        const int designY = static_cast<int>(std::floor((y + 0.5) / factor_));
        std::vector<platform::Span> row;
        for (int x = left; x < right; ++x) {
            const int designX = static_cast<int>(std::floor((x + 0.5) / factor_));
            if (!region.Contains({designX, designY})) continue;
            // Touching pixels extend the last span, so each span is one unbroken run.
            if (!row.empty() && row.back().Right == x) ++row.back().Right;
            else row.push_back({x, x + 1});
        }
        // Empty rows are added too, since a row's place in the list gives its y from `top`.
        rows.push_back(std::move(row));
    }
    return platform::Region(top, std::move(rows));
}

}  // namespace toolkit
