/*
 * Builds a rounded rectangle as one span per row, and passes regions on to windows. The caller
 * owns what CreateRoundRectRgn returns until SetWindowRgn takes it over.
 */
#include "platform/window_shape.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int width = x2 - x1;
    const int height = y2 - y1;
    // The corner ellipse can be no larger than the rectangle itself.
    const double rx = std::clamp(w, 0, width) / 2.0;
    const double ry = std::clamp(h, 0, height) / 2.0;

    std::vector<std::vector<Span>> rows(static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Distance of the pixel centre from the band of straight edges.
        const double centre = row + 0.5;
        double dy = 0;
        if (centre < ry) dy = ry - centre;
        else if (centre > height - ry) dy = centre - (height - ry);
        int inset = 0;
        if (dy > 0 && ry > 0) {
            const double t = std::min(1.0, dy / ry);
            // With w = h = 10 on a large rectangle, row 0 has dy = 4.5 and t = 0.9, which gives an
            // inset of 3; row 4 has t = 0.1 and an inset of 0.
            inset = static_cast<int>(std::lround(rx - rx * std::sqrt(1.0 - t * t)));
        }
        // A row whose insets meet keeps an empty list, so later rows stay at their index.
        if (2 * inset < width) rows[static_cast<std::size_t>(row)].push_back({x1 + inset, x2 - inset});
    }
    return new Region(y1, std::move(rows));
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
    // Taken before the null check, so the region is freed even without a window.
    std::unique_ptr<Region> owned(region);
    if (window == nullptr) return 0;
    window->AdoptRegion(std::move(owned), redraw != FALSE);
    return 1;
}

}  // namespace platform
